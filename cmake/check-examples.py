#!/usr/bin/env python3
"""The manual pages' menu and examples, and the README's session, are what the
built program writes:

    check-examples.py --poll <program> <source directory>

The program itself tells its menu and prompt: the output for the answer 0 is
the question and the report, and for the answers 7 and 0 the question twice
and the same report. Each page's first display (page_displays.py) is the menu,
and its text quotes the prompt, with "\\ " between its words.

A session is a display that starts with a shell command ("$ "), as in the
pages' EXAMPLES, or a ```text block of README.md. Its commands run in order,
in a directory of their own, where "poll" and "build/poll" are the program,
each for at most TIME_LIMIT seconds. What a command writes, to the standard
output and the standard error, must be the lines that follow it up to the next
command, exactly, where a line "..." stands for the menu. A command that
reads no file ("<") reads the terminal: the answers are what follows the
prompt on the session's lines, given to the program as lines, and each stands
after its prompt, with its line end, as the terminal echoes it.

The Windows displays (cmd, PowerShell) are commands alone, not run here.
Where a session differs, it shows the difference and exits 1.
"""

import argparse
import difflib
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from page_displays import displays  # noqa: E402

TIME_LIMIT = 10
PAGES = ("man/poll.1", "man/et/poll.1")


def run(command, stdin, directory):
    """What a shell command writes, its standard error too, for the input
    given; the shell and what it started are ended at the time limit."""
    environment = dict(os.environ)
    bin_directory = os.path.join(directory, "build")
    environment["PATH"] = bin_directory + os.pathsep + environment.get("PATH", "")
    with subprocess.Popen(["sh", "-c", command], cwd=directory, env=environment,
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT,
                          start_new_session=True) as process:
        try:
            output, _ = process.communicate(stdin, timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            sys.exit(f"'{command}' did not end within {TIME_LIMIT} seconds.")
    return output.decode("utf-8", "replace")


def written_question(program):
    """The menu and the prompt, as the program writes them."""
    with tempfile.TemporaryDirectory() as directory:
        once = run(shlex.quote(program), b"0\n", directory)
        twice = run(shlex.quote(program), b"7\n0\n", directory)
    asked = twice[:len(twice) - len(once)]
    if not asked or not once.startswith(asked) or asked * 2 != twice[:2 * len(asked)]:
        sys.exit(f"{program} does not write one question per answer:\n"
                 f"for 0 it writes {once!r},\nfor 7 and 0 {twice!r}.")
    end = asked.rindex("\n") + 1
    return asked[:end].splitlines(), asked[end:]


def session_problems(name, lines, menu, prompt, program):
    """Where the session `lines` differs from what its commands write."""
    if not lines or not lines[0].startswith("$ "):
        return [f"{name}: the session does not begin with a command"]
    with tempfile.TemporaryDirectory() as directory:
        os.mkdir(os.path.join(directory, "build"))
        os.symlink(os.path.abspath(program), os.path.join(directory, "build", "poll"))
        shown, written = [], []
        for at, line in enumerate(lines):
            if not line.startswith("$ "):
                continue
            end = next((i for i in range(at + 1, len(lines))
                        if lines[i].startswith("$ ")), len(lines))
            command, output = line[2:], lines[at + 1:end]
            answers = []
            if "<" not in command:
                answers = [o[len(prompt):] for o in output if o.startswith(prompt)]
            text = run(command, "".join(a + "\n" for a in answers).encode(), directory)
            at_prompt = 0
            for answer in answers:
                at_prompt = text.find(prompt, at_prompt)
                if at_prompt < 0:
                    break
                at_prompt += len(prompt)
                text = text[:at_prompt] + answer + "\n" + text[at_prompt:]
            shown.append(line)
            for shown_line in output:
                shown += menu if shown_line == "..." else [shown_line]
            written += [line] + text.splitlines()
    if shown == written:
        return []
    return [f"{name}: the session is not what its commands write:\n"
            + "".join(difflib.unified_diff(
                [s + "\n" for s in shown], [w + "\n" for w in written],
                f"{name} shows", "the program writes", n=2))]


def readme_sessions(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    return [block.split("\n") for block in
            re.findall(r"^```text\n(.*?)\n```$", text, re.M | re.S)]


def main():
    parser = argparse.ArgumentParser(
        description="Compares the pages' and the README's examples with what the program writes.")
    parser.add_argument("--poll", required=True)
    parser.add_argument("source")
    args = parser.parse_args()

    args.poll = os.path.abspath(args.poll)
    menu, prompt = written_question(args.poll)
    found = []
    sessions = []
    for page in PAGES:
        path = os.path.join(args.source, page)
        shown = displays(path)
        if not shown or [line.text for line in shown[0]] != menu:
            found.append(f"{page}: its first display is not the menu "
                         f"that the program writes, {menu}")
        with open(path, encoding="utf-8") as file:
            if prompt.rstrip().replace(" ", "\\ ") not in file.read():
                found.append(f"{page} does not quote the prompt {prompt.rstrip()!r}")
        sessions += [(f"{page}:{display[0].number}", [line.text for line in display])
                     for display in shown if display and display[0].text.startswith("$ ")]
    readme = readme_sessions(os.path.join(args.source, "README.md"))
    sessions += [(f"README.md session {i}", lines) for i, lines in enumerate(readme, 1)]
    for name in (*PAGES, "README.md"):
        if not any(session.startswith(name) for session, _ in sessions):
            found.append(f"{name} shows no session")
    for name, lines in sessions:
        found += session_problems(name, lines, menu, prompt, args.poll)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
