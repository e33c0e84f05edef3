#!/usr/bin/env python3
"""Whole-program benchmark of morvante, run by bench/run.sh.

For each input (a mixed file and a file of valid dates, one million lines
each by default, from bench_input), it records the write calls that morvante
makes (the write_capture library), checks that the floor program replays
them to the same bytes, counts the write calls (from the capture, with perf
and with strace -c), and times morvante and the floor, alternately, with
standard output to /dev/null and to a pipe drained by cat. Then it checks
peak resident memory on the two 1 GiB inputs, streamed from bench_input.
Everything it prints goes into bench/README.md.
"""

import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

PROMPT = b"Enter date in format dd month yyyy (C/R terminates): "
OK = b"    OK: of course, "
TRY_AGAIN = b"    try again ...\n"
EXIT = b"         *** EXIT FROM MORVANTE ***\n\n\n"
GIB = 1 << 30
MIB = 1 << 20


def spawn(argv, stdin, stdout, stderr=None, env=None):
    """Starts argv with the given descriptors as 0, 1 (and 2); returns the pid."""
    actions = [(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, stdout, 1)]
    if stderr is not None:
        actions.append((os.POSIX_SPAWN_DUP2, stderr, 2))
    return os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                          file_actions=actions)


def run_timed(argv, stdin_path, sink):
    """Runs argv once with stdin from a file, stdout to /dev/null or to a pipe
    drained by cat; returns (seconds, exit status)."""
    with open(stdin_path, "rb") as source, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        if sink == "null":
            pid = spawn(argv, source.fileno(), null.fileno())
            _, status = os.waitpid(pid, 0)
        else:
            read_end, write_end = os.pipe()
            drain = spawn([shutil.which("cat")], read_end, null.fileno())
            pid = spawn(argv, source.fileno(), write_end)
            os.close(read_end)
            os.close(write_end)
            _, status = os.waitpid(pid, 0)
            os.waitpid(drain, 0)
        elapsed = time.perf_counter() - start
    return elapsed, os.waitstatus_to_exitcode(status)


def time_v(argv, stdin, stdout):
    """Runs argv under /usr/bin/time -v; returns (peak RSS in KiB, exit status)."""
    done = subprocess.run(["/usr/bin/time", "-v", *argv], stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, check=False)
    text = done.stderr.decode(errors="replace")
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    status = int(re.search(r"Exit status: (\d+)", text).group(1))
    return rss, status


def read_blocks(path):
    """The write blocks of a capture file (bench/block_file.h)."""
    data = open(path, "rb").read()
    blocks, at = [], 0
    while at < len(data):
        size = data[at]
        at += 1
        if size == 255:
            size = int.from_bytes(data[at:at + 4], "little")
            at += 4
        blocks.append(data[at:at + size])
        at += size
    return blocks


def calls_per_attempt(blocks):
    """Write calls per attempt, by outcome. An attempt runs from the two line
    ends before its prompt to the two before the next prompt."""
    prompts = [i for i, block in enumerate(blocks) if block == PROMPT]
    outcomes = collections.defaultdict(collections.Counter)
    for n, first in enumerate(prompts[:-1]):
        attempt = blocks[first - 2:prompts[n + 1] - 2]
        if OK in attempt:
            kind = "valid date"
        elif attempt and attempt[-1] == TRY_AGAIN:
            kind = "invalid date"
        else:
            kind = "other"
        outcomes[kind][len(attempt)] += 1
    return prompts, outcomes


def perf_write_count(argv, stdin_path):
    perf = shutil.which("perf")
    if not perf:
        return None
    with open(stdin_path, "rb") as source:
        done = subprocess.run([perf, "stat", "-x,", "-e", "syscalls:sys_enter_write", *argv],
                              stdin=source, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=False)
    for line in done.stderr.decode(errors="replace").splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2] == "syscalls:sys_enter_write" and fields[0].isdigit():
            return int(fields[0])
    return None


def strace_write_count(argv, stdin_path, work):
    strace = shutil.which("strace")
    if not strace:
        return None
    report = os.path.join(work, "strace-c.txt")
    with open(stdin_path, "rb") as source:
        subprocess.run([strace, "-c", "-e", "trace=write", "-o", report, *argv],
                       stdin=source, stdout=subprocess.DEVNULL, check=False)
    for line in open(report, encoding="utf-8", errors="replace"):
        fields = line.split()
        if fields and fields[-1] == "write":
            return int(fields[3])
    return None


def profile_by_library(argv, stdin_path, work):
    """The share of morvante's time in each library, sampled by perf record."""
    perf = shutil.which("perf")
    if not perf:
        return None
    data = os.path.join(work, "perf.data")
    with open(stdin_path, "rb") as source:
        done = subprocess.run([perf, "record", "-q", "-e", "cpu-clock", "-F", "4000", "-o", data,
                               *argv], stdin=source, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=False)
    if done.returncode != 0:
        return None
    report = subprocess.run([perf, "report", "-i", data, "--no-children", "--sort", "dso",
                             "--stdio", "-g", "none"], capture_output=True, text=True, check=False)
    os.remove(data)
    rows = [line.split() for line in report.stdout.splitlines()
            if line.strip() and not line.startswith("#")]
    return ", ".join(f"{row[1]} {row[0]}" for row in rows[:6] if len(row) == 2)


def head_lines(path, count, target):
    """The first `count` lines of `path`, then the empty line that ends it."""
    with open(path, "rb") as source, open(target, "wb") as out:
        for _ in range(count):
            out.write(source.readline())
        out.write(b"\n")


def median_table(runs):
    times = [seconds for seconds, _ in runs]
    return statistics.median(times), min(times), max(times)


def whole_program(args, name, mode):
    work, build = args.work, args.build
    morvante = [os.path.join(build, "morvante")]
    floor = os.path.join(build, "bench", "write_floor")
    dates = os.path.join(work, f"{name}.txt")
    blocks_path = os.path.join(work, f"{name}.blocks")
    with open(dates, "wb") as out:
        subprocess.run([os.path.join(build, "bench", "bench_input"), mode, str(args.lines),
                        str(args.seed)], stdout=out, check=True)
    print(f"\n== {name}: {args.lines:,} lines ({mode}), seed {args.seed}, "
          f"{os.path.getsize(dates):,} bytes, ending with an empty line")

    # The capture, and the floor's replay of it, byte for byte.
    env = dict(os.environ, MORVANTE_CAPTURE=blocks_path,
               LD_PRELOAD=os.path.join(build, "bench", "libwrite_capture.so"))
    out_morvante = os.path.join(work, f"{name}.morvante.out")
    out_floor = os.path.join(work, f"{name}.floor.out")
    with open(dates, "rb") as source, open(out_morvante, "wb") as out:
        status = subprocess.run(morvante, stdin=source, stdout=out, env=env).returncode
    with open(out_floor, "wb") as out:
        subprocess.run([floor, blocks_path], stdout=out, check=True)
    same = open(out_morvante, "rb").read() == open(out_floor, "rb").read()
    print(f"exit status {status}; stdout {os.path.getsize(out_morvante):,} bytes; "
          f"floor replays the same bytes: {'yes' if same else 'NO'}")
    os.remove(out_morvante)
    os.remove(out_floor)
    if status != 0 or not same:
        sys.exit(f"{name}: the capture cannot serve as the floor")

    # Write calls.
    blocks = read_blocks(blocks_path)
    prompts, outcomes = calls_per_attempt(blocks)
    attempts = len(prompts) - 1
    fixed = len(blocks) - sum(c * n for o in outcomes.values() for c, n in o.items())
    print(f"write calls on stdout (capture): {len(blocks):,} for {attempts:,} dates = "
          f"{fixed} + {(len(blocks) - fixed) / attempts:.3f} per date")
    for kind in sorted(outcomes):
        shown = ", ".join(f"{calls} calls: {count:,}" for calls, count in sorted(outcomes[kind].items()))
        print(f"  {kind}: {sum(outcomes[kind].values()):,} dates; {shown}")
    first_valid = next((blocks[p - 2:q - 2] for p, q in zip(prompts, prompts[1:])
                        if OK in blocks[p - 2:q - 2]), None)
    if first_valid:
        print(f"  the calls of the first valid date: {' '.join(repr(b)[1:] for b in first_valid)}")
    print(f"  banners, last prompt and closing: {fixed} calls")
    counted = perf_write_count(morvante, dates)
    if counted is not None:
        print(f"write calls (perf stat -e syscalls:sys_enter_write, whole run): {counted:,} = "
              f"{fixed} + {(counted - fixed) / attempts:.3f} per date")
    sample = os.path.join(work, f"{name}.sample.txt")
    head_lines(dates, args.strace_lines, sample)
    counted = strace_write_count(morvante, sample, work)
    if counted is not None:
        print(f"write calls (strace -c -e trace=write, first {args.strace_lines:,} lines): "
              f"{counted:,} = {fixed} + {(counted - fixed) / args.strace_lines:.3f} per date")
    if args.strace_full:
        counted = strace_write_count(morvante, dates, work)
        print(f"write calls (strace -c -e trace=write, whole run): {counted:,} = "
              f"{fixed} + {(counted - fixed) / attempts:.3f} per date")
    os.remove(sample)
    head_lines(dates, args.profile_lines, sample)
    shares = profile_by_library(morvante, sample, work)
    if shares:
        print(f"time by library (perf record -e cpu-clock, first {args.profile_lines:,} lines): "
              f"{shares}")
    os.remove(sample)

    # Time: morvante and the floor alternately, several runs each.
    print(f"time, {args.runs} runs each, alternating (median [min..max] seconds):")
    for sink, sink_name in (("null", "stdout to /dev/null"), ("pipe", "stdout to | cat >/dev/null")):
        results = {"morvante": [], "floor": []}
        for _ in range(args.runs):
            results["morvante"].append(run_timed(morvante, dates, sink))
            results["floor"].append(run_timed([floor, blocks_path], dates, sink))
        for who, runs in results.items():
            if any(code != 0 for _, code in runs):
                sys.exit(f"{name}: {who} failed")
        mine, low, high = median_table(results["morvante"])
        base, blow, bhigh = median_table(results["floor"])
        print(f"  {sink_name}: morvante {mine:.3f} [{low:.3f}..{high:.3f}], "
              f"floor {base:.3f} [{blow:.3f}..{bhigh:.3f}], ratio {mine / base:.3f}; "
              f"{attempts / mine:,.0f} dates/s")
    load = [run_timed([floor, "--load", blocks_path], dates, "null")[0] for _ in range(args.runs)]
    print(f"  the floor's loading of its {os.path.getsize(blocks_path):,}-byte block file alone: "
          f"{statistics.median(load):.3f} s (median)")
    with open(dates, "rb") as source:
        rss, _ = time_v(morvante, source, subprocess.DEVNULL)
    print(f"peak resident memory (/usr/bin/time -v, stdout to /dev/null): {rss:,} KiB")
    os.remove(blocks_path)
    os.remove(dates)


def peak_memory(args, name, mode, expected, regular_file):
    """Runs morvante under /usr/bin/time -v on a 1 GiB input, streamed from
    bench_input through a pipe or, when asked, from a regular file."""
    build, work = args.build, args.work
    generate = [os.path.join(build, "bench", "bench_input"), mode, str(args.memory_bytes)]
    morvante = [os.path.join(build, "morvante")]
    out_path = os.path.join(work, f"memory-{mode}.out")
    with open(out_path, "wb") as out:
        if regular_file:
            big = os.path.join(work, f"memory-{mode}.input")
            with open(big, "wb") as file:
                subprocess.run(generate, stdout=file, check=True)
            start = time.perf_counter()
            with open(big, "rb") as source:
                rss, status = time_v(morvante, source, out)
            elapsed = time.perf_counter() - start
            os.remove(big)
        else:
            start = time.perf_counter()
            generator = subprocess.Popen(generate, stdout=subprocess.PIPE)
            rss, status = time_v(morvante, generator.stdout, out)
            generator.stdout.close()
            generator.wait()
            elapsed = time.perf_counter() - start
    output = open(out_path, "rb").read()
    right = status == 0 and expected in output and output.endswith(EXIT)
    os.remove(out_path)
    source = "regular file" if regular_file else "pipe"
    verdict = "below 4 MiB" if rss * 1024 < 4 * MIB else "NOT below 4 MiB"
    print(f"  {name}, from a {source}: peak RSS {rss:,} KiB ({verdict}); exit status {status}; "
          f"output as expected: {'yes' if right else 'NO'}; {elapsed:.2f} s")
    return rss * 1024 < 4 * MIB and right


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the Release build with MORVANTE_BENCH=ON")
    parser.add_argument("--work", required=True, help="a folder for the inputs and captures")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20000101)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--strace-lines", type=int, default=10_000)
    parser.add_argument("--profile-lines", type=int, default=100_000)
    parser.add_argument("--strace-full", action="store_true",
                        help="also strace the whole run (minutes)")
    parser.add_argument("--memory-bytes", type=int, default=GIB)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    whole_program(args, "mixed", "dates")
    whole_program(args, "valid", "valid")

    print(f"\n== peak resident memory, inputs of {args.memory_bytes:,} bytes streamed by bench_input")
    cases = [
        ("a bad date, then a line of that many letters with no line end", "long-line",
         b"    **** error: day must be in the range 1..31\n" + TRY_AGAIN),
        ("that many blanks and tabs before a date", "blanks",
         b"    OK: of course, 1 JANUARY 2000 is today!!\n"),
    ]
    good = all([peak_memory(args, name, mode, expected, False) for name, mode, expected in cases])
    free = shutil.disk_usage(args.work).free
    if free > 3 * args.memory_bytes:
        good = all([peak_memory(args, name, mode, expected, True)
                    for name, mode, expected in cases]) and good
    else:
        print(f"  regular files skipped: {free:,} bytes free in {args.work}")
    if not good:
        sys.exit("peak memory check failed")


if __name__ == "__main__":
    main()
