#!/usr/bin/env python3
"""The displays of the two manual pages show what the program writes (the
menu, the prompt, the examples): they must be the same lines in both, so
that a change to one fails until it is made to the other too. Requests
within a display (page_displays.py) are a page's own.

    check-page-displays.py <source directory>

Where the two differ, it shows their display lines as a diff and exits 1.
"""

import difflib
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from page_displays import displays  # noqa: E402


def lines(page):
    return [line.source for display in displays(page) for line in display]


def main():
    if len(sys.argv) != 2:
        sys.exit(f"Usage: {sys.argv[0]} <source directory>")
    english = lines(f"{sys.argv[1]}/man/poll.1")
    estonian = lines(f"{sys.argv[1]}/man/et/poll.1")
    if not english:
        sys.exit("man/poll.1 shows no display.")
    if english == estonian:
        return 0
    print("man/poll.1 and man/et/poll.1 show different displays:")
    sys.stdout.writelines(difflib.unified_diff(
        [line + "\n" for line in english], [line + "\n" for line in estonian],
        "man/poll.1", "man/et/poll.1", n=1, lineterm="\n"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
