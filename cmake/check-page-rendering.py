#!/usr/bin/env python3
"""Checks a manual page as its readers see it, rendered by mandoc and by groff
at every width from 58 to 100 columns (man gives groff a line a little
shorter than the terminal, 78 columns at 80), so that it reads right on any
terminal from 60 to 100 columns wide:

    check-page-rendering.py --mandoc <mandoc> --groff <groff>
        --cmake <cmake> --web-page <web-page.cmake> <page>

Whatever a renderer writes to its standard error, a warning too, is a fault,
such as groff's "cannot adjust line". No rendered line is wider than the
terminal. A display shows what the program writes, so a line of it that holds
a tab must look as a terminal shows that output: each tab reaches the next
multiple of 8 columns from the start of the line, which begins at the
display's indentation (man(7) sets its tab stops 5 columns apart unless the
page sets them). And the prompt, as the page's examples show it, stands on
one line with single spaces: a renderer that justifies a line may spread its
words, literal ones too, unless the page keeps them together.

The web page that web-page.cmake makes of it, as the Windows ZIP holds it, is
checked too. Each anchor is unique and whole: all the words of its heading,
each letter as its ASCII base letter, joined by "_". Each link within the page
reaches an anchor. A reference to a section ("see WINDOWS", in Estonian
"jaotist WINDOWS") is a link.

It names the page, the renderer, the width and every line that is wrong, and
exits 1 if there is any.
"""

import argparse
import html.parser
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from page_displays import displays, question  # noqa: E402

WIDTHS = range(58, 101)


def columns(text):
    """The columns a terminal gives text: a combining mark takes none."""
    return sum(0 if unicodedata.combining(c) else 1 for c in text)


def expand_tabs(line):
    out = ""
    for c in line:
        out += " " * (8 - columns(out) % 8) if c == "\t" else c
    return out


def words(line):
    """The same words, however they are spaced."""
    return " ".join(line.split())


def shown(line):
    return "'" + line.replace("\t", "\\t") + "'"


class Expected:
    """A display line with a tab, as it is to be seen."""

    def __init__(self, line, display, after_line):
        self.number = line.number  # its line in the page
        self.source = line.source
        self.display = display  # the 1-based index of its display
        self.after_line = after_line  # a line of its display comes first
        self.text = expand_tabs(line.text)


def display_lines(page):
    """The lines of the page's displays that hold a tab, in page order."""
    expected = []
    for display, lines in enumerate(displays(page), 1):
        for index, line in enumerate(lines):
            if "\t" in line.source:
                expected.append(Expected(line, display, index > 0))
    return expected


def render(args, macros, renderer, width):
    if renderer == "mandoc":
        command = [args.mandoc, "-T", "utf8", "-O", f"width={width}", args.page]
    else:
        # preconv (-K) reads the UTF-8 page; no overstrikes (-P-cbou); one
        # long page (cR), as man shows it.
        command = [args.groff, f"-{macros}", "-K", "utf8", "-T", "utf8",
                   "-P-cbou", "-rcR=1", f"-rLL={width}n", f"-rLT={width}n",
                   args.page]
    result = subprocess.run(command, capture_output=True, check=False)
    text = result.stdout.decode("utf-8")
    # Underline and bold by overstrike: "_", backspace, a character, and a
    # character, backspace, the same one. What is left is the character.
    text = text.replace("_\b", "")
    text = re.sub("\b.", "", text)
    # mandoc writes an unbreakable space as U+00A0, which a reader sees as a
    # space.
    text = text.replace("\u00a0", " ")
    errors = result.stderr.decode("utf-8", "replace").splitlines()
    if result.returncode != 0:
        errors.append(f"exited with status {result.returncode}")
    return [expand_tabs(line.rstrip()) for line in text.split("\n")], errors


def problems(expected, prompt, rendered, width):
    found = []
    # Each display line is looked for in order, past the one before, as the
    # same line may stand in several displays. The display's indentation is
    # that of the line rendered above the display's first line with a tab,
    # when that is a line of the display too.
    at = 0
    display, indentation = 0, ""
    for want in expected:
        where = f"line {want.number} {shown(want.source)}"
        match = next((i for i in range(at, len(rendered))
                      if words(rendered[i]) == words(want.text)), None)
        if match is None:
            found.append(f"{where} is not shown")
            continue
        at = match + 1
        line = rendered[match]
        if want.display != display:
            display = want.display
            model = rendered[match - 1] if want.after_line and match else line
            indentation = re.match(" *", model).group()
        if line != indentation + want.text:
            found.append(f"{where} renders as {shown(line)}, "
                         f"not {shown(indentation + want.text)}")

    for number, line in enumerate(rendered, 1):
        if columns(line) > width:
            found.append(f"rendered line {number} is {columns(line)} "
                         f"columns wide: {shown(line)}")
        if line.count(prompt.split()[0]) != line.count(prompt):
            found.append(f"rendered line {number} does not hold the prompt "
                         f"'{prompt}' whole with single spaces: {shown(line)}")
    return found


class WebPage(html.parser.HTMLParser):
    """A web page's anchors, with their elements' text, the targets of its
    links within the page, its section headings, and its text outside
    links, where each link stands as a NUL."""

    def __init__(self):
        super().__init__()
        self.anchors, self.targets, self.sections = [], [], []
        self.open = []  # for each open element: its anchor or None, its text
        self.links = 0  # the <a> elements open
        self.unlinked = ""

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a":
            if attrs.get("href", "").startswith("#"):
                self.targets.append(attrs["href"][1:])
            self.links += 1
            self.unlinked += "\0"
        self.open.append((tag, attrs.get("id"), []))

    def handle_endtag(self, tag):
        while self.open:
            name, anchor, text = self.open.pop()
            whole = "".join(text)
            if anchor is not None:
                self.anchors.append((anchor, whole))
                if name == "h1":
                    self.sections.append(whole)
            if self.open:
                self.open[-1][2].append(whole)
            if name == "a":
                self.links -= 1
            if name == tag:
                break

    def handle_data(self, data):
        if self.open:
            self.open[-1][2].append(data)
        if self.links == 0:
            self.unlinked += data


def anchor_of(text):
    """The anchor that a heading's text gives."""
    letters = unicodedata.normalize("NFKD", text)
    letters = "".join(c for c in letters if not unicodedata.combining(c))
    return re.sub(r"[^A-Za-z0-9]+", "_", letters).strip("_")


def web_page_problems(args):
    with tempfile.TemporaryDirectory() as directory:
        output = os.path.join(directory, "page.html")
        made = subprocess.run(
            [args.cmake, f"-DMANDOC={args.mandoc}", f"-DPAGE={args.page}",
             "-DLANGUAGE=und", "-DVERSION=0", f"-DOUTPUT={output}",
             "-P", args.web_page], capture_output=True, check=False)
        if made.returncode != 0:
            return ["web-page.cmake failed: "
                    + made.stderr.decode("utf-8", "replace").strip()]
        with open(output, encoding="utf-8") as file:
            page = WebPage()
            page.feed(file.read())
    found = []
    names = [name for name, _ in page.anchors]
    for name, text in page.anchors:
        if names.count(name) > 1:
            found.append(f"the anchor '{name}' is not unique")
        if name != anchor_of(text):
            found.append(f"the anchor '{name}' of '{' '.join(text.split())}' "
                         f"is not '{anchor_of(text)}'")
    found += [f"the link to '#{target}' reaches no anchor"
              for target in sorted(set(page.targets)) if target not in names]
    for section in page.sections:
        words = r"\s+".join(re.escape(word) for word in section.split())
        pattern = r"\b(see|jaotist)\s+" + words + r"\b"
        found += [f"'{' '.join(m.group().split())}' is no link"
                  for m in re.finditer(pattern, page.unlinked)]
    if not page.sections:
        found.append("it has no section headings")
    return found


def main():
    parser = argparse.ArgumentParser(
        description="Checks a manual page as mandoc and groff render it.")
    parser.add_argument("--mandoc", required=True)
    parser.add_argument("--groff", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--web-page", required=True)
    parser.add_argument("page")
    args = parser.parse_args()

    with open(args.page, encoding="utf-8") as file:
        source = file.read()
    macros = "mdoc" if re.search(r"^\.Dd", source, re.M) else "man"
    expected = display_lines(args.page)
    prompt = question(displays(args.page))[1]
    if not expected:
        sys.exit(f"{args.page}: no display line holds a tab.")

    faults = 0
    for renderer in ("mandoc", "groff"):
        for width in WIDTHS:
            rendered, errors = render(args, macros, renderer, width)
            wrong = [f"{renderer} said: {e}" for e in errors]
            wrong += problems(expected, prompt, rendered, width)
            for fault in wrong:
                print(f"{args.page}: {renderer}, width {width}: {fault}")
            faults += len(wrong)
    for fault in web_page_problems(args):
        print(f"{args.page}: web page: {fault}")
        faults += 1
    if faults:
        print(f"{args.page} does not render as it should ({faults} faults).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
