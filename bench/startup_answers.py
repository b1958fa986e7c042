#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time of klento on a pseudo-terminal that answers its questions at
once, as tmux does, or answers nothing: from the start to the menu's first
frame, and from X to the end, medians of RUNS runs.

    bench/startup_answers.py build/apps/klento [RUNS]
"""
import os
import pty
import select
import statistics
import sys
import tempfile
import time

ANSWERS = {
    b"\x1b[>q": b"\x1bP>|tmux 3.3a\x1b\\",
    b"\x1b[>c": b"\x1b[>84;0;0c",
    b"\x1b[c": b"\x1b[?1;2c",
}
MENU = b"urge a file/s"


def run(klento, answering):
    with tempfile.TemporaryDirectory() as directory:
        start = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(directory)
            os.environ["TERM"] = "tmux-256color"
            os.execv(klento, [klento])
        output = b""
        answered = 0
        menu_at = None
        ended_at = None
        while True:
            ready, _, _ = select.select([fd], [], [], 5)
            if not ready:
                break
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            now = time.monotonic()
            if answering:
                for question, answer in ANSWERS.items():
                    while output.find(question, answered) >= 0:
                        at = output.find(question, answered)
                        os.write(fd, answer)
                        answered = max(answered, at + len(question))
            if menu_at is None and MENU in output:
                menu_at = now
                os.write(fd, b"x")
        os.waitpid(pid, 0)
        ended_at = time.monotonic()
        return (menu_at - start) * 1000, (ended_at - menu_at) * 1000


def main():
    klento = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    for label, answering in (("answers at once", True), ("answers nothing", False)):
        times = [run(klento, answering) for _ in range(runs)]
        first = statistics.median(t[0] for t in times)
        last = statistics.median(t[1] for t in times)
        print(f"{label}: first frame {first:.1f} ms, X to the end {last:.1f} ms")


if __name__ == "__main__":
    main()
