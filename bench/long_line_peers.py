#!/usr/bin/env python3
"""Seconds the real editor takes for keys on one very long line, as the
user sees them: from the key's bytes written to a 24 x 80 pseudo-terminal
to the last byte of the screen's answer.

    bench/long_line_peers.py [--mb N] [--runs N] [EDITOR ...]

The file is one line of N megabytes (10 by default) of "a long line "
repeated, made in /tmp/kq-longline.  Each EDITOR is "kq" (build/kq with
data/pc.kq and the shipped settings), "kq-xterm" (data/xterm.kq) or a
program on PATH started as "program FILE" (vim as "vim -u NONE"; jed's keys
are ^A and ^E): the figures are the time to open the file and show it, the first End on
the file just opened (which meets the line for the first time) and ^D
(kq's move-to-end-of-line) the same way, each the median of N opens (3 by
default), and the best of N Home then End and of N ^L (a redraw, the
cursor at the end of the line).  The floor is `cat` of the file.  A
measurement, not a test.
"""
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from burst_peers import command_for, start_in_pty  # noqa: E402

HOME = b"\x1b[H"
END = b"\x1b[F"  # End as xterm sends it in normal mode
CTRL_D = b"\x04"
CTRL_L = b"\x0c"
# Editors whose End and Home keys are others (jed's emacs keys).
LINE_KEYS = {"jed": (b"\x01", b"\x05")}
QUIET = 0.4  # seconds without output that end an answer
MARKER = b"a long line a long"  # on the first screen


def answer(fd, limit=120.0, marker=None):
    """Seconds from now to the last byte written before QUIET seconds of
    silence (None when nothing came), and the bytes.  With a marker, the
    silence counts only once the marker was written."""
    start = time.monotonic()
    last = None
    seen = b""
    total = 0
    while time.monotonic() - start < limit:
        waiting = marker is not None and marker not in seen
        ready, _, _ = select.select([fd], [], [], limit if waiting else QUIET)
        if not ready:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        if waiting:
            seen = seen[-len(marker):] + data
        last = time.monotonic()
    return (None if last is None else last - start), total


def timed_key(fd, key):
    os.write(fd, key)
    return answer(fd)[0]


def make_file(megabytes):
    directory = "/tmp/kq-longline"
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "line-%dmb.txt" % megabytes)
    size = megabytes * 1000000
    piece = b"a long line "
    line = -(-size // len(piece)) * len(piece)  # whole pieces, at least size
    if not os.path.exists(path) or os.path.getsize(path) != line + 1:
        with open(path, "wb") as f:
            f.write(piece * (line // len(piece)) + b"\n")
    return path


def start_editor(editor, path, marker):
    """The editor started on path in a 24 x 80 pseudo-terminal, its first
    screen (which shows the marker) drawn: (pid, fd, seconds to that
    screen)."""
    scratch = "/tmp/kq-burst"
    os.makedirs(scratch, exist_ok=True)
    if editor == "vim":
        argv = ["vim", "-u", "NONE", "-N", path]
    else:
        argv = command_for(editor, path, scratch)
    start = time.monotonic()
    pid, fd = start_in_pty(argv, scratch)
    waited = time.monotonic() - start
    shown, _ = answer(fd, marker=marker)
    return pid, fd, (waited + shown if shown is not None else None)


def stop_editor(pid, fd, path):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    # What a killed editor leaves beside the file (vim's swap file, jed's
    # autosave).
    directory, name = os.path.split(path)
    for left in (".%s.swp" % name, "#%s#" % name):
        if os.path.exists(os.path.join(directory, left)):
            os.remove(os.path.join(directory, left))


def median(values):
    values = sorted(v for v in values if v is not None)
    return values[len(values) // 2] if values else None


def best(values):
    return min((v for v in values if v is not None), default=None)


def measure(editor, path, runs):
    """The figures of one editor: each first key on a freshly opened file
    (the median of `runs` opens), and the later ones (the best of `runs`)."""
    home, end = LINE_KEYS.get(editor, (HOME, END))
    opens, firsts, ends, redraws, d_firsts = [], [], [], [], []
    for run in range(runs):
        pid, fd, opened = start_editor(editor, path, MARKER)
        opens.append(opened)
        firsts.append(timed_key(fd, end))
        if run == 0:
            for _ in range(runs):
                timed_key(fd, home)
                ends.append(timed_key(fd, end))
            redraws = [timed_key(fd, CTRL_L) for _ in range(runs)]
        stop_editor(pid, fd, path)
        if editor.startswith("kq"):
            pid, fd, _ = start_editor(editor, path, MARKER)
            d_firsts.append(timed_key(fd, CTRL_D))
            stop_editor(pid, fd, path)
    figures = {"open": median(opens), "End first": median(firsts), "End": best(ends)}
    if d_firsts:
        figures["^D first"] = median(d_firsts)
    figures["^L at the end"] = best(redraws)
    return figures


def main():
    args = sys.argv[1:]
    megabytes, runs = 10, 3
    while args and args[0].startswith("--"):
        if args[0] == "--mb":
            megabytes = int(args[1])
        elif args[0] == "--runs":
            runs = int(args[1])
        else:
            print(__doc__)
            return 2
        args = args[2:]
    editors = args or ["kq", "kq-xterm"]
    path = make_file(megabytes)
    start = time.monotonic()
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    print("one line of %d MB, 24 x 80 (seconds; floor: cat of the file %.4f):"
          % (megabytes, time.monotonic() - start))
    for editor in editors:
        figures = measure(editor, path, runs)
        print("  %-9s " % editor + "  ".join(
            "%s %s" % (name, "-" if value is None else "%.4f" % value)
            for name, value in figures.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
