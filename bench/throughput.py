#!/usr/bin/env python3
"""Throughput of the poll on answers read from a file.

Usage: bench/throughput.py [POLL]   (POLL defaults to build/poll)

For 10^4, 10^5 and 10^6 answers it feeds the poll a file of random answers
1..6 ended by 0, writes its output to a file, and prints per size the answers
per second, the CPU time per answer and the peak memory. The best of a few
runs is kept. Time per answer should not grow with the input, nor should the
peak memory.
"""

import os
import random
import subprocess
import sys
import tempfile
import time

SIZES = (10**4, 10**5, 10**6)
RUNS = 3


def peak_kib(pid, name):
    """The peak resident memory of the running program, or None.

    The kernel keeps the peak in VmHWM from the program's start. It is read
    while the program runs because rusage's ru_maxrss would also count the
    memory of this script, which the child shares until it starts the poll.
    """
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f)
    except (OSError, ValueError):
        return None
    if fields.get("Name", "").strip() != name or "VmHWM" not in fields:
        return None
    return int(fields["VmHWM"].split()[0])


def run(poll, answers, output):
    """One run: wall seconds, CPU seconds and peak resident KiB."""
    name = os.path.basename(poll)[:15]
    peak = 0
    with open(answers, "rb") as stdin, open(output, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen([poll], stdin=stdin, stdout=stdout)
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            peak = max(peak, peak_kib(child.pid, name) or 0)
            time.sleep(0.002)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{poll} failed with status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    poll = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/poll")
    if not os.access(poll, os.X_OK):
        sys.exit(f"{poll} is not built; build it first (see README.md)")
    rng = random.Random(1)
    print(f"{'answers':>9} {'wall s':>8} {'answers/s':>11} "
          f"{'CPU us/answer':>14} {'peak KiB':>9}")
    with tempfile.TemporaryDirectory() as tmp:
        answers, output = os.path.join(tmp, "in"), os.path.join(tmp, "out")
        for n in SIZES:
            with open(answers, "w") as f:
                for _ in range(n):
                    f.write(f"{rng.randint(1, 6)} ")
                f.write("0\n")
            runs = [run(poll, answers, output) for _ in range(RUNS)]
            wall = min(r[0] for r in runs)
            cpu = min(r[1] for r in runs)
            peak = max(r[2] for r in runs)
            print(f"{n:>9} {wall:>8.3f} {n / wall:>11.0f} "
                  f"{cpu / n * 1e6:>14.2f} {peak:>9}")


if __name__ == "__main__":
    main()
