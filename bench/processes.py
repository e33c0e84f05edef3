"""Starting, timing and counting the programs of the benchmarks: shared by
whole_program.py, peak_memory.py and side_by_side.py.
"""

import argparse
import contextlib
import os
import re
import shutil
import statistics
import subprocess
import time


def arguments(doc):
    """The parser of a benchmark script, with the two arguments every one
    takes; `doc` is the script's docstring, whose first line describes it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", required=True, help="the Release build with MORVANTE_BENCH=ON")
    parser.add_argument("--work", required=True, help="a folder for the inputs and captures")
    return parser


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
    drained by cat; returns (seconds, exit status)."""
    with open(stdin_path, "rb") as source, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        if sink == "null":
            pid = spawn(argv, source.fileno(), null.fileno(), env=env)
            _, status = os.waitpid(pid, 0)
        else:
            read_end, write_end = os.pipe()
            drain = spawn([shutil.which("cat")], read_end, null.fileno())
            pid = spawn(argv, source.fileno(), write_end, env=env)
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


def perf_write_count(argv, stdin_path, env=None):
    """Write calls of argv and its children, counted by perf stat; None
    without perf."""
    perf = shutil.which("perf")
    if not perf:
        return None
    with open(stdin_path, "rb") as source:
        done = subprocess.run([perf, "stat", "-x,", "-e", "syscalls:sys_enter_write", *argv],
                              stdin=source, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env=env, check=False)
    for line in done.stderr.decode(errors="replace").splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2] == "syscalls:sys_enter_write" and fields[0].isdigit():
            return int(fields[0])
    return None
