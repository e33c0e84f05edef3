#!/usr/bin/env python3
"""morvante beside what a user might pick instead for checking many dates,
run by bench/run.sh.

One input of plain valid dates ("dd month yyyy": decimals, a month name,
one blank apart; bench_input plain) that all three read: morvante,
`date -f FILE +'%-d %^B %Y'` and a Python loop over datetime.strptime with
"%d %B %Y" (strptime_loop.py). Each writes one line per date naming it (for
morvante, its OK line, among its prompts). It checks that the three name
the same dates, counts their write calls, records morvante's for its floor
(whole_program.py), and times the four alternately, with standard output to
/dev/null and to a pipe drained by cat. date and Python run in the C locale
and UTC, and Python without the PYTHON* variables of the calling shell, so
that it buffers its output as it does by default.
"""

import os
import re
import shutil
import subprocess
import sys

from processes import SINKS, arguments, median_table, perf_write_count, pinned, run_timed
from whole_program import capture

OK_DATE = re.compile(rb"    OK: of course, (\d+ [A-Z]+ \d+) ")


def tools(build, dates, blocks_path):
    """(name, argv, environment) of the four programs timed."""
    here = os.path.dirname(os.path.abspath(__file__))
    plain = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    plain.update(LC_ALL="C", TZ="UTC0")
    return [
        ("morvante", [os.path.join(build, "morvante")], None),
        ("its floor", [os.path.join(build, "bench", "write_floor"), blocks_path], None),
        ("date -f", [shutil.which("date"), "-f", dates, "+%-d %^B %Y"], plain),
        ("Python strptime", [sys.executable, os.path.join(here, "strptime_loop.py")], plain),
    ]


def dates_named(argv, env, dates, work, morvante):
    """The dates that one run names, one per line."""
    out_path = os.path.join(work, "side-by-side.out")
    with open(dates, "rb") as source, open(out_path, "wb") as out:
        status = subprocess.run(argv, stdin=source, stdout=out, env=env, check=False).returncode
    output = open(out_path, "rb").read()
    os.remove(out_path)
    if status != 0:
        sys.exit(f"side by side: {argv[0]} ended with status {status}")
    return OK_DATE.findall(output) if morvante else output.splitlines()


def main():
    parser = arguments(__doc__)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20000101)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    dates = os.path.join(args.work, "plain.txt")
    with open(dates, "wb") as out:
        subprocess.run([os.path.join(args.build, "bench", "bench_input"), "plain",
                        str(args.lines), str(args.seed)], stdout=out, check=True)
    print(f"\n== side by side: {args.lines:,} plain valid dates (plain), seed {args.seed}, "
          f"{os.path.getsize(dates):,} bytes, no empty line at the end")
    blocks_path = capture(args.build, args.work, "plain", dates)
    programs = tools(args.build, dates, blocks_path)

    named = [dates_named(argv, env, dates, args.work, name == "morvante")
             for name, argv, env in programs if name != "its floor"]
    alike = all(len(each) == args.lines and each == named[0] for each in named)
    print(f"morvante's OK lines, date's lines and Python's lines name the same {args.lines:,} "
          f"dates: {'yes' if alike else 'NO'}")
    if not alike:
        sys.exit("side by side: the three programs do not read the dates alike")

    counts = []
    for name, argv, env in programs:
        if name == "its floor":
            continue
        counted = perf_write_count(argv, dates, env)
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
            print(f"    {name + ':':17}{median:7.3f} [{low:.3f}..{high:.3f}]; "
                  f"{args.lines / median:,.0f} dates/s")
    os.remove(blocks_path)
    os.remove(dates)


if __name__ == "__main__":
    main()
