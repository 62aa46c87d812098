#!/usr/bin/env python3
"""Windows-only faults in our own sources, found on this Linux machine: the mingw-w64 compiler in
syntax-only mode over every source of app/ and host/, with the macros a Windows build has (_WIN32
and the like from the compiler itself; UNICODE, WIN32 and WIN64 as Qt's Windows build adds them)
and the app library's include folders and Qt definitions.

    syntax_check.py <flags file> <source folder> <output folder>

The flags file (written by CMake) holds "-D" definitions and include folders, one a line.

Qt's headers are this machine's (Linux) ones: Qt picks its Windows code paths from _WIN32, but its
configuration header is the Linux one. So this proves that our code parses, resolves its names
and type-checks against the Windows system headers and Qt's Windows declarations; it does not
link, does not look at moc's output, and cannot see a Qt feature that only Qt's Windows
configuration has.

Parsing Qt's headers once per source would take minutes, so sources are checked in batches, one
translation unit each. A batch can fail only because its members meet (two files with a helper of
the same name in an unnamed namespace, two main functions): the members a diagnostic points to
are checked again in a batch of their own, down to one file alone; the others passed, since GCC
goes on after an error (up to a fatal one, after which the rest is checked again too). A file
fails only when it fails alone.
"""
import concurrent.futures as futures
import os
import re
import subprocess
import sys
import threading

CXX = "x86_64-w64-mingw32-g++-posix"
BASE = ["-fsyntax-only", "-std=c++20", "-Wall", "-Wextra", "-DUNICODE", "-D_UNICODE", "-DWIN32",
        "-DWIN64", "-DMINGW_HAS_SECURE_API=1", "-DQT_NO_DEBUG"]
# Taken one by one from /usr/include: the whole folder would put glibc's headers (unistd.h,
# linux/...) where a Windows build has none, and hide exactly the faults this looks for.
THIRD_PARTY = ["sqlite3.h", "sqlite3ext.h", "sodium.h", "sodium", "qrencode.h", "nlohmann"]


def compiler_args(flags_file, src, out):
    args, seen = list(BASE), set()
    with open(flags_file) as f:
        for line in (l.strip() for l in f):
            if not line or line == "-D" or line in seen:
                continue
            seen.add(line)
            if line.startswith("-D"):
                args.append(line)
            elif line in ("/usr/include", "/usr/local/include"):
                continue
            elif line.startswith(src + os.sep) or line == src:
                args += ["-I", line]  # ours: its warnings count
            elif line.endswith("/mkspecs/linux-g++"):
                args += ["-isystem", line[: -len("linux-g++")] + "win32-g++"]
            else:
                args += ["-isystem", line]
    third = os.path.join(out, "third_party")
    os.makedirs(third, exist_ok=True)
    for name in THIRD_PARTY:
        target, link = os.path.join("/usr/include", name), os.path.join(third, name)
        if not os.path.exists(target):
            sys.exit("FAIL: %s is missing" % target)
        if not os.path.islink(link):
            os.symlink(target, link)
    # Sources that include their own moc output get an empty one: what moc writes is not ours.
    mocs = os.path.join(out, "moc")
    os.makedirs(mocs, exist_ok=True)
    return args + ["-isystem", third, "-I", mocs], mocs


def sources_of(src):
    found = []
    for top in ("app", "host"):
        for folder, _, files in os.walk(os.path.join(src, top)):
            found += [os.path.join(folder, f) for f in files if f.endswith(".cpp")]
    return sorted(found)


INCLUDED_FROM = re.compile(r"^(?:In file included from|\s+from) (.+?):(\d+)[:,]")
DIAGNOSTIC = re.compile(r"^(.+?):\d+:\d+: (?:fatal )?(error|warning):")


class Checker:
    def __init__(self, args, out, jobs):
        self.args, self.out, self.jobs = args, out, jobs
        self.lock = threading.Lock()
        self.counter = 0
        self.units = 0
        self.verdicts = {}  # source -> log text ("" when clean)

    def compile(self, members):
        with self.lock:
            self.counter += 1
            self.units += 1
            unit = os.path.join(self.out, "unit_%03d.cpp" % self.counter)
        with open(unit, "w") as f:
            f.writelines('#include "%s"\n' % m for m in members)
        run = subprocess.run([CXX] + self.args + [unit], capture_output=True, text=True)
        return unit, run.returncode, run.stderr

    def suspects(self, unit, members, log):
        """The members that the diagnostics point to."""
        pointed, current = set(), None
        for line in log.splitlines():
            m = INCLUDED_FROM.match(line)
            if m and m.group(1) == unit:
                current = members[int(m.group(2)) - 1]
                continue
            d = DIAGNOSTIC.match(line)
            if d:
                if d.group(1) in members:
                    pointed.add(d.group(1))
                elif current:
                    pointed.add(current)
        return pointed

    def check(self, members):
        """Checks members as one batch; returns the batches still to check."""
        unit, code, log = self.compile(members)
        if code == 0 and not log.strip():
            with self.lock:
                for m in members:
                    self.verdicts[m] = ""
            return []
        if len(members) == 1:
            with self.lock:
                self.verdicts[members[0]] = log or "exit code %d" % code
            return []
        pointed = self.suspects(unit, members, log)
        # GCC goes on after an error, so the members nothing points to were checked whole,
        # except those after a fatal error, where it stops.
        stop = len(members)
        for i, m in enumerate(members):
            if m in pointed and "fatal error" in log:
                stop = min(stop, i)
        passed = [m for i, m in enumerate(members) if m not in pointed and i < stop]
        if not pointed or not passed:
            half = len(members) // 2
            return [members[:half], members[half:]]
        with self.lock:
            for m in passed:
                self.verdicts[m] = ""
        return [[m for m in members if m not in passed]]

    def run(self, sources):
        size = max(1, -(-len(sources) // (2 * self.jobs)))
        pending = [sources[i:i + size] for i in range(0, len(sources), size)]
        with futures.ThreadPoolExecutor(self.jobs) as pool:
            running = {pool.submit(self.check, b) for b in pending}
            while running:
                done, running = futures.wait(running, return_when=futures.FIRST_COMPLETED)
                for f in done:
                    running |= {pool.submit(self.check, b) for b in f.result() if b}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    flags_file, src, out = sys.argv[1], os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.startswith("unit_"):
            os.remove(os.path.join(out, old))
    if subprocess.run(["which", CXX], capture_output=True).returncode != 0:
        sys.exit("FAIL: %s is not installed (scripts/install-deps.sh)" % CXX)
    args, mocs = compiler_args(flags_file, src, out)
    sources = sources_of(src)
    moc_include = re.compile(r'^#include "(\w+\.moc)"', re.M)
    for s in sources:
        with open(s, encoding="utf-8") as f:
            for name in moc_include.findall(f.read()):
                open(os.path.join(mocs, name), "w").close()

    checker = Checker(args, out, os.cpu_count() or 2)
    checker.run(sources)
    bad = {s: log for s, log in checker.verdicts.items() if log}
    for s, log in sorted(bad.items()):
        print("--- %s" % os.path.relpath(s, src))
        print("\n".join(log.splitlines()[:40]))
    missing = set(sources) - set(checker.verdicts)
    print("%d sources in %d translation units: %d do not compile cleanly for Windows%s"
          % (len(sources), checker.units, len(bad), ", %d unchecked" % len(missing) if missing else ""))
    sys.exit(1 if bad or missing else 0)


if __name__ == "__main__":
    main()
