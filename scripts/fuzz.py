#!/usr/bin/env python3
"""Random-key fuzzing of the editor through its silent journal replay.

Each case is a small scratch directory (a random text, a second file, a
subdirectory, a copy of the settings file and a home), a journal of random
keys (typed bytes 0-255, every keypad command with counts that include 0,
negative and huge ones, gold letters, Command lines, window commands, find
and the box and overstrike modes) and a command line that may ask for a
binary or hex buffer or further windows.  The sanitizer build replays it with
"-t" under a time limit; a case that crashes, trips a sanitizer or an
invariant check, hangs or ends with any status but a normal end is kept,
and a reducer cuts it down to the keys that still give the same fault.

  scripts/fuzz.py run    [--kq BUILD/kq] [--jobs 8] [--cases N | --minutes M] [--out DIR]
  scripts/fuzz.py replay CASE.json   (runs one kept case, prints what it gives)
  scripts/fuzz.py reduce CASE.json   (writes CASE.min.json, prints the keys)

Normal ends: status 0, and status 255 with "That journal file terminates
abnormally." (the keys left the editor in a state the ending keys did not
leave), both without sanitizer output on the standard error.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
CONFIG = os.path.join(SOURCE, "tests", "data", "e2e.kq")
SETTINGS = os.path.join(SOURCE, "tests", "data", "e2e.set")

KEYPAD = [
    "move-up", "move-down", "move-right", "move-left", "move-by-line", "move-by-word",
    "move-to-end-of-line", "move-by-character", "set-direction-forward",
    "set-direction-backward", "kill", "move-by-page", "move-by-section", "append",
    "delete-word", "delete-character", "select", "enter", "gold", "set-copy", "find-next",
    "delete-line", "open-line", "change-case", "delete-to-end-of-line", "special-insert",
    "move-to-end-of-file", "move-to-top-of-file", "unkill", "enter-command", "word-fill",
    "replace", "undelete-word", "undelete-character", "unselect", "substitute", "gold-gold",
    "window-command", "find", "undelete-line", "return-to-spot", "mark-spot", "scroll-right",
    "scroll-left",
]
CODE = {name: -1 - i for i, name in enumerate(KEYPAD)}
# Commands whose count is how much text they make: huge counts are rare.
GROWING = {"open-line", "unkill", "undelete-word", "undelete-character", "undelete-line"}
# Keys that end a prompt when no text follows.
RETURN = 13
# The editing loop's own undo and redo keys.
UNDO = 31
REDO = 30

RSS_LIMIT_MB = 2500            # a case that grows beyond this is a fault
MEMORY_GRANTED = 400 * 2**20   # what the editor is told it may use

INT_MAX = 2**31 - 1
INT_MIN = -2**31


def key_name(code):
    if code < -102:
        return "gold-" + chr(ord("A") + code + 128)
    if code < -44:
        return "extra-key-%d" % (-44 - code)
    if code < 0:
        return KEYPAD[-1 - code]
    names = {13: "return", 32: "space", 127: "delete", 34: "\"\\\"\"", 92: "\"\\\\\""}
    if code in names:
        return names[code]
    if code < 32:
        return "^" + chr(code + 64)
    return code < 127 and chr(code) or "delete"


def key_string(pairs):
    """The keys in the form of tests/cases/*.keys (counts through gold)."""
    words = []
    text = ""
    for code, count in pairs:
        if 32 < code < 127 and code not in (34, 92) and count == 1:
            text += chr(code)
            continue
        if text:
            words.append('"%s"' % text)
            text = ""
        name = key_name(code)
        if count == 1:
            words.append(name)
        elif count >= 0:
            words.append("gold %d %s" % (count, name))
        else:
            words.append("gold %d %s" % (count, name))
    if text:
        words.append('"%s"' % text)
    return " ".join(words)


class Gen:
    def __init__(self, rng):
        self.r = rng
        self.pairs = []

    def count(self, growing=False):
        r = self.r.random()
        if r < 0.55:
            return 1
        if r < 0.63:
            return 0
        if r < 0.70:
            return -self.r.choice([1, 2, 5, 26, 100])
        if r < 0.85:
            return self.r.randint(2, 12)
        if r < 0.92:
            return self.r.randint(13, 400)
        if growing and self.r.random() < 0.97:
            return self.r.choice([1000, 5000, 65536])
        return self.r.choice([INT_MAX, INT_MIN, INT_MAX - 1, 2**30, 1000000, 65536, 32768, -65536])

    def key(self, code, count=1):
        self.pairs.append((code, count))

    def text(self, data):
        for b in data:
            if b >= 212:
                self.key(CODE["special-insert"], b - 256)
            elif b >= 128:
                self.key(b - 256, 1)
            else:
                self.key(b, 1)

    def random_bytes(self, n):
        r = self.r
        out = bytearray()
        for _ in range(n):
            x = r.random()
            if x < 0.6:
                out.append(r.choice(b"abcdefghij klmnop,.;()[]{}xyzXYZ0123456789"))
            elif x < 0.8:
                out.append(r.choice([9, 10, 13, 12, 32, 27, 8, 11, 0]))
            else:
                out.append(r.randint(0, 255))
        return bytes(out)

    def prompt_answer(self, answer):
        # The answer, then usually Return; sometimes an editing key inside.
        self.text(answer)
        if self.r.random() < 0.1:
            self.key(self.r.choice([CODE["delete-word"], 127, 10, 21]), self.count())
            self.text(answer[: self.r.randint(0, len(answer))])
        if self.r.random() < 0.05:
            self.key(CODE["move-up"])  # history
        self.key(RETURN)

    def command(self):
        r = self.r
        self.key(CODE["enter-command"], r.choice([1, 1, 1, 0, 2]))
        self.prompt_answer(self.command_text())

    def command_text(self):
        r = self.r
        pick = r.random()
        params = ["over", "box", "wrap", "sect", "word", "page", "para", "sear", "clos",
                  "pare", "defa", "auto", "cfri", "awrp", "case", "grep", "wild", "tabs",
                  "stab", "posi", "modi", "vers", "shel", "undo"]
        values = ["on", "off", "toggle", "0", "1", "-3", "5", "2147483647", "99999999999",
                  "exac", "gene", "begi", "end", "wild", "nowi", "rege", "nore", "char",
                  "word", "tabl", "nota", "normal", "x", "\x0c", "()", "c h", "", "*", "?"]
        if pick < 0.28:
            p = r.choice(params)
            v = r.choice(values)
            if p in ("over", "box") and r.random() < 0.6:
                v = r.choice(["on", "off"])
            return ("set %s %s" % (p, v)).encode("latin-1")
        if pick < 0.33:
            return ("show %s" % r.choice(params + [""])).encode()
        if pick < 0.5:
            a = self.random_bytes(r.randint(0, 4))
            b = self.random_bytes(r.randint(0, 6))
            d = r.choice(b"/|,x")
            a = bytes(c for c in a if c != d)
            b = bytes(c for c in b if c != d)
            head = r.choice([b"s", b"subs ", b"S"])
            return head + bytes([d]) + a + bytes([d]) + b + bytes([d])
        choices = [
            "write out1.txt", "writ", "write sub/out2.txt", "write -n out1.txt", "write other.txt",
            "incl other.txt", "incl nothere", "incl sub", "incl main.txt", "incl",
            "trim", "book", "book 3", "cd sub", "cd " , "cd .", "pwd", "calc 1+2", "date", "time",
            "bigg", "smal", "bigg 30", "smal 5", "sort", "SORT", "byte 65", "byte 0", "byte 300",
            "byte -1", "file", "file other.txt", "help", "grep a", "perg a", "unlo keys.def",
            "load keys.def", "load nothere", "stor", "rest", "stor wrap", "rest over", "abor",
            "exit", "quit", "exit other.txt", "dele", "DELETE", "x", "", "s", "su", "s/",
            "set", "show", "set sear", "set wrap", "set over",
            "undo", "undo 3", "undo 99", "redo", "redo 2", "undo x", "set undo 2", "set undo 1m",
        ]
        text = r.choice(choices)
        if text == "abor" and r.random() < 0.7:
            text = "pwd"
        if text in ("exit", "quit", "exit other.txt") and r.random() < 0.8:
            text = "show"
        if r.random() < 0.05:
            return self.random_bytes(r.randint(1, 30))
        return text.encode()

    def window(self):
        r = self.r
        self.key(CODE["window-command"])
        answer = r.choice(["o", "o", "o", "o -b", "o -h", "o -i3", "o -i-5", "c", "cn", "cl",
                           "cnn", "C", "m", "mn", "ml", "mnnnn", "x", "", " o", "O"])
        self.prompt_answer(answer.encode())
        if answer.strip().lower().startswith("o"):
            name = r.choice(["", "", "other.txt", "main.txt", "sub", ".", "nothere",
                             "sub/inner.txt", "other.txt -b", "\"other.txt\""])
            self.prompt_answer(name.encode())
        # Answers that ask the prompt again (an unknown letter, a file that
        # cannot be read, eight windows) are ended by an empty answer, so
        # that no later key starts a Spawn there; elsewhere it is a line break.
        self.key(RETURN)

    def find(self):
        r = self.r
        self.key(CODE["find"], self.count())
        self.text(self.random_bytes(r.randint(0, 4)))
        self.key(r.choice([RETURN, CODE["set-direction-forward"], CODE["set-direction-backward"],
                           CODE["enter"], CODE["move-up"]]))

    def select_work(self):
        r = self.r
        if r.random() < 0.4:
            self.pairs.extend([(CODE["enter-command"], 1)])
            self.prompt_answer(("set box %s" % r.choice(["on", "off"])).encode())
        if r.random() < 0.3:
            self.pairs.extend([(CODE["enter-command"], 1)])
            self.prompt_answer(("set over %s" % r.choice(["on", "off"])).encode())
        self.key(CODE["select"])
        for _ in range(r.randint(1, 4)):
            self.key(r.choice([CODE["move-down"], CODE["move-right"], CODE["move-left"],
                               CODE["move-up"], CODE["move-by-word"], CODE["move-to-end-of-line"],
                               CODE["move-by-line"]]), r.choice([1, 1, 2, 3, 7, 40]))
        self.key(r.choice([CODE["kill"], CODE["append"], CODE["word-fill"], CODE["change-case"],
                           CODE["kill"]]))
        for _ in range(r.randint(0, 3)):
            self.key(r.choice([CODE["move-down"], CODE["move-right"], CODE["move-up"],
                               CODE["move-left"]]), r.choice([1, 2, 5, 30]))
        self.key(CODE["unkill"], r.choice([1, 1, 2, 0, 3]))

    def action(self):
        r = self.r
        x = r.random()
        if x < 0.07:
            self.key(r.choice([UNDO, UNDO, REDO]), r.choice([1, 1, 1, 2, 3, 0, 40, INT_MAX]))
        elif x < 0.25:
            self.text(self.random_bytes(r.randint(1, 12)))
        elif x < 0.55:
            name = r.choice(KEYPAD)
            if name in ("enter-command", "window-command", "find"):
                name = "move-down"
            self.key(CODE[name], self.count(name in GROWING))
        elif x < 0.6:
            self.key(r.randint(-128, -45), self.count(True))
        elif x < 0.67:
            self.key(r.choice(list(range(0, 32)) + [127]), self.count(True))
        elif x < 0.69:
            self.key(CODE["special-insert"], r.choice([r.randint(-300, 300), INT_MAX, INT_MIN]))
        elif x < 0.8:
            self.command()
        elif x < 0.86:
            self.window()
        elif x < 0.92:
            self.find()
        else:
            self.select_work()


# QUIT, and "y" when it asks whether the changes may go.
ENDING = []
for _ in range(4):
    ENDING.append((CODE["enter-command"], 1))
    ENDING.extend((c, 1) for c in b"quit")
    ENDING.append((RETURN, 1))
    ENDING.append((ord("y"), 1))
    ENDING.append((RETURN, 1))


def random_text(rng, size):
    words = [b"alpha", b"beta", b"(x)", b"{", b"}", b"\t", b"  ", b"a.b", b"\x0c",
             b"gamma,delta", b"\r", b"\xe9t\xe9", b"\x00", b"[q]", b"0x1f", b"\xff\xfe"]
    out = bytearray()
    while len(out) < size:
        x = rng.random()
        if x < 0.15:
            out += rng.choice([b"\n", b"\r\n", b"\n\n"])
        elif x < 0.18:
            out += bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 8)))
        elif x < 0.19:
            out += b"z" * rng.randint(80, 400)
        else:
            out += rng.choice(words) + b" "
    if rng.random() < 0.6:
        out += b"\n"
    return bytes(out)


def make_case(seed):
    rng = random.Random(seed)
    g = Gen(rng)
    for _ in range(rng.randint(5, 60)):
        g.action()
    options = []
    x = rng.random()
    if x < 0.12:
        options.append("-b")
    elif x < 0.24:
        options.append("-h")
    main = "main.txt"
    y = rng.random()
    if y < 0.05:
        main = "."
    elif y < 0.09:
        main = "new.txt"
    names = [main]
    if rng.random() < 0.12:
        options.append("-m")
        names.append("other.txt")
    rows, columns = rng.choice([(24, 80), (24, 80), (24, 80), (6, 20), (10, 40), (50, 132),
                                (4, 12)])
    files = {
        "main.txt": random_text(rng, rng.choice([0, 10, 200, 1500])),
        "other.txt": random_text(rng, rng.choice([0, 50, 300])),
        "sub/inner.txt": random_text(rng, 40),
    }
    return {"seed": seed, "pairs": g.pairs + ENDING, "options": options, "names": names,
            "rows": rows, "columns": columns,
            "files": {k: v.decode("latin-1") for k, v in files.items()}}


def journal_text(pairs):
    out = "main.txt\nsearch=\npaste=\nline=\nword=\nchar=\n"
    line = ""
    for code, count in pairs:
        line += "%x %x " % (code & 0xFF, count & 0xFFFFFFFF)
        if len(line) >= 115:
            out += line + "\n"
            line = ""
    return out + line + "\n"


def clip(text):
    return text if len(text) < 9000 else text[:7000] + "\n...\n" + text[-2000:]


def run_case(kq, case, timeout, keep_dir=None):
    root = tempfile.mkdtemp(prefix="kqfuzz-")
    try:
        work = os.path.join(root, "work")
        home = os.path.join(root, "home")
        os.makedirs(os.path.join(work, "sub"))
        os.makedirs(home)
        for name, content in case["files"].items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(content.encode("latin-1"))
        shutil.copy(SETTINGS, os.path.join(root, "kq.set"))
        journal = os.path.join(root, "case.journal")
        with open(journal, "w") as f:
            f.write(journal_text(case["pairs"]))
        argv = [kq, CONFIG, os.path.join(root, "kq.set"), str(case["rows"]), str(case["columns"]),
                "-t" + journal] + case["options"] + case["names"]
        # The editor is told the memory it may count on (counts whose text
        # would need more fail as commands), well within the limit at which
        # a case is taken for a fault.
        env = {"HOME": home, "PATH": os.path.join(root, "no-programs"),
               "KQ_MEMORY_LIMIT": str(MEMORY_GRANTED),
               "ASAN_OPTIONS": "allocator_may_return_null=1:hard_rss_limit_mb=%d:"
                               "detect_leaks=1:abort_on_error=0" % RSS_LIMIT_MB,
               "UBSAN_OPTIONS": "print_stacktrace=1"}
        start = time.time()
        proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        try:
            out, err = proc.communicate(timeout=timeout)
            status = proc.returncode
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, err = proc.communicate()
            status = "timeout"
        elapsed = time.time() - start
        return {"status": status, "stdout": out.decode("latin-1")[-3000:],
                "stderr": clip(err.decode("latin-1")), "seconds": round(elapsed, 2)}
    finally:
        if keep_dir:
            shutil.copytree(root, keep_dir, dirs_exist_ok=True)
        shutil.rmtree(root, ignore_errors=True)


def verdict(result):
    """None for a normal end, else a short signature of the fault."""
    status, out, err = result["status"], result["stdout"], result["stderr"]
    # A Spawn that random keys reached (through a key definition, say) finds
    # no programs: what the shell says of that is no fault.
    err = "".join(line for line in err.splitlines(True) if not line.startswith("/bin/sh: "))
    if status == "timeout":
        return "hang"
    if "hard rss limit exhausted" in err:
        return "memory limit"
    m = re.search(r"ERROR: (AddressSanitizer|LeakSanitizer): (\S+)", err)
    if m:
        frame = re.search(r"#\d+ 0x[0-9a-f]+ in (\S+) (/\S+)", err[m.end():])
        where = ""
        for fm in re.finditer(r"#\d+ 0x[0-9a-f]+ in (\S+) (\S+)", err[m.end():]):
            if SOURCE in fm.group(2) and "/tests/" not in fm.group(2):
                where = fm.group(1) + " " + os.path.basename(fm.group(2))
                break
        if not where and frame:
            where = frame.group(1)
        return "%s %s at %s" % (m.group(1), m.group(2), re.sub(r":\d+$", "", where))
    m = re.search(r"(\S+:\d+):\d+: runtime error: (.*)", err)
    if m:
        return "UBSan %s: %s" % (os.path.basename(m.group(1)), re.sub(r"-?\d+", "N", m.group(2))[:80])
    if isinstance(status, int) and status < 0:
        tail = (out + err).strip().splitlines()[-1:] or [""]
        return "signal %d: %s" % (-status, re.sub(r"\d+", "N", tail[0])[:100])
    if status == 0 and not err.strip():
        return None
    if status == 255 and "That journal file terminates abnormally." in out and not err.strip():
        return None
    tail = (out + err).strip().splitlines()[-1:] or [""]
    return "status %s: %s" % (status, re.sub(r"\d+", "N", tail[0])[:100])


def command_run(args):
    os.makedirs(args.out, exist_ok=True)
    deadline = time.time() + args.minutes * 60 if args.minutes else None
    seeds = iter(range(args.seed, args.seed + 10**9))
    total = 0
    normal = {"0": 0, "255": 0}
    faults = {}

    def one(seed):
        case = make_case(seed)
        return seed, case, run_case(args.kq, case, args.timeout)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = set()
        while True:
            while len(pending) < args.jobs * 2 and (not deadline or time.time() < deadline) \
                    and (not args.cases or total + len(pending) < args.cases):
                pending.add(pool.submit(one, next(seeds)))
            if not pending:
                break
            done = [f for f in pending if f.done()]
            if not done:
                time.sleep(0.05)
                continue
            for f in done:
                pending.remove(f)
                seed, case, result = f.result()
                total += 1
                v = verdict(result)
                if v is None:
                    normal[str(result["status"])] += 1
                    continue
                first = v not in faults
                faults.setdefault(v, []).append(seed)
                if len(faults[v]) <= 3:
                    case["result"] = result
                    case["verdict"] = v
                    with open(os.path.join(args.out, "case-%d.json" % seed), "w") as out:
                        json.dump(case, out, indent=1)
                if first:
                    print("NEW  %-70s seed %d" % (v, seed), flush=True)
            if total % 200 == 0 and done:
                print("... %d cases, normal %s, %d fault kinds" % (total, normal, len(faults)),
                      flush=True)
    print("%d cases ran; normal ends %s" % (total, normal))
    for v, seeds_of in sorted(faults.items(), key=lambda kv: -len(kv[1])):
        print("%5d  %s  (seeds %s)" % (len(seeds_of), v, " ".join(map(str, seeds_of[:5]))))
    with open(os.path.join(args.out, "summary.json"), "w") as out:
        json.dump({"total": total, "normal": normal, "faults": faults}, out, indent=1)


def load(path):
    with open(path) as f:
        return json.load(f)


def command_replay(args):
    case = load(args.case)
    result = run_case(args.kq, case, args.timeout, keep_dir=args.keep)
    print("verdict:", verdict(result))
    print("status:", result["status"], "seconds:", result["seconds"])
    print("stdout:", result["stdout"][-1500:])
    print("stderr:", result["stderr"][-4000:])


def command_reduce(args):
    case = load(args.case)
    target = case.get("verdict") or verdict(run_case(args.kq, case, args.timeout))
    print("reducing for:", target, flush=True)
    ending = ENDING

    def same(pairs, files=None, options=None, names=None):
        trial = dict(case)
        trial["pairs"] = pairs + ending
        if files is not None:
            trial["files"] = files
        if options is not None:
            trial["options"] = options
        if names is not None:
            trial["names"] = names
        return verdict(run_case(args.kq, trial, args.timeout)) == target

    keys = case["pairs"][: len(case["pairs"]) - len(ending)] if case["pairs"][-len(ending):] == \
        [list(p) for p in ending] or case["pairs"][-len(ending):] == ending else case["pairs"]
    keys = [tuple(p) for p in keys]
    chunk = max(1, len(keys) // 2)
    while chunk >= 1:
        i = 0
        changed = False
        while i < len(keys):
            trial = keys[:i] + keys[i + chunk:]
            if same(trial):
                keys = trial
                changed = True
            else:
                i += chunk
        if not changed:
            chunk //= 2
    # Smaller counts where they still give the fault.
    for i, (code, count) in enumerate(keys):
        for smaller in (1, 0, 2, -1):
            if count != smaller and abs(count) > abs(smaller) and \
                    same(keys[:i] + [(code, smaller)] + keys[i + 1:]):
                keys[i] = (code, smaller)
                break
    case["pairs"] = keys + ending
    # Drop options, windows and file lines that the fault does not need.
    for option in list(case["options"]):
        rest = [o for o in case["options"] if o != option]
        if same(keys, options=rest):
            case["options"] = rest
    if len(case["names"]) > 1 and same(keys, names=case["names"][:1]):
        case["names"] = case["names"][:1]
    files = dict(case["files"])
    for name in list(files):
        if name == "main.txt":
            continue
        trial = dict(files)
        del trial[name]
        if same(keys, files=trial):
            files = trial
    lines = files.get("main.txt", "").split("\n")
    chunk = max(1, len(lines) // 2)
    while chunk >= 1:
        i = 0
        while i < len(lines):
            trial_lines = lines[:i] + lines[i + chunk:]
            trial = dict(files)
            trial["main.txt"] = "\n".join(trial_lines)
            if same(keys, files=trial):
                lines = trial_lines
            else:
                i += chunk
        chunk //= 2
    files["main.txt"] = "\n".join(lines)
    case["files"] = files
    case["verdict"] = target
    out = re.sub(r"\.json$", "", args.case) + ".min.json"
    with open(out, "w") as f:
        json.dump(case, f, indent=1)
    print("wrote", out)
    print("options:", case["options"], "names:", case["names"], "screen:", case["rows"], case["columns"])
    print("main.txt:", repr(files.get("main.txt")))
    print("keys:", key_string(keys))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kq", default=os.path.join(SOURCE, "build-sanitize", "kq"))
    parser.add_argument("--timeout", type=float, default=20)
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run")
    run.add_argument("--jobs", type=int, default=8)
    run.add_argument("--cases", type=int, default=0)
    run.add_argument("--minutes", type=float, default=0)
    run.add_argument("--seed", type=int, default=1)
    run.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "kqfuzz-found"))
    replay = sub.add_parser("replay")
    replay.add_argument("case")
    replay.add_argument("--keep", help="copy the scratch directory here")
    reduce = sub.add_parser("reduce")
    reduce.add_argument("case")
    args = parser.parse_args()
    if args.command == "run" and not args.cases and not args.minutes:
        args.cases = 500
    if args.command == "run":
        args.jobs = min(args.jobs, 8)
    {"run": command_run, "replay": command_replay, "reduce": command_reduce}[args.command](args)


if __name__ == "__main__":
    main()
