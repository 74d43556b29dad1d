#!/usr/bin/env python3
"""The displays of the two manual pages show what the program writes (the
menu, the prompt, the examples): they must be the same lines in both, so
that a change to one fails until it is made to the other too. Requests
within a display (a line that begins with "." or "'", such as tab stops) are
a page's own.

    check-page-displays.py <source directory>

Where the two differ, it shows their display lines as a diff and exits 1.
"""

import difflib
import re
import sys


def displays(page):
    lines = []
    within = False
    with open(page, encoding="utf-8") as file:
        for line in file.read().split("\n"):
            if re.match(r"\.(Bd -literal|nf$)", line):
                within = True
            elif re.match(r"\.(Ed|fi)$", line):
                within = False
            elif within and not re.match(r"[.']", line):
                lines.append(line)
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit(f"Usage: {sys.argv[0]} <source directory>")
    english = displays(f"{sys.argv[1]}/man/poll.1")
    estonian = displays(f"{sys.argv[1]}/man/et/poll.1")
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
