#!/usr/bin/env python3
"""Whole-program benchmark of morvante, run by bench/run.sh.

For each input (a mixed file and a file of valid dates, one million lines
each by default, from bench_input), it records the write calls that morvante
makes (the write_capture library), checks that the floor program replays
them to the same bytes, counts the write calls (from the capture, with perf
and with strace -c), samples where the time goes (perf record), times
morvante and the floor, alternately, with standard output to /dev/null and
to a pipe drained by cat, and takes the peak resident memory of the run.
Everything it prints goes into bench/README.md.
"""

import collections
import os
import re
import shutil
import statistics
import subprocess
import sys

from processes import (SINKS, arguments, median_table, perf_write_count, pinned, run_timed,
                       time_v)

PROMPT = b"Enter date in format dd month yyyy (C/R terminates): "
OK = b"    OK: of course, "
TRY_AGAIN = b"    try again ...\n"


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


def profile(argv, stdin_path, work):
    """Where morvante's time goes, sampled by perf record over the whole
    input: the share of each library, the share of the write calls (the C
    library's write and everything in the kernel, where nearly all of it is
    write; the reads of 64 KiB blocks are rare), and the rest by function.
    Returns the lines to print, or None without perf."""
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
    report = subprocess.run([perf, "report", "-i", data, "--no-children", "--fields", "overhead,dso,sym",
                             "--stdio", "-g", "none", "--percent-limit", "0"],
                            capture_output=True, text=True, check=False)
    os.remove(data)
    rows = []  # (percent, library, symbol)
    for line in report.stdout.splitlines():
        match = re.match(r"\s*([\d.]+)%\s+(\S+)\s+\[[.k]\]\s+(.+?)\s*$", line)
        if match:
            rows.append((float(match.group(1)), match.group(2), match.group(3)))
    by_library = collections.Counter()
    for percent, library, _ in rows:
        by_library[library] += percent
    writes = sum(percent for percent, library, symbol in rows
                 if library == "[kernel.kallsyms]" or symbol == "__GI___libc_write")
    rest = [(percent, library, symbol) for percent, library, symbol in rows
            if library != "[kernel.kallsyms]" and symbol != "__GI___libc_write"]
    lines = ["  by library: " + ", ".join(f"{library} {percent:.2f}%"
                                          for library, percent in by_library.most_common(6)),
             f"  the write calls (write in the C library and the kernel): {writes:.2f}%; "
             f"the rest, {sum(p for p, _, _ in rest):.2f}%, by function:"]
    lines += [f"    {percent:5.2f}%  {symbol} ({library})" for percent, library, symbol in rest[:16]]
    return lines


def head_lines(path, count, target):
    """The first `count` lines of `path`, then the empty line that ends it."""
    with open(path, "rb") as source, open(target, "wb") as out:
        for _ in range(count):
            out.write(source.readline())
        out.write(b"\n")


def capture(build, work, name, dates):
    """Records morvante's write calls on `dates` and checks that the floor
    replays them to the same bytes; returns the block file."""
    morvante = [os.path.join(build, "morvante")]
    floor = os.path.join(build, "bench", "write_floor")
    blocks_path = os.path.join(work, f"{name}.blocks")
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
    return blocks_path


def whole_program(args, name, mode):
    work, build = args.work, args.build
    morvante = [os.path.join(build, "morvante")]
    floor = os.path.join(build, "bench", "write_floor")
    dates = os.path.join(work, f"{name}.txt")
    with open(dates, "wb") as out:
        subprocess.run([os.path.join(build, "bench", "bench_input"), mode, str(args.lines),
                        str(args.seed)], stdout=out, check=True)
    print(f"\n== {name}: {args.lines:,} lines ({mode}), seed {args.seed}, "
          f"{os.path.getsize(dates):,} bytes, ending with an empty line")

    blocks_path = capture(build, work, name, dates)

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
    shares = profile(morvante, dates, work)
    if shares:
        print("where the time goes (perf record -e cpu-clock -F 4000, whole run, "
              "stdout to /dev/null):")
        print("\n".join(shares))

    # Time: morvante and the floor alternately, several runs each.
    print(f"time, {args.runs} runs each, alternating, to /dev/null all on one CPU "
          "(median [min..max] seconds):")
    for sink, sink_name in SINKS:
        results = {"morvante": [], "floor": []}
        with pinned(sink):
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
    with pinned("null"):
        load = [run_timed([floor, "--load", blocks_path], dates, "null")[0]
                for _ in range(args.runs)]
    print(f"  the floor's loading of its {os.path.getsize(blocks_path):,}-byte block file alone: "
          f"{statistics.median(load):.3f} s (median)")
    with open(dates, "rb") as source:
        rss, _ = time_v(morvante, source, subprocess.DEVNULL)
    print(f"peak resident memory (/usr/bin/time -v, stdout to /dev/null): {rss:,} KiB")
    os.remove(blocks_path)
    os.remove(dates)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20000101)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--strace-lines", type=int, default=10_000)
    parser.add_argument("--strace-full", action="store_true",
                        help="also strace the whole run (minutes)")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    whole_program(args, "mixed", "dates")
    whole_program(args, "valid", "valid")


if __name__ == "__main__":
    main()
