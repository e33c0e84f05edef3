#!/usr/bin/env python3
"""Start-up cost of morvante against `date -d`, run by bench/run.sh.

A script that checks one date per run pays the program's start-up each
time. This measures the CPU time (perf stat -e task-clock) of morvante
reading one date from a regular file, with standard output to /dev/null,
against `date -d 2000-03-01 > /dev/null`, 100 runs of each per round, the
two alternating, and prints each round and the median of the rounds'
ratios. perf runs a command before each run that puts the file's offset
back to its start, so every run reads the date (the same command runs
before each run of date too; its time is not counted). Everything runs on
one CPU, which made the batches' means steadier on the virtual machine
here: with the runs free to land on any CPU, one batch of date -d took
0.5 ms a run and the next nearly 1 ms.
"""

import os
import shutil
import statistics
import subprocess
import sys

from processes import arguments, on_one_cpu

TARGET = 0.9
REWIND = f"{sys.executable} -S -E -c 'import os; os.lseek(0, 0, os.SEEK_SET)'"


def perf_stat(perf, argv, stdin_path, runs):
    """(task-clock in ms, page faults) per run, the means of `runs` runs."""
    with open(stdin_path, "rb") as source:
        done = subprocess.run([perf, "stat", "-x,", "-r", str(runs), "-e", "task-clock,page-faults",
                               "--pre", REWIND, *argv],
                              stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=False)
    values = {}
    for line in done.stderr.decode(errors="replace").splitlines():
        fields = line.split(",")
        if len(fields) > 4 and fields[2] in ("task-clock", "page-faults"):
            # For task-clock the counter's running time, in ns, has more
            # digits than the value in ms.
            values[fields[2]] = int(fields[4]) / 1e6 if fields[2] == "task-clock" else float(fields[0])
    if done.returncode != 0 or len(values) != 2:
        sys.exit(f"perf stat of {argv[0]} failed:\n{done.stderr.decode(errors='replace')}")
    return values["task-clock"], values["page-faults"]


def main():
    parser = arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=100)
    args = parser.parse_args()
    perf = shutil.which("perf")
    print("\n== start-up: one date from a regular file, against date -d")
    if not perf:
        print("  skipped: no perf")
        return
    os.makedirs(args.work, exist_ok=True)
    one_date = os.path.join(args.work, "one-date.txt")
    with open(one_date, "wb") as out:
        out.write(b"29 february 2000\n")
    morvante = [os.path.join(args.build, "morvante")]
    date = [shutil.which("date"), "-d", "2000-03-01"]
    with open(one_date, "rb") as source:
        answer = subprocess.run(morvante, stdin=source, capture_output=True, check=False)
    if answer.returncode != 0 or b"OK: of course, 29 FEBRUARY 2000" not in answer.stdout:
        sys.exit("start-up: morvante did not answer the date")

    with on_one_cpu() as cpu:
        print(f"CPU time per run (perf stat -r {args.runs} -e task-clock,page-faults), "
              f"{args.rounds} rounds, alternating, all on CPU {cpu}:")
        ratios = []
        for n in range(1, args.rounds + 1):
            mine, mine_faults = perf_stat(perf, morvante, one_date, args.runs)
            theirs, their_faults = perf_stat(perf, date, one_date, args.runs)
            ratios.append(mine / theirs)
            print(f"  round {n}: morvante < one-date.txt {mine:.3f} ms "
                  f"({mine_faults:.0f} page faults), "
                  f"date -d 2000-03-01 {theirs:.3f} ms ({their_faults:.0f} page faults), "
                  f"ratio {ratios[-1]:.3f}")
    median = statistics.median(ratios)
    verdict = "within" if median <= TARGET else "NOT within"
    print(f"  median of the ratios: {median:.3f} ({verdict} {TARGET})")


if __name__ == "__main__":
    main()
