#!/usr/bin/env python3
"""Bytes a terminal editor sends for keys that arrive all at once (a burst)
and for the same keys typed one at a time, in a 24 x 80 pseudo-terminal.

    bench/burst_peers.py FILE [EDITOR ...]

Each EDITOR is "kq" (build/kq with data/pc.kq), "kq-xterm" (data/xterm.kq),
either followed by ":DIRECTORY" for the build of another tree, or the name
of a program on PATH started as "program FILE".  The editor is
started on FILE, its first screen waited for, then 200 Page Down keys are
written in one write (the burst) and every byte it writes until it has been
quiet for a second is counted; then 200 more are sent one at a time, each
after the editor went quiet.  A measurement, not a test.
"""
import os, pty, select, shutil, signal, sys, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE_DOWN = b"\x1b[6~"
KEYS = 200


def drain(fd, quiet):
    total = 0
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return total
        try:
            data = os.read(fd, 65536)
        except OSError:
            return total
        if not data:
            return total
        total += len(data)


def command_for(editor, path, scratch):
    if editor.startswith("kq"):
        # "kq:DIRECTORY" (or "kq-xterm:DIRECTORY"): the build of another
        # tree, to compare two versions in one run.
        kind, _, tree = editor.partition(":")
        config = "xterm.kq" if kind == "kq-xterm" else "pc.kq"
        # A killed run leaves its journal: every run starts without one.
        for name in os.listdir(scratch):
            if name.startswith("burst.journal"):
                left = os.path.join(scratch, name)
                # The journal's originals are kept in a directory.
                if os.path.isdir(left):
                    shutil.rmtree(left)
                else:
                    os.remove(left)
        # The shipped settings (Page Down is one of their key definitions),
        # journalled in the scratch directory.
        build = os.path.join(tree or ROOT, "build")
        with open(os.path.join(build, "pc.set")) as f:
            shipped = f.read().split("\n", 1)[1]
        settings = os.path.join(scratch, "burst.set")
        with open(settings, "w") as f:
            f.write(os.path.join(scratch, "burst.journal") + "\n" + shipped)
        return [os.path.join(build, "kq"), os.path.join(build, config), settings, "24", "80", path]
    return [editor, path]


def start_in_pty(argv, scratch):
    """argv started in a 24 x 80 pseudo-terminal (TERM xterm, HOME the
    scratch directory): (pid, fd)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LINES"], os.environ["COLUMNS"] = "24", "80"
        os.environ["HOME"] = scratch
        os.execvp(argv[0], argv)
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    return pid, fd


def measure(editor, path):
    scratch = "/tmp/kq-burst"
    os.makedirs(scratch, exist_ok=True)
    argv = command_for(editor, path, scratch)
    pid, fd = start_in_pty(argv, scratch)
    drain(fd, 2.0)
    os.write(fd, PAGE_DOWN * KEYS)
    burst = drain(fd, 1.0)
    single = 0
    for _ in range(KEYS):
        os.write(fd, PAGE_DOWN)
        single += drain(fd, 0.05)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    # What a killed editor leaves beside the file (nano's lock file).
    lock = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".swp")
    if os.path.exists(lock):
        os.remove(lock)
    return burst, single


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    path = sys.argv[1]
    editors = sys.argv[2:] or ["kq", "kq-xterm"]
    print("%d Page Down keys on %s, 24 x 80:" % (KEYS, os.path.basename(path)))
    for editor in editors:
        burst, single = measure(editor, path)
        print("  %-10s at once %8d bytes, one at a time %8d bytes" % (editor, burst, single))
    return 0


if __name__ == "__main__":
    sys.exit(main())
