"""The displays of a manual page, which the page checks share: the blocks
that a page sets line for line as they stand (mdoc's ".Bd -literal" to
".Ed", man's ".nf" to ".fi"), where it shows what the program and the shell
write. A line within a display that begins with "." or "'" is a request,
such as tab stops, not text.
"""

import re
import sys

START = re.compile(r"\.(Bd -literal|nf$)")
END = re.compile(r"\.(Ed|fi)$")
# The escapes that a display of text uses, and what each shows.
ESCAPES = {"&": "", "-": "-", "e": "\\"}


class Line:
    """A text line of a display: its line in the page, as the page has it
    and as a reader sees it."""

    def __init__(self, page, number, source):
        self.number = number
        self.source = source

        def shown(escape):
            if escape.group(1) not in ESCAPES:
                sys.exit(f"{page}:{number}: a display holds the escape "
                         f"{escape.group()}, which the checks do not know.")
            return ESCAPES[escape.group(1)]

        self.text = re.sub(r"\\(.)", shown, source)


def displays(page):
    """The page's displays, in page order, each a list of its Lines."""
    found = []
    within = False
    with open(page, encoding="utf-8") as file:
        for number, line in enumerate(file.read().split("\n"), 1):
            if not within:
                if START.match(line):
                    within = True
                    found.append([])
            elif END.match(line):
                within = False
            elif not re.match(r"[.']", line):
                found[-1].append(Line(page, number, line))
    if within:
        sys.exit(f"{page}: a display is not closed.")
    return found


def question(found):
    """The menu and the prompt, as the page shows them: the menu is its
    first display, and where a later display shows the menu, the line after
    it is the prompt and the answer typed to it."""
    menu = [line.text for line in found[0]] if found else []
    for display in found[1:]:
        shown = [line.text for line in display]
        for at in range(len(shown) - len(menu)):
            if menu and shown[at:at + len(menu)] == menu:
                return menu, shown[at + len(menu)].rsplit(" ", 1)[0]
    sys.exit("No display of the page shows the menu and the prompt after it.")
