#!/usr/bin/env python3
"""Seconds from starting the real editor on a large file to its first
screen, in a 24 x 80 pseudo-terminal, with the file's pages warm or cold.

    bench/open_peers.py [--runs N] [--filler GB] FILE [EDITOR ...]

FILE is any large text file (`build/load_bench --keep` leaves
/tmp/kq-bench/text-100mb.txt and text-1gb.txt).  Each EDITOR is "kq"
(build/kq with data/pc.kq and the shipped settings), "vim" (as
"vim -u NONE -N") or a program on PATH started as "program FILE"; each
run ends with the editor killed.  Every figure is the median of N runs (3
by default), beside `cat FILE > /dev/null` measured the same way:

  warm       the file read once before (in the page cache), memory free
  cold       the page cache dropped before each run (needs root: writes
             /proc/sys/vm/drop_caches)
  crowded    the file warm, but the rest of memory filled with the pages
             of another file first, as after other programs ran; the
             filler (GB gigabytes, by default what leaves 3 GB free) is
             made in /tmp/kq-open and removed at the end
  crowded cold  the same with the file's own pages dropped too

A measurement, not a test.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_line_peers import median, start_editor, stop_editor  # noqa: E402

SCRATCH = "/tmp/kq-open"


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def read_through(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def make_filler(gigabytes, file_size):
    os.makedirs(SCRATCH, exist_ok=True)
    path = os.path.join(SCRATCH, "filler")
    if gigabytes is None:
        size = available_bytes() - 2 * file_size - (3 << 30)
    else:
        size = int(gigabytes * (1 << 30))
    size = max(size, 0)
    if not os.path.exists(path) or os.path.getsize(path) != size:
        block = os.urandom(1 << 20)
        with open(path, "wb") as f:
            for _ in range(size >> 20):
                f.write(block)
    return path


def prepare(condition, path, filler):
    if condition == "warm":
        read_through(path)
    elif condition == "cold":
        drop_caches()
    elif condition == "crowded":
        drop_caches()
        read_through(filler)
        read_through(path)
    elif condition == "crowded cold":
        drop_caches()
        read_through(filler)


def timed_cat(path):
    start = time.monotonic()
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def first_words(path):
    """Six letters and digits in a row near the start of one of the file's
    first lines, before any tab: what its first screen shows whatever the
    editor."""
    with open(path, "rb") as f:
        lines = f.read(65536).split(b"\n")[:10]
    for line in lines:
        run = b""
        for byte in line.split(b"\t")[0][:70]:
            run = run + bytes([byte]) if chr(byte).isalnum() else b""
            if len(run) == 6:
                return run
    sys.exit("no run of six letters at the start of %s" % path)


def timed_open(editor, path):
    pid, fd, opened = start_editor(editor, path, first_words(path))
    stop_editor(pid, fd, path)
    return opened


def main():
    args = sys.argv[1:]
    runs, filler_gb = 3, None
    while args and args[0].startswith("--"):
        if args[0] == "--runs":
            runs = int(args[1])
        elif args[0] == "--filler":
            filler_gb = float(args[1])
        else:
            print(__doc__)
            return 2
        args = args[2:]
    if not args:
        print(__doc__)
        return 2
    path, editors = args[0], args[1:] or ["kq", "vim"]
    filler = make_filler(filler_gb, os.path.getsize(path))
    print("first screen on %s (%.0f MB), 24 x 80, median of %d (seconds; filler %.1f GB):"
          % (os.path.basename(path), os.path.getsize(path) / 1e6, runs,
             os.path.getsize(filler) / (1 << 30)))
    for condition in ("warm", "cold", "crowded", "crowded cold"):
        cells = []
        for name in ["cat"] + editors:
            times = []
            for _ in range(runs):
                prepare(condition, path, filler)
                times.append(timed_cat(path) if name == "cat" else timed_open(name, path))
            cells.append("%s %.3f" % (name, median(times)))
        print("  %-13s %s" % (condition, "  ".join(cells)))
    os.remove(filler)
    return 0


if __name__ == "__main__":
    sys.exit(main())
