#!/usr/bin/env python3
"""The benchmark: measures the installer against what a developer would use instead, on the same
payload and this machine, and prints one table. Not a test: run it on demand, on a quiet machine.

  scripts/bench.py            every figure, 9 paired runs each
  scripts/bench.py --quick    every figure, 3 paired runs each

Each timed figure is the median of paired runs of ours and of the peer, taken alternately (the
order inside a pair alternates too), after one pair that warms up and is not counted; the ratio is
the median of the pairs' ratios. The figures:

  size        bytes beyond the payload (the file less its four payload files): the shipped x86
              file against an NSIS x86-ansi installer of the same four files, stored uncompressed,
              written here at run time and made by makensis (Debian's nsis package, which
              scripts/install-tools.sh installs)
  start       from the start of the process to its first box on the screen, as the UI driver
              (tests/wine/uidriver.cpp, "clock") sees it: the x86-64 twin against NSIS amd64
              under Wine, and the shipped file against NSIS x86 under the emulation
  work        from OK on the welcome box to the final box on the screen, the same pairs
  throughput  natively: the installer's whole run (start-up, boxes answered from a pipe, INI
              entries included) extracting 0.5, 64 and 256 MiB in files of varied sizes, against
              cp of the same files into the same empty folder; under Wine and the emulation: the
              work (OK to the final box) of the Windows builds carrying those payloads, against
              NSIS installers of the same files stored; the page cache holds every source (read
              just before each run)
  memory      peak resident size of those runs: natively GNU time's %M, against cp's; under Wine
              and the emulation the installer's own process (VmHWM), against NSIS's
  growth      the installer's whole run with 0, 40 and 512 users, natively and the x86-64 twin
              under Wine, and the time each user adds
  flushes     what the durable commit costs: the same runs by the installer and by a build of
              it whose flushes do nothing (the CMake option LEXORIN_BENCH_NO_FLUSH, for the
              benchmark alone), paired, each run after a sync: the work with the product's
              payload under Wine and the emulation, the work with 256 MiB under Wine, and
              natively the whole run with the product's payload and with 256 MiB

The benchmark's installers come from payload lists that it writes, built by the same function as
the test installers (lexorin_add_installer) in build folders of its own under build/bench: a
native one, and one for each Windows width that makes only these installers, and the same three
without flushes. The 256 MiB installers, the large peers and everything extracted are removed at
the end. The last lines are
for machines:

  ratio size_vs_nsis=...
  ratio start_vs_nsis_wine=...
  ratio work_vs_nsis_wine=...
  ratio throughput_vs_cp=...            (256 MiB)
  ratio throughput_vs_nsis_wine=...     (256 MiB)
  peak_rss_kib 0.5MiB=... 64MiB=... 256MiB=...   (native)
  flush_cost_ms work_wine=... work_emulation=... 256MiB_wine=... product_native=... 256MiB_native=...
"""

import argparse
import contextlib
import filecmp
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from collections import defaultdict
from dataclasses import dataclass
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
BUILD = SOURCE / "build"
BENCH = BUILD / "bench"
BUILD_LOG = BENCH / "build.log"
PREFIX_SCRIPT = SOURCE / "tests/wine/wine-prefix.sh"
XVFB_SCRIPT = SOURCE / "tests/wine/xvfb.sh"
WINE_TEMPLATE = BUILD / "wine/template"
UI_DRIVER = BUILD / "windows-x64/tests/wine/uidriver.exe"
SHIPPED = BUILD / "windows-x86/lexorin-setup.exe"
TWIN = BUILD / "windows-x64/lexorin-setup.exe"
NATIVE_PRODUCT = BUILD / "lexorin-setup"
PRODUCT_EXPECT = BUILD / "payloads/lexorin-setup/payload.expect"
GNU_TIME = "/usr/bin/time"

PAIRS = {"full": 9, "quick": 3}
MIB = 1 << 20
# The benchmark's payloads, smallest first. The smallest is about the product's, which stands for
# it under Wine and the emulation; the Windows builds make only the larger ones.
SIZES = {"0.5MiB": MIB // 2, "64MiB": 64 * MIB, "256MiB": 256 * MIB}
SMALLEST, LARGEST = "0.5MiB", "256MiB"
LARGER = [size for size in SIZES if size != SMALLEST]
# The most disk space that a run takes, while the last bench build links its largest installer:
# the native build's packed payload and installer, the x86-64 and x86 installers, the installers
# without flushes (native, and x86-64 with its object), 256 MiB each; and the 64 MiB ones, when
# they are new.
GIB = 1 << 30
FREE_SPACE_NEEDED = 3 * GIB


def installer_constant(header: str, name: str) -> int:
    """The value of a constant that the installer's sources define, read where they define it."""
    text = (SOURCE / header).read_text()
    found = re.search(r"constexpr\s+\w+\s+" + name + r"\s*=\s*(\d+)\s*;", text)
    if not found:
        sys.exit(f"bench: {name} not found in {header}")
    return int(found.group(1))


# The installer reads the host's user keys into a list of KeyListSize bytes. The most users it
# can name are keys of the shortest form ("::" and two characters, 5 bytes with their NUL), with
# room for the list's last NUL.
USER_KEY_LIST = installer_constant("src/setup/setup.h", "KeyListSize")
SHORTEST_USER_KEY = 5
MOST_USERS = (USER_KEY_LIST - 1) // SHORTEST_USER_KEY
USER_COUNTS = (0, 40, MOST_USERS)
USER_NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789"

# The UI driver gives up on a Windows run after the first figure (the emulation extracts 256 MiB in
# seconds); a run of any kind that still goes on after the second is ended as hung.
DRIVER_SECONDS = 300
RUN_TIMEOUT = DRIVER_SECONDS + 60
# How often the peak resident size of a Windows program is read while it runs.
MEMORY_SAMPLE_SECONDS = 0.01


BEGAN = time.monotonic()


def say(message):
    print(f"bench: {time.monotonic() - BEGAN:4.0f} s: {message}", file=sys.stderr, flush=True)


class BenchError(Exception):
    """A step that failed: the run cannot go on, and the message says why."""


# ------------------------------------------------------------------------------------------------
# Records: the values of the counted runs, and one record per figure of the table.


@dataclass(frozen=True)
class Goal:
    sign: str     # "<=" or ">="
    limit: float

    def met(self, value):
        return value <= self.limit if self.sign == "<=" else value >= self.limit

    def __str__(self):
        return f"{self.sign} {self.limit}"


SIZE_GOAL = Goal("<=", 0.25)         # of NSIS's bytes beyond the payload
TIME_GOAL = Goal("<=", 1.0)          # start and work: not slower than NSIS on the same backend
CP_GOAL = Goal(">=", 0.9)            # native throughput, of cp's
NSIS_THROUGHPUT_GOAL = Goal(">=", 1.0)  # the work goal, at scale: NSIS's time / ours
MEMORY_GOAL = Goal("<=", 1024)       # KiB that the largest payload may add to the smallest one's


@dataclass
class Figure:
    """One figure: ours beside the peer's, their ratio and the goal, if there is one."""
    key: str                  # the short name that the machine lines look up
    name: str
    ours: str
    peer: str = ""
    ratio: float | None = None
    goal: str = ""
    met: bool | None = None

    def columns(self):
        ratio = "" if self.ratio is None else f"{self.ratio:.3f}"
        verdict = "" if self.met is None else " met" if self.met else " MISSED"
        return [self.name, self.ours, self.peer, ratio, (self.goal + verdict).strip()]


class Samples:
    """The values of the counted runs: for each measured value, one (ours, peer) per pair."""

    def __init__(self):
        self.pairs = defaultdict(list)

    def add(self, value, ours, peer):
        self.pairs[value].append((ours, peer))

    def __contains__(self, value):
        return value in self.pairs

    def ours(self, value):
        return statistics.median(a for a, _ in self.pairs[value])

    def peer(self, value):
        return statistics.median(b for _, b in self.pairs[value])

    def ratio(self, value):
        """The median of the pairs' ratios, ours / peer."""
        return statistics.median(a / b for a, b in self.pairs[value] if b > 0)

    def inverse_ratio(self, value):
        """The same for figures where less time is more: peer / ours."""
        return statistics.median(b / a for a, b in self.pairs[value] if a > 0)


def measured(measure, *arguments):
    """Takes one measurement, and takes it once more after a run under Wine that went wrong (said
    on standard error): on a busy machine one was seen to end without a line from the UI driver. A
    second failure ends the benchmark."""
    try:
        return measure(*arguments)
    except BenchError as error:
        say(f"{error}")
        say("once more")
        return measure(*arguments)


def checked_first(measure, check):
    """`measure`, with `check` run once, right after its first run."""
    done = []

    def run():
        result = measure()
        if not done:
            check()
            done.append(True)
        return result
    return run


def paired(samples, pairs, ours, peer, check=None):
    """Runs `pairs` pairs of our measurement and the peer's after one pair that warms up and is not
    counted, alternating which goes first. Each measurement returns {value name: number}, the same
    names on both sides. `check` runs once, right after our first run, to see that it did its
    work."""
    for i in range(pairs + 1):
        if i % 2 == 0:
            a = measured(ours)
            if i == 0 and check is not None:
                check()
            b = measured(peer)
        else:
            b = measured(peer)
            a = measured(ours)
        if i > 0:
            for value in a:
                samples.add(value, a[value], b[value])


def milliseconds(value):
    return f"{value:.1f} ms"


def mib_per_second(nbytes, ms):
    return f"{nbytes / MIB / (ms / 1000):.0f} MiB/s"


def timed_figure(samples, key, name, peer_name, goal=None):
    """A figure of times where less is better: start, work, or two variants of one installer."""
    ratio = samples.ratio(key)
    return Figure(key, name, milliseconds(samples.ours(key)), f"{milliseconds(samples.peer(key))} {peer_name}",
                  ratio, str(goal) if goal else "", goal.met(ratio) if goal else None)


def throughput_figure(samples, key, label, nbytes, peer_name, goal):
    """Bytes per second of our run and the peer's; the ratio is the peer's time / ours."""
    ours, peer = samples.ours(key), samples.peer(key)
    ratio = samples.inverse_ratio(key)
    return Figure(key, f"throughput: {label} ({ours:.1f} ms)", mib_per_second(nbytes, ours),
                  f"{mib_per_second(nbytes, peer)} {peer_name}", ratio,
                  str(goal) if goal else "", goal.met(ratio) if goal else None)


def memory_figures(samples, where, peer_name, smallest_name=f"{SMALLEST} payload"):
    """Peak resident sizes at every payload size; the goal is on the growth from the smallest."""
    figures = []
    smallest = samples.ours(f"rss-{where}-{SMALLEST}")
    for size in SIZES:
        key = f"rss-{where}-{size}"
        ours = samples.ours(key)
        growth = ours - smallest
        name = smallest_name if size == SMALLEST else f"{size} payload"
        figure = Figure(key, f"peak memory: {name}, {where}", f"{ours:.0f} KiB",
                        f"{samples.peer(key):.0f} KiB {peer_name}", samples.ratio(key))
        if size == LARGEST:
            figure.goal, figure.met = f"{growth:+.0f} KiB {MEMORY_GOAL}", MEMORY_GOAL.met(growth)
        elif size != SMALLEST:
            figure.goal = f"{growth:+.0f} KiB"
        figures.append(figure)
    return figures


def growth_figures(samples, where):
    """The whole run with each number of users, and the time that one user adds."""
    base = f"users-{where}-0"
    figures = [Figure(base, f"growth: run with 0 users, {where}", milliseconds(samples.ours(base)))]
    for users in USER_COUNTS[1:]:
        key = f"users-{where}-{users}"
        figures.append(Figure(key, f"growth: run with {users} users, {where}", milliseconds(samples.ours(key)),
                              f"{milliseconds(samples.peer(key))} 0 users", samples.ratio(key)))
    per_user = statistics.median((a - b) / MOST_USERS for a, b in samples.pairs[f"users-{where}-{MOST_USERS}"])
    figures.append(Figure(f"per-user-{where}", f"growth: each user, {where}", f"{per_user:.2f} ms"))
    return figures


def print_table(figures, heading, closing):
    rows = [["figure", "ours", "peer", "ratio", "goal"]] + [figure.columns() for figure in figures]
    width = max(len(row[0]) for row in rows)
    print()
    print(heading)
    print()
    for row in rows:
        print(f"{row[0]:<{width}} {row[1]:>14} {row[2]:>20} {row[3]:>8}   {row[4]}".rstrip())
    print()
    for line in closing:
        print(line)


# ------------------------------------------------------------------------------------------------
# Running programs: every build step into the build log, every timed run on its own.


@dataclass
class Step:
    """A build step: a command and the folder it runs in."""
    command: list
    cwd: Path = SOURCE


def run_logged(*steps):
    """Runs build steps side by side, each in a process group of its own and with its output in a
    file of its own, then appends their outputs to the build log in order. A step that fails ends
    the benchmark with the end of its output; an interruption ends the steps still running."""
    logs = BENCH / "step-logs"
    logs.mkdir(parents=True, exist_ok=True)
    running = []
    try:
        for number, step in enumerate(steps):
            with open(logs / f"{number}.log", "w") as log:
                log.write(f"\n$ {' '.join(str(part) for part in step.command)}\n")
                log.flush()
                running.append(subprocess.Popen(step.command, cwd=step.cwd, stdout=log, stderr=subprocess.STDOUT,
                                                stdin=subprocess.DEVNULL, start_new_session=True))
        statuses = [process.wait() for process in running]
    finally:
        for process in running:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait()
        outputs = [path.read_text(errors="replace") for path in sorted(logs.glob("*.log"), key=lambda p: int(p.stem))]
        shutil.rmtree(logs)
        with open(BUILD_LOG, "a") as log:
            log.write("".join(outputs))
    for step, status, output in zip(steps, statuses, outputs):
        if status != 0:
            tail = "\n".join(output.splitlines()[-30:])
            raise BenchError(f"{step.command[0]} failed (status {status}); the end of its output in "
                             f"{BUILD_LOG}:\n{tail}")


def output_of(command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def read_through(paths):
    """Reads files once, so that the page cache holds them for the run that follows."""
    buffer = bytearray(MIB)
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.readinto(buffer):
                pass


def as_wine_user(path):
    """Gives a file or folder, with all it holds, to the user that runs Wine ("nobody" when the
    benchmark runs as root, see wine-prefix.sh), so that the installers can change it."""
    if os.getuid() != 0:
        return
    shutil.chown(path, "nobody", "nogroup")
    for root, folders, files in os.walk(path):
        for name in folders + files:
            shutil.chown(os.path.join(root, name), "nobody", "nogroup")


def link_or_copy(source, target):
    """The same bytes under another name: a hard link where the file system allows one, so that
    a large installer is not copied and shares the page cache with its source."""
    target.unlink(missing_ok=True)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


# ------------------------------------------------------------------------------------------------
# Builds: the three builds, the benchmark's own installers and the NSIS peers.


def payload_sizes(total):
    """The sizes of a payload of `total` bytes in 50 files: half of it, a quarter, ... down to a
    thousandth, then 40 small files (the first empty) of pseudo-random sizes sharing the rest.
    The arithmetic is done in doubles, as the lists have always been made."""
    sizes = []
    left = float(total)
    part = total / 2
    while part >= total / 1024:
        sizes.append(int(part))
        left -= int(part)
        part /= 2
    small = 40
    seed = 12345.0
    for i in range(1, small):
        seed = math.fmod(seed * 1103515245.0 + 12345.0, 2147483648.0)
        size = 0 if i == 1 else int(left * math.fmod(seed, 1000.0) / 1000 / (small - i))
        sizes.append(size)
        left -= size
    sizes.append(int(left))
    return sizes


def write_if_changed(path, text):
    """Writes a file only when its text changes, so that builds stay incremental."""
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def write_lists():
    folder = BENCH / "lists"
    folder.mkdir(parents=True, exist_ok=True)
    lists = []
    for size, total in SIZES.items():
        sizes = payload_sizes(total)
        lines = [f"# Written by scripts/bench.py: {total} bytes in {len(sizes)} files."]
        lines += [f"file f{i:03d}.dat {n} 2001-05-29 11:07:50" for i, n in enumerate(sizes, 1)]
        path = folder / f"payload-{size}.list"
        write_if_changed(path, "\n".join(lines) + "\n")
        lists.append(str(path))
    return lists


@dataclass
class PayloadFile:
    size: int
    data: Path    # the packed bytes
    name: str     # the name it is installed under


def read_expect(path):
    """The files of a packed payload, from its payload.expect."""
    files = []
    for line in path.read_text().splitlines():
        _, size, _, data, name = line.split(maxsplit=4)
        files.append(PayloadFile(int(size), Path(data), name))
    return files


@dataclass
class BenchBuild:
    """A build folder of the benchmark's installers: native, or one Windows width that makes only
    these installers (with the native bench build's payload-pack). A variant of the installer (a
    build switch of its own) is one more folder with its cache definitions ("NAME=VALUE")."""
    folder: Path
    toolchain: str = ""      # a file of cmake/, for a Windows build
    definitions: tuple = ()

    def configure(self, lists, pack=None):
        command = ["cmake", "-S", str(SOURCE), "-B", str(self.folder), "-G", "Ninja",
                   "-DCMAKE_BUILD_TYPE=Release", f"-DLEXORIN_BENCH_PAYLOADS={';'.join(lists)}"]
        if self.toolchain:
            command += [f"-DCMAKE_TOOLCHAIN_FILE={SOURCE / 'cmake' / self.toolchain}", f"-DLEXORIN_PAYLOAD_PACK={pack}"]
        else:
            command += ["-DLEXORIN_WINDOWS_BUILDS=OFF"]
        run_logged(Step(command + [f"-D{definition}" for definition in self.definitions]))

    def build(self, *sizes):
        return Step(["cmake", "--build", str(self.folder), "--target"] + [f"bench-payload-{size}" for size in sizes])

    def installer(self, size):
        return self.folder / "bench-installers" / (f"payload-{size}.exe" if self.toolchain else f"payload-{size}")

    def product(self):
        """The installer with the product's payload, made by this build's configuration."""
        return self.folder / ("lexorin-setup.exe" if self.toolchain else "lexorin-setup")

    def payload(self, size):
        return read_expect(self.folder / "payloads" / f"bench-payload-{size}" / "payload.expect")

    def remove_largest_parts(self):
        """What the largest installer was made from, but for the native build's packed files (every
        bench build packs the same bytes, and the native one's serve the whole run): the next run
        makes them again, since the installer goes too."""
        shutil.rmtree(self.folder / f"CMakeFiles/bench-payload-{LARGEST}.dir", ignore_errors=True)
        if self.folder != NATIVE_BUILD.folder:
            shutil.rmtree(self.folder / f"payloads/bench-payload-{LARGEST}", ignore_errors=True)

    def remove_largest(self):
        """The largest installer and all it was made from."""
        self.remove_largest_parts()
        self.installer(LARGEST).unlink(missing_ok=True)
        shutil.rmtree(self.folder / f"payloads/bench-payload-{LARGEST}", ignore_errors=True)


NATIVE_BUILD = BenchBuild(BENCH / "build")
X64_BUILD = BenchBuild(BENCH / "windows-x64", "toolchain-x86_64-w64-mingw32.cmake")
X86_BUILD = BenchBuild(BENCH / "windows-x86", "toolchain-i686-w64-mingw32.cmake")
BENCH_BUILDS = (NATIVE_BUILD, X64_BUILD, X86_BUILD)
WINDOWS_BUILDS = {"x64": X64_BUILD, "x86": X86_BUILD}
# The same three whose flushes do nothing, for the cost of the durable commit: each makes the
# product's installer and, natively and for the x86-64 twin, the largest one.
NO_FLUSH = ("LEXORIN_BENCH_NO_FLUSH=ON",)
NO_FLUSH_BUILDS = {"native": BenchBuild(BENCH / "build-no-flush", definitions=NO_FLUSH),
                   "x64": BenchBuild(BENCH / "windows-x64-no-flush", X64_BUILD.toolchain, NO_FLUSH),
                   "x86": BenchBuild(BENCH / "windows-x86-no-flush", X86_BUILD.toolchain, NO_FLUSH)}
NO_FLUSH_SIZES = {"native": [LARGEST], "x64": [LARGEST], "x86": []}
# With flushes: the same bench builds' own product installers, so that a pair differs by the option
# alone.
FLUSH_BUILDS = {"native": NATIVE_BUILD} | WINDOWS_BUILDS


def build_installers():
    """Makes the three builds and the benchmark's installers; returns the seconds that the larger
    installers took to make. The bench builds make them one after the other, each left with its
    installers alone before the next starts, so that the disk holds one set of large parts."""
    BENCH.mkdir(parents=True, exist_ok=True)
    free = shutil.disk_usage(BENCH).free
    if free < FREE_SPACE_NEEDED:
        raise BenchError(f"{BENCH} has {free / GIB:.1f} GiB free; the benchmark needs "
                         f"{FREE_SPACE_NEEDED / GIB:.0f} GiB while it runs")
    say(f"building (log: {BUILD_LOG})")
    BUILD_LOG.write_text("")
    run_logged(Step([str(SOURCE / "scripts/install-tools.sh")]))
    run_logged(Step(["cmake", "--preset", "default"]))
    run_logged(Step(["cmake", "--build", "--preset", "default"]))
    lists = write_lists()
    NATIVE_BUILD.configure(lists)
    run_logged(Step(["cmake", "--build", str(NATIVE_BUILD.folder), "--target", "payload-pack",
                     f"bench-payload-{SMALLEST}"]))
    for build in BENCH_BUILDS + tuple(NO_FLUSH_BUILDS.values()):
        if build is not NATIVE_BUILD:
            build.configure(lists, NATIVE_BUILD.folder / "payload-pack")
        run_logged(Step(["cmake", "--build", str(build.folder), "--target", "lexorin-setup"]))
    began = time.monotonic()
    for build in BENCH_BUILDS:
        run_logged(build.build(*LARGER))
        build.remove_largest_parts()
    made = time.monotonic() - began
    say(f"the installers of {' and '.join(LARGER)} were made in {made:.1f} s")
    for where, build in NO_FLUSH_BUILDS.items():
        if NO_FLUSH_SIZES[where]:
            run_logged(build.build(*NO_FLUSH_SIZES[where]))
            build.remove_largest_parts()
    return made


NSIS_SCRIPT_HEAD = """\
; Written by scripts/bench.py: the NSIS peer of lexorin-setup.exe, for measurement only.
Target {target}
Name "Lexorin"
OutFile "{out}"
SetCompress off
SilentInstall silent
RequestExecutionLevel admin
XPStyle on
Section
  MessageBox MB_OKCANCEL "Installation of Lexorin for {width}-bit Quorlin is about to begin." IDOK +2
  Quit
  ReadINIStr $INSTDIR "$WINDIR\\win.ini" "Applications" "Quorlin"
  StrCmp $INSTDIR "" 0 +2
  StrCpy $INSTDIR "C:\\TARN"
  SetOutPath $INSTDIR
"""
NSIS_SCRIPT_TAIL = """\
  WriteINIStr "$INSTDIR\\quorlin.ini" "Spell Check" "Engine32" "$INSTDIR\\ssce53{width}.dll"
  WriteINIStr "$INSTDIR\\quorlin.ini" "SSCE" "HelpFile" "$INSTDIR\\ssce.hlp"
  WriteINIStr "$INSTDIR\\quorlin.ini" "SSCE" "MainLexPath" "$INSTDIR"
  WriteINIStr "$INSTDIR\\quorlin.ini" "SSCE" "MainLexFiles" "SSCEAM.TLX,SSCEAM2.CLX"
  MessageBox MB_OK "Installation completed successfully.$\\r$\\rYou can spell-checK a new text in Quorlin by pressing Alt-K."
SectionEnd
"""
# The NSIS targets by Windows width.
NSIS_TARGETS = {"x86": ("x86-ansi", 32), "x64": ("amd64-unicode", 64)}
NSIS = BENCH / "nsis"


def make_nsis_peers(payloads, widths=tuple(NSIS_TARGETS)):
    """The NSIS installers of each payload ({name: files}): the welcome box, the same files
    stored, the same four INI entries, the final box, one installer for each of the Windows
    widths `widths`, all made side by side. Returns them by payload and width."""
    peers = defaultdict(dict)
    steps = []
    for payload_name, files in payloads.items():
        folder = NSIS / payload_name
        (folder / "files").mkdir(parents=True, exist_ok=True)
        for file in files:
            link_or_copy(file.data, folder / "files" / file.name)
        for width in widths:
            target, bits = NSIS_TARGETS[width]
            out = f"nsis-{payload_name}-{width}.exe"
            script = NSIS_SCRIPT_HEAD.format(target=target, out=out, width=bits)
            script += "".join(f'  File "files/{file.name}"\n' for file in files)
            script += NSIS_SCRIPT_TAIL.format(width=bits)
            (folder / f"{width}.nsi").write_text(script)
            steps.append(Step(["makensis", "-V2", f"{width}.nsi"], folder))
            peers[payload_name][width] = folder / out
    run_logged(*steps)
    return peers


# ------------------------------------------------------------------------------------------------
# Windows programs: one prefix for every run, kept running by a program that waits on a pipe (so
# that Wine's own processes are not started again for each run), on an X server of its own.


@dataclass
class Play:
    start: float   # ms from the start of the process to its first box
    work: float    # ms from OK on the welcome box to the final box
    whole: float   # ms from the start of the process to the final box
    peak_kib: int  # the peak resident size of the installer's process


class PeakMemory(threading.Thread):
    """Follows the peak resident size (VmHWM) of the Windows program `program` (its file name) in
    the prefix `prefix` until the process ends, reading it every few milliseconds; the last reading
    is taken while the final box is on the screen. The process is the one whose command line
    names the program before any other Windows program: "/usr/lib/wine/wine64 C:\\...\\program"
    under Wine (the UI driver's names the driver first); under the emulation it is the qemu-i386
    process that runs the 32-bit Wine loader ("/usr/bin/qemu-i386 /usr/lib/wine/wine
    /usr/lib/wine/wine C:\\...\\program"), so its size holds the program, Wine's 32-bit part and
    the emulator's own memory together. Only processes that started after `known` (the process
    ids before the run) are looked at."""

    def __init__(self, program, prefix, known):
        super().__init__(daemon=True)
        self.program = program.lower().encode()
        self.environment = f"WINEPREFIX={prefix}".encode()
        self.known = known
        self.pid = None
        self.peak_kib = 0
        self.done = threading.Event()

    def is_program(self, pid):
        try:
            arguments = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            environment = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        except OSError:
            return False
        windows_programs = [a.lower() for a in arguments if a.lower().endswith(b".exe")]
        return (bool(windows_programs) and re.split(rb"[\\/]", windows_programs[0])[-1] == self.program
                and self.environment in environment)

    def run(self):
        while not self.done.is_set():
            if self.pid is None:
                self.pid = next((pid for pid in running_pids() - self.known if self.is_program(pid)), None)
            else:
                try:
                    status = Path(f"/proc/{self.pid}/status").read_text()
                except OSError:
                    return
                found = re.search(r"^VmHWM:\s*(\d+) kB", status, re.MULTILINE)
                if found is None:   # the process has ended and waits to be reaped
                    return
                self.peak_kib = max(self.peak_kib, int(found.group(1)))
            self.done.wait(MEMORY_SAMPLE_SECONDS)


def running_pids():
    return {int(name) for name in os.listdir("/proc") if name.isdigit()}


class WineSession:
    """The prefix, the X server and the program that keeps the prefix running; a host folder
    C:\\TARN that WIN.INI names, and the installers under C:\\users\\Public\\Downloads."""

    def __init__(self, cleanup):
        self.work = BENCH / "wine"
        self.drive_c = self.work / "prefix" / "drive_c"
        self.public = self.drive_c / "users" / "Public"
        self.host = self.drive_c / "TARN"
        self.xvfb_state = BENCH / "xvfb.state"
        self.environment = dict(os.environ, LEXORIN_TRAP_PRELOAD=str(BUILD / "emulation/trap-number.so"))
        self.keeper = None
        cleanup.callback(self.stop)

    def start(self):
        say("starting Wine")
        subprocess.run([XVFB_SCRIPT, "start", self.xvfb_state], check=True, stdout=subprocess.DEVNULL)
        display = re.search(r"^display=(.*)$", self.xvfb_state.read_text(), re.MULTILINE).group(1)
        self.environment["DISPLAY"] = display
        subprocess.run([PREFIX_SCRIPT, "template", WINE_TEMPLATE], check=True, env=self.environment)
        subprocess.run([PREFIX_SCRIPT, "copy", WINE_TEMPLATE, self.work], check=True, env=self.environment)
        (self.public / "Downloads").mkdir(parents=True, exist_ok=True)
        with open(self.drive_c / "windows/win.ini", "ab") as win_ini:
            win_ini.write(b"\r\n[Applications]\r\nQuorlin=C:\\TARN\r\n")
        (self.public / "bench-script.txt").write_text("clock\nbox ok\nbox ok\n")
        as_wine_user(self.drive_c / "windows/win.ini")
        as_wine_user(self.public)
        self.lay_host(0)
        self.keeper = subprocess.Popen([PREFIX_SCRIPT, "exec", self.work, "cmd.exe"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment)

    def stop(self):
        if self.keeper is not None:
            self.keeper.stdin.close()
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait()
            self.keeper = None
        if (self.work / "prefix").is_dir():
            subprocess.run([PREFIX_SCRIPT, "stop", self.work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb_state.exists():
            subprocess.run([XVFB_SCRIPT, "stop", self.xvfb_state], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def remove(self):
        """The prefix, with the installers and everything they extracted."""
        self.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def stage(self, source, name):
        """Puts an installer into C:\\users\\Public\\Downloads under `name`."""
        link_or_copy(source, self.public / "Downloads" / name)
        return name

    def lay_host(self, users):
        """A fresh host folder, with `users` user folders inside it."""
        shutil.rmtree(self.host, ignore_errors=True)
        self.host.mkdir()
        lay_host(self.host, users)
        as_wine_user(self.host)

    def play(self, name):
        """Runs one installer of C:\\users\\Public\\Downloads under the UI driver, OK to both boxes."""
        installer = self.public / "Downloads" / name
        read_through([installer])
        log = self.public / "bench-log.txt"
        log.unlink(missing_ok=True)
        memory = PeakMemory(name, self.work / "prefix", running_pids())
        memory.start()
        # The driver's own output goes to a file: Wine's processes that outlive the driver would
        # hold a pipe open.
        output = self.work / "driver-output.txt"
        try:
            with open(output, "w") as out:
                driver = subprocess.run([PREFIX_SCRIPT, "exec", self.work, UI_DRIVER,
                                         "C:\\users\\Public\\bench-script.txt", "C:\\users\\Public\\bench-log.txt",
                                         f"C:\\users\\Public\\Downloads\\{name}", str(DRIVER_SECONDS)],
                                        env=self.environment, stdout=out, stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT)
        finally:
            memory.done.set()
            memory.join()
        lines = log.read_text(errors="replace").splitlines() if log.exists() else []
        times = [line.split() for line in lines if line.startswith("time:")]
        if sum(line.startswith("answer:  OK") for line in lines) != 2 or "exit: 0" not in lines or len(times) != 2:
            said = output.read_text(errors="replace").strip()
            raise BenchError(f"{name} did not run as expected; the driver ended with status {driver.returncode}"
                             + (f", saying:\n{said}" if said else "") + "; its log:\n" + "\n".join(lines))
        if memory.peak_kib == 0:
            raise BenchError(f"the process of {name} was not found to read its memory")
        # "time:    seen <ms> answered <ms>" for each box.
        first_seen, ok, final_seen = float(times[0][2]), float(times[0][4]), float(times[1][2])
        return Play(first_seen, final_seen - ok, final_seen, memory.peak_kib)


def lay_host(host, users):
    """Fills an empty host folder: the host program, its INI file and `users` user folders inside
    the host folder, named by the shortest keys ("::aa" for the folder "aa")."""
    names = [USER_NAME_CHARS[i // len(USER_NAME_CHARS)] + USER_NAME_CHARS[i % len(USER_NAME_CHARS)]
             for i in range(users)]
    ini = "[Common]\r\nVersion=42\r\n"
    if names:
        ini += "[Users]\r\n" + "".join(f"::{name}=\r\n" for name in names)
    (host / "quorlin.ini").write_bytes(ini.encode())
    (host / "quorlinx.exe").write_bytes(b"MZ\r\n")
    for name in names:
        (host / name).mkdir()


def count_users_set_up(host):
    return sum(1 for _ in host.glob("*/user.tlx"))


def check_extracted(host, files, what):
    """Sees that the run before extracted every file of the payload, byte for byte."""
    for file in files:
        target = host / file.name
        if not target.is_file() or not filecmp.cmp(file.data, target, shallow=False):
            raise BenchError(f"{file.name} of the {what} payload was not extracted right")


# ------------------------------------------------------------------------------------------------
# The native installer: throughput and memory against cp, and growth with the users.


class NativeHost:
    """A fresh host under its own root for every run of the native installer or of cp."""

    def __init__(self):
        self.folder = BENCH / "native"
        self.root = self.folder / "root"
        self.host = self.root / "c" / "TARN"
        self.rss = self.folder / "rss"

    def lay(self, users=0):
        shutil.rmtree(self.root, ignore_errors=True)
        os.sync()   # what the last run wrote is on the disk before this one starts
        (self.root / "c" / "windows").mkdir(parents=True)
        self.host.mkdir(parents=True)
        (self.root / "c" / "windows" / "win.ini").write_bytes(b"[Applications]\r\nQuorlin=C:\\TARN\r\n")
        lay_host(self.host, users)

    def timed(self, command, **options):
        """Runs a command under GNU time; returns its wall time in ms and its peak resident size."""
        began = time.perf_counter_ns()
        subprocess.run([GNU_TIME, "-f", "%M", "-o", self.rss] + command, check=True, stdout=subprocess.DEVNULL,
                       timeout=RUN_TIMEOUT, **options)
        ms = (time.perf_counter_ns() - began) / 1e6
        return ms, int(self.rss.read_text().split()[-1])

    def ours(self, installer, sources, users=0):
        self.lay(users)
        read_through([installer] + sources)
        return self.timed([str(installer)], input=b"ok\nok\n", env=dict(os.environ, LEXORIN_ROOT=str(self.root)))

    def cp(self, installer, sources):
        self.lay()
        read_through([installer] + sources)
        return self.timed(["cp"] + [str(source) for source in sources] + [str(self.host)])


# ------------------------------------------------------------------------------------------------
# The figures, measured.


def measure_size(product_peers):
    payload = sum(file.size for file in read_expect(PRODUCT_EXPECT))
    ours = SHIPPED.stat().st_size - payload
    peer = product_peers["x86"].stat().st_size - payload
    return Figure("size", "size: bytes beyond the payload, x86", f"{ours} B", f"{peer} B NSIS", ours / peer,
                  str(SIZE_GOAL), SIZE_GOAL.met(ours / peer))


def measure_windows(wine, samples, pairs, backend, width, ours, product_peer, larger_peers):
    """Start, work and memory with the product's payload, then throughput and memory with the
    larger payloads ({size: NSIS peer}), each against NSIS, in the running prefix."""
    def play_product(name):
        wine.lay_host(0)
        result = wine.play(name)
        return {f"start-{backend}": result.start, f"work-{backend}": result.work,
                f"rss-{backend}-{SMALLEST}": result.peak_kib}

    say(f"start, work and memory under {backend}: {pairs} pairs")
    mine = wine.stage(ours, f"lexorin-{width}.exe")
    theirs = wine.stage(product_peer, f"nsis-{width}.exe")
    paired(samples, pairs, lambda: play_product(mine), lambda: play_product(theirs))

    build = WINDOWS_BUILDS[width]
    for size in LARGER:
        def play_payload(name):
            wine.lay_host(0)
            os.sync()   # what the last run wrote is on the disk before this one starts
            result = wine.play(name)
            return {f"time-{backend}-{size}": result.work, f"rss-{backend}-{size}": result.peak_kib}

        say(f"throughput and memory under {backend} with {size}: {pairs} pairs")
        mine = wine.stage(build.installer(size), f"lexorin-{width}-{size}.exe")
        theirs = wine.stage(larger_peers[size], f"nsis-{width}-{size}.exe")
        files = NATIVE_BUILD.payload(size)
        paired(samples, pairs, lambda: play_payload(mine), lambda: play_payload(theirs),
               lambda: check_extracted(wine.host, files, f"{size} {backend}"))
        (wine.public / "Downloads" / mine).unlink()
        (wine.public / "Downloads" / theirs).unlink()
    wine.lay_host(0)


def measure_users(samples, pairs, where, run, host):
    """The whole run with 0, 40 and the most users, `pairs` times after a round that warms up; the
    base run stands as the peer of the others."""
    say(f"growth with the users, {where}: {pairs} runs each")
    for i in range(pairs + 1):
        times = {}
        for users in USER_COUNTS:
            times[users] = measured(run, users)
            if i == 0 and users == MOST_USERS and count_users_set_up(host()) != MOST_USERS:
                raise BenchError(f"{count_users_set_up(host())} of {MOST_USERS} users were set up, {where}")
        if i > 0:
            for users in USER_COUNTS:
                samples.add(f"users-{where}-{users}", times[users], times[0])


def measure_native(samples, pairs):
    native = NativeHost()
    for size in SIZES:
        installer = NATIVE_BUILD.installer(size)
        files = NATIVE_BUILD.payload(size)
        # The files that cp copies: the packed payload files under their names (links, so that
        # they share the page cache with the packed files).
        sources = native.folder / f"src-{size}"
        sources.mkdir(parents=True, exist_ok=True)
        for file in files:
            link_or_copy(file.data, sources / file.name)
        paths = [sources / file.name for file in files]

        def run(command):
            ms, kib = command(installer, paths)
            return {f"time-native-{size}": ms, f"rss-native-{size}": kib}

        say(f"throughput and memory natively with {size}: {pairs} pairs")
        paired(samples, pairs, lambda: run(native.ours), lambda: run(native.cp),
               lambda: check_extracted(native.host, files, size))

    measure_users(samples, pairs, "native", lambda users: native.ours(NATIVE_PRODUCT, [], users)[0],
                  lambda: native.host)


# The flushes' figures: the key of the measured value, and what was run.
FLUSH_RUNS = {"flush-wine-product": "work, wine, x86-64 twin, the product's payload",
              "flush-emulation-product": "work, emulation, shipped x86, the product's payload",
              f"flush-wine-{LARGEST}": f"work, wine, x86-64 twin, {LARGEST}",
              "flush-native-product": "whole run, native, the product's payload",
              f"flush-native-{LARGEST}": f"whole run, native, {LARGEST}"}


def measure_flushes_windows(wine, samples, pairs, backend, width):
    """The work of the product's installer (and of the largest, where a build without flushes
    made one) against the same installer made without flushes, in the running prefix."""
    runs = [("product", FLUSH_BUILDS[width].product(), NO_FLUSH_BUILDS[width].product(), read_expect(PRODUCT_EXPECT))]
    runs += [(size, FLUSH_BUILDS[width].installer(size), NO_FLUSH_BUILDS[width].installer(size),
              NATIVE_BUILD.payload(size)) for size in NO_FLUSH_SIZES[width]]
    for what, flushed, unflushed, files in runs:
        key = f"flush-{backend}-{what}"

        def play(name):
            wine.lay_host(0)
            os.sync()   # the flushes of a run find nothing of the runs before to write
            return {key: wine.play(name).work}

        def check():
            check_extracted(wine.host, files, f"{what} {backend}")

        say(f"the flushes' cost under {backend} with {what}: {pairs} pairs")
        mine = wine.stage(flushed, f"lexorin-{width}-{what}.exe")
        theirs = wine.stage(unflushed, f"lexorin-{width}-{what}-no-flush.exe")
        paired(samples, pairs, lambda: play(mine), checked_first(lambda: play(theirs), check), check)
        (wine.public / "Downloads" / mine).unlink()
        (wine.public / "Downloads" / theirs).unlink()
        if what != "product":
            unflushed.unlink()
    wine.lay_host(0)


def measure_flushes_native(samples, pairs):
    """The whole native run with the product's payload and with the largest, against the same
    installers made without flushes."""
    native = NativeHost()
    build, no_flush = NATIVE_BUILD, NO_FLUSH_BUILDS["native"]
    runs = [("product", build.product(), no_flush.product(), read_expect(PRODUCT_EXPECT))]
    runs += [(size, build.installer(size), no_flush.installer(size), build.payload(size))
             for size in NO_FLUSH_SIZES["native"]]
    for what, flushed, unflushed, files in runs:
        key = f"flush-native-{what}"

        def run(installer):
            return {key: native.ours(installer, [])[0]}

        def check():
            check_extracted(native.host, files, f"{what} native")

        say(f"the flushes' cost natively with {what}: {pairs} pairs")
        paired(samples, pairs, lambda: run(flushed), checked_first(lambda: run(unflushed), check), check)


def flush_cost(samples, key):
    """What the flushes add to a run: the median of the pairs' differences, in ms."""
    return statistics.median(a - b for a, b in samples.pairs[key])


def flush_figures(samples):
    figures = []
    for key, label in FLUSH_RUNS.items():
        if key in samples:
            figure = timed_figure(samples, key, f"flushes: {label}", "without")
            cost = flush_cost(samples, key)
            figure.goal = f"cost {cost / 1000:.2f} s" if cost >= 1000 else f"cost {milliseconds(cost)}"
            figures.append(figure)
    return figures


def windows_figures(samples, backend, label):
    figures = []
    if f"start-{backend}" not in samples:
        return figures
    figures.append(timed_figure(samples, f"start-{backend}", f"start: to the first box, {backend}, {label}", "NSIS",
                                TIME_GOAL))
    figures.append(timed_figure(samples, f"work-{backend}", f"work: OK to the final box, {backend}, {label}", "NSIS",
                                TIME_GOAL))
    return figures


def all_figures(samples, size_figure):
    figures = [size_figure]
    figures += windows_figures(samples, "wine", "x86-64 twin")
    figures += windows_figures(samples, "emulation", "shipped x86")
    for size, nbytes in SIZES.items():
        figures.append(throughput_figure(samples, f"time-native-{size}", f"{size}, native", nbytes, "cp",
                                         None if size == SMALLEST else CP_GOAL))
    for backend in ("wine", "emulation"):
        if f"start-{backend}" not in samples:
            continue
        for size in LARGER:
            figures.append(throughput_figure(samples, f"time-{backend}-{size}", f"{size}, {backend}", SIZES[size],
                                             "NSIS", NSIS_THROUGHPUT_GOAL))
    figures += memory_figures(samples, "native", "cp")
    for backend in ("wine", "emulation"):
        if f"start-{backend}" in samples:
            figures += memory_figures(samples, backend, "NSIS", f"{SMALLEST} payload (the product's)")
    figures += growth_figures(samples, "native")
    if "users-wine-0" in samples:
        figures += growth_figures(samples, "wine")
    return figures + flush_figures(samples)


def machine_lines(figures, samples):
    by_key = {figure.key: figure for figure in figures}

    def ratio(key):
        return f"{by_key[key].ratio:.3f}" if key in by_key else "none"

    def kib(key):
        return by_key[key].ours.split()[0]

    return [f"ratio size_vs_nsis={ratio('size')}",
            f"ratio start_vs_nsis_wine={ratio('start-wine')}",
            f"ratio work_vs_nsis_wine={ratio('work-wine')}",
            f"ratio throughput_vs_cp={ratio(f'time-native-{LARGEST}')}",
            f"ratio throughput_vs_nsis_wine={ratio(f'time-wine-{LARGEST}')}",
            "peak_rss_kib " + " ".join(f"{size}={kib(f'rss-native-{size}')}" for size in SIZES),
            "flush_cost_ms " + " ".join(
                f"{where}={flush_cost(samples, key):.1f}" if key in samples else f"{where}=none"
                for where, key in (("work_wine", "flush-wine-product"), ("work_emulation", "flush-emulation-product"),
                                   (f"{LARGEST}_wine", f"flush-wine-{LARGEST}"),
                                   ("product_native", "flush-native-product"),
                                   (f"{LARGEST}_native", f"flush-native-{LARGEST}")))]


def main():
    parser = argparse.ArgumentParser(description="Measures the installer against NSIS and cp; prints one table.")
    parser.add_argument("--quick", action="store_true", help=f"{PAIRS['quick']} paired runs per figure "
                        f"instead of {PAIRS['full']}")
    mode = "quick" if parser.parse_args().quick else "full"
    pairs = PAIRS[mode]
    # An interruption ends the run through the clean-up below, like any other end.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    samples = Samples()
    with contextlib.ExitStack() as cleanup:
        wine = WineSession(cleanup)
        cleanup.callback(remove_large_files)
        cleanup.callback(wine.remove)
        made = build_installers()

        shutil.rmtree(NSIS, ignore_errors=True)
        peers = make_nsis_peers({"product": read_expect(PRODUCT_EXPECT)} |
                                {size: NATIVE_BUILD.payload(size) for size in LARGER if size != LARGEST})
        size_figure = measure_size(peers["product"])

        def measure_width(backend, width, ours):
            """One Windows width; its largest installer and peer are made and removed with it."""
            largest = make_nsis_peers({LARGEST: NATIVE_BUILD.payload(LARGEST)}, [width])[LARGEST][width]
            larger_peers = {size: peers[size][width] for size in LARGER if size != LARGEST} | {LARGEST: largest}
            measure_windows(wine, samples, pairs, backend, width, ours, peers["product"][width], larger_peers)
            largest.unlink()
            WINDOWS_BUILDS[width].installer(LARGEST).unlink()

        wine.start()
        measure_flushes_windows(wine, samples, pairs, "wine", "x64")
        measure_width("wine", "x64", TWIN)
        twin = wine.stage(TWIN, "lexorin-x64.exe")

        def play_users(users):
            wine.lay_host(users)
            return wine.play(twin).whole

        measure_users(samples, pairs, "wine", play_users, lambda: wine.host)
        emulation_problem = subprocess.run([PREFIX_SCRIPT, "check32"], capture_output=True, text=True,
                                           env=wine.environment).stderr.strip()
        if emulation_problem:
            say(f"no runs under the emulation: {emulation_problem}")
        else:
            measure_flushes_windows(wine, samples, pairs, "emulation", "x86")
            measure_width("emulation", "x86", SHIPPED)
        wine.remove()

        measure_native(samples, pairs)
        measure_flushes_native(samples, pairs)

        figures = all_figures(samples, size_figure)
        load = " ".join(Path("/proc/loadavg").read_text().split()[:3])
        nsis_version = output_of(["makensis", "-VERSION"])
        cp_version = output_of(["cp", "--version"]).splitlines()[0]
        wine_version = output_of(["/usr/lib/wine/wine64", "--version"])
        qemu_version = output_of(["qemu-i386", "--version"]).splitlines()[0] if not emulation_problem else "none"
        heading = "\n".join([
            f"Lexorin benchmark, {mode} run: {pairs} paired runs per timed figure (medians), "
            f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())},",
            f"{os.cpu_count()} cores, load average {load} at the end; peers: {nsis_version} (NSIS), {cp_version} (cp);",
            f"{wine_version}, {qemu_version}"])
        closing = [f"The installers of {' and '.join(LARGER)} were made in {made:.1f} s; "
                   f"this run took {time.monotonic() - BEGAN:.0f} s."]
        print_table(figures, heading, closing + machine_lines(figures, samples))


def remove_large_files():
    """The largest installers, the larger peers (they are made again each time), and everything
    extracted natively."""
    for build in BENCH_BUILDS + tuple(NO_FLUSH_BUILDS.values()):
        build.remove_largest()
    for size in LARGER:
        shutil.rmtree(NSIS / size, ignore_errors=True)
    shutil.rmtree(BENCH / "native", ignore_errors=True)
    (BENCH / "xvfb.state.log").unlink(missing_ok=True)


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        say(str(error))
        sys.exit(1)
    except subprocess.TimeoutExpired as error:
        say(f"{error.cmd[0]} ran for more than {error.timeout} s and was ended")
        sys.exit(1)
    except subprocess.CalledProcessError as error:
        say(f"{' '.join(str(part) for part in error.cmd)} failed with status {error.returncode}")
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
