#!/usr/bin/env python3
"""Time from start to the first screen in a terminal that answers nothing.

Runs the real kq (build/kq with the test configuration, or KQ=path) in a
24 x 80 pseudo-terminal that never answers a query, on a one-line file,
and measures the milliseconds until the file's text is on the screen;
then leaves with ^Z quit.  Any other editor named on the command line is
timed the same way (started as "EDITOR FILE", left by killing it), for
comparison.

    python3 bench/startup_silent.py [EDITOR ...]
"""
import os
import pty
import select
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RUNS = 10


def first_screen(argv, directory, home):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        env = {"HOME": home, "TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        os.execvpe(argv[0], argv, env)
    seen = b""
    elapsed = None
    while elapsed is None:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        try:
            seen += os.read(fd, 65536)
        except OSError:
            break
        if b"marker-line" in seen:
            elapsed = (time.monotonic() - start) * 1000
    return pid, fd, elapsed


def leave(pid, fd, kq):
    if kq:
        os.write(fd, b"\x1aquit\r")
    else:
        os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        try:
            if ready and not os.read(fd, 65536):
                break
        except OSError:
            break
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            return
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)


def measure(name, argv, kq, directory, home):
    times = []
    for _ in range(RUNS):
        pid, fd, elapsed = first_screen(argv, directory, home)
        leave(pid, fd, kq)
        os.close(fd)
        if elapsed is not None:
            times.append(elapsed)
    if not times:
        print(f"{name}: no screen")
        return
    times.sort()
    print(f"{name}: median {times[len(times) // 2]:.1f} ms, best {times[0]:.1f} ms "
          f"({len(times)} runs)")


def main():
    kq = os.environ.get("KQ", os.path.join(ROOT, "build", "kq"))
    data = os.path.join(ROOT, "tests", "data")
    with tempfile.TemporaryDirectory() as directory:
        home = os.path.join(directory, "home")
        os.mkdir(home)
        with open(os.path.join(directory, "a.txt"), "w") as f:
            f.write("marker-line\n")
        for configuration in ("e2e.kq", "e2e-pc.kq"):
            measure(f"kq ({configuration})",
                    [kq, os.path.join(data, configuration), os.path.join(data, "e2e.set"),
                     "24", "80", "-1", "a.txt"], True, directory, home)
        for editor in sys.argv[1:]:
            measure(editor, [editor, "a.txt"], False, directory, home)


if __name__ == "__main__":
    main()
