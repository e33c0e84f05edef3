#!/usr/bin/env python3
"""morvante beside what a user might pick instead for checking many dates,
run by bench/run.sh.

One input of plain valid dates ("dd month yyyy": decimals, a month name,
one blank apart; bench_input plain) that all three read: morvante,
`date -f FILE +'%-d %^B %Y'` and a Python loop over datetime.strptime with
"%d %B %Y" (strptime_loop.py). Each writes one line per date naming it (for
morvante, its OK line, among its prompts). It checks that the three name
the same dates, counts their write calls, and times the three and
block_copy of morvante's output (the same bytes written in 64 KiB blocks)
alternately, with standard output to /dev/null and to a pipe drained by
cat. date and Python run in the C locale and UTC, and Python without the
PYTHON* variables of the calling shell, so that it buffers its output as it
does by default.
"""

import os
import shutil
import subprocess
import sys

from processes import (OK_DATE, SINKS, arguments, date_environment, generate, median_table,
                       perf_write_count, pinned, run_timed, tool)


def tools(build, dates, morvante_out):
    """(name, argv, environment) of the four programs timed."""
    here = os.path.dirname(os.path.abspath(__file__))
    plain = date_environment()
    return [
        ("morvante", [os.path.join(build, "morvante")], None),
        ("block copy", [tool(build, "block_copy"), morvante_out], None),
        ("date -f", [shutil.which("date"), "-f", dates, "+%-d %^B %Y"], plain),
        ("Python strptime", [sys.executable, os.path.join(here, "strptime_loop.py")], plain),
    ]


def run_to_file(argv, env, dates, out_path):
    """Runs argv on `dates` with standard output to `out_path`."""
    with open(dates, "rb") as source, open(out_path, "wb") as out:
        status = subprocess.run(argv, stdin=source, stdout=out, env=env, check=False).returncode
    if status != 0:
        sys.exit(f"side by side: {argv[0]} ended with status {status}")


def main():
    parser = arguments(__doc__)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20000101)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    dates = os.path.join(args.work, "plain.txt")
    generate(args.build, "plain", args.lines, args.seed, dates)
    print(f"\n== side by side: {args.lines:,} plain valid dates (plain), seed {args.seed}, "
          f"{os.path.getsize(dates):,} bytes, no empty line at the end")
    morvante_out = os.path.join(args.work, "plain.morvante.out")
    programs = tools(args.build, dates, morvante_out)

    named = []
    for name, argv, env in programs:
        if name == "block copy":
            continue
        out_path = morvante_out if name == "morvante" else os.path.join(args.work, "plain.out")
        run_to_file(argv, env, dates, out_path)
        output = open(out_path, "rb").read()
        named.append(OK_DATE.findall(output) if name == "morvante" else output.splitlines())
        if name != "morvante":
            os.remove(out_path)
    alike = all(len(each) == args.lines and each == named[0] for each in named)
    print(f"exit status 0 for all three; morvante's stdout {os.path.getsize(morvante_out):,} "
          f"bytes; its OK lines, date's lines and Python's lines name the same "
          f"{args.lines:,} dates: {'yes' if alike else 'NO'}")
    if not alike:
        sys.exit("side by side: the three programs do not read the dates alike")

    counts = []
    for name, argv, env in programs:
        counted = perf_write_count(argv, dates, args.work, env)
        if counted is not None:
            counts.append(f"{name} {counted:,} ({counted / args.lines:.4f} per date)")
    if counts:
        print("write calls (perf stat -e syscalls:sys_enter_write): " + ", ".join(counts))

    print(f"time, {args.runs} runs each, alternating, to /dev/null all on one CPU "
          "(median [min..max] seconds):")
    for sink, sink_name in SINKS:
        results = {name: [] for name, _, _ in programs}
        with pinned(sink):
            for _ in range(args.runs):
                for name, argv, env in programs:
                    results[name].append(run_timed(argv, dates, sink, env))
        for name, runs in results.items():
            if any(code != 0 for _, code in runs):
                sys.exit(f"side by side: {name} failed")
        print(f"  {sink_name}:")
        for name, runs in results.items():
            median, low, high = median_table(runs)
            rate = f"; {args.lines / median:,.0f} dates/s" if name != "block copy" else ""
            print(f"    {name + ':':17}{median:7.3f} [{low:.3f}..{high:.3f}]{rate}")
    os.remove(morvante_out)
    os.remove(dates)


if __name__ == "__main__":
    main()
