"""Starting, timing and counting the programs of the benchmarks: shared by
the scripts that bench/run.sh runs.
"""

import argparse
import contextlib
import os
import re
import shutil
import statistics
import struct
import subprocess
import time

PROMPT = b"Enter date in format dd month yyyy (C/R terminates): "
TRY_AGAIN = b"    try again ...\n"
OK_DATE = re.compile(rb"    OK: of course, (\d+ [A-Z]+ \d+) ")
MIB = 1 << 20
MEMORY_BOUND = 2 * MIB


def arguments(doc):
    """The parser of a benchmark script, with the two arguments every one
    takes; `doc` is the script's docstring, whose first line describes it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build with MORVANTE_BENCH=ON")
    parser.add_argument("--work", required=True, help="a folder for the inputs and outputs")
    return parser


def tool(build, name):
    """The path of one of the benchmark's own programs or libraries."""
    return os.path.join(build, "bench", name)


def generate(build, mode, count, seed, path):
    """Writes bench_input's `mode` input of `count` lines to `path`."""
    with open(path, "wb") as out:
        subprocess.run([tool(build, "bench_input"), mode, str(count), str(seed)], stdout=out,
                       check=True)


def head_lines(path, count, target):
    """The first `count` lines of `path`, then the empty line that ends the
    dialogue."""
    with open(path, "rb") as source, open(target, "wb") as out:
        for _ in range(count):
            out.write(source.readline())
        out.write(b"\n")


def date_environment():
    """What date -f and the Python loop run under: the C locale and UTC, and
    none of the calling shell's PYTHON* variables (the machine here sets
    PYTHONUNBUFFERED=1, which would make Python write one call per line)."""
    plain = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    plain.update(LC_ALL="C", TZ="UTC")
    return plain


def spawn(argv, stdin, stdout, stderr=None, env=None):
    """Starts argv with the given descriptors as 0, 1 (and 2); returns the pid."""
    actions = [(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, stdout, 1)]
    if stderr is not None:
        actions.append((os.POSIX_SPAWN_DUP2, stderr, 2))
    return os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                          file_actions=actions)


@contextlib.contextmanager
def on_one_cpu():
    """Keeps this script, and so every program it starts, on its last CPU
    for the block, and yields that CPU's number: on the virtual machine here
    that keeps the timings steadier."""
    allowed = os.sched_getaffinity(0)
    cpu = max(allowed)
    os.sched_setaffinity(0, {cpu})
    try:
        yield cpu
    finally:
        os.sched_setaffinity(0, allowed)


def run_timed(argv, stdin_path, sink, env=None):
    """Runs argv once with stdin from a file, stdout to /dev/null or to a pipe
    drained by cat, stderr to /dev/null; returns (seconds, exit status)."""
    with open(stdin_path, "rb") as source, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        if sink == "null":
            pid = spawn(argv, source.fileno(), null.fileno(), null.fileno(), env=env)
            _, status = os.waitpid(pid, 0)
        else:
            read_end, write_end = os.pipe()
            drain = spawn([shutil.which("cat")], read_end, null.fileno())
            pid = spawn(argv, source.fileno(), write_end, null.fileno(), env=env)
            os.close(read_end)
            os.close(write_end)
            _, status = os.waitpid(pid, 0)
            os.waitpid(drain, 0)
        elapsed = time.perf_counter() - start
    return elapsed, os.waitstatus_to_exitcode(status)


def median_table(runs):
    """The median, least and greatest seconds of (seconds, status) runs."""
    times = [seconds for seconds, _ in runs]
    return statistics.median(times), min(times), max(times)


SINKS = (("null", "stdout to /dev/null"), ("pipe", "stdout to | cat >/dev/null"))


def pinned(sink):
    """What the timed runs of `sink` run under: one CPU for /dev/null; for a
    pipe the program and `cat` each need their own, so no constraint."""
    return on_one_cpu() if sink == "null" else contextlib.nullcontext()


def time_v(argv, stdin, stdout):
    """Runs argv under /usr/bin/time -v; returns (peak RSS in KiB, exit status).
    The peak is the kernel's high-water mark for the whole run; the copy of
    `time` that execs argv is some 0.5 MiB, below any program measured here."""
    done = subprocess.run(["/usr/bin/time", "-v", *argv], stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, check=False)
    text = done.stderr.decode(errors="replace")
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    status = int(re.search(r"Exit status: (\d+)", text).group(1))
    return rss, status


def below_bound(size_bytes):
    """A peak in KiB and whether it is below the 2 MiB bound."""
    verdict = "below" if size_bytes < MEMORY_BOUND else "NOT below"
    return f"{size_bytes // 1024:,} KiB ({verdict} {MEMORY_BOUND // MIB} MiB)"


def perf_write_count(argv, stdin_path, work, env=None):
    """Write calls of argv and its children on every descriptor, counted by
    perf stat, with standard output and error to /dev/null; None without
    perf."""
    perf = shutil.which("perf")
    if not perf:
        return None
    report = os.path.join(work, "perf-stat.txt")
    with open(stdin_path, "rb") as source:
        subprocess.run([perf, "stat", "-x,", "-o", report, "-e", "syscalls:sys_enter_write",
                        *argv], stdin=source, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, check=False)
    lines = open(report, encoding="utf-8", errors="replace").read().splitlines()
    os.remove(report)
    for line in lines:
        fields = line.split(",")
        if len(fields) > 2 and fields[2] == "syscalls:sys_enter_write" and fields[0].isdigit():
            return int(fields[0])
    return None


class io_counter:
    """The environment that preloads io_count (io_count.cc) into a run, and
    the counts it leaves: for descriptors 0, 1 and 2, a dict of the read
    calls, the bytes they gave, the write calls and the bytes they took."""

    FIELDS = ("reads", "read_bytes", "writes", "write_bytes")

    def __init__(self, build, work, name):
        self.path = os.path.join(work, f"{name}.io-count")
        self.env = dict(os.environ, LD_PRELOAD=tool(build, "libio_count.so"),
                        MORVANTE_IO_COUNT=self.path)

    def counts(self):
        values = struct.unpack("=12Q", open(self.path, "rb").read())
        os.remove(self.path)
        return [dict(zip(self.FIELDS, values[4 * fd:4 * fd + 4])) for fd in range(3)]
