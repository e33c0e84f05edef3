#!/usr/bin/env python3
"""Whole-program benchmark of morvante, run by bench/run.sh.

For each input (a mixed file and a file of valid dates, one million lines
each by default, from bench_input), with standard input a regular file: it
checks that date -f gets the same dates (bench_input's plain form of the
same lines), counts morvante's read and write calls (the io_count library)
with standard output to a regular file and to /dev/null and checks them
against the bound, times morvante, block_copy of its output and date -f,
alternately, all on one CPU, with standard output to /dev/null, counts the
instructions of a run on the first lines under callgrind with the functions
that cost most, and takes the peak resident memory of the run.
"""

import math
import os
import re
import shutil
import subprocess
import sys

from processes import (OK_DATE, TRY_AGAIN, arguments, below_bound, date_environment, generate,
                       head_lines, io_counter, median_table, on_one_cpu, perf_write_count,
                       run_timed, time_v, tool)

# The ratio of the program's median time to date -f's, with what each bound
# is for.
TIME_TARGETS = ((0.25, "with output out before every wait"),
                (0.12, "at 800 instructions a date"))
INSTRUCTION_TARGET = 800
# Where standard output is not a terminal: at most one write call per this
# many bytes of output, plus one per read of standard input.
WRITE_BLOCK = 16 * 1024
TOP_FUNCTIONS = 15
DATE_FORMAT = "+%-d %^B %Y"


def same_dates(build, work, name, dates, plain, lines):
    """Runs morvante on `dates` and date -f on `plain`, checks that they name
    the same dates, prints what each did with them and returns morvante's
    output file, for block_copy."""
    morvante_out = os.path.join(work, f"{name}.morvante.out")
    date_out = os.path.join(work, f"{name}.date.out")
    date_err = os.path.join(work, f"{name}.date.err")
    with open(dates, "rb") as source, open(morvante_out, "wb") as out:
        status = subprocess.run([os.path.join(build, "morvante")], stdin=source, stdout=out,
                                check=False).returncode
    with open(date_out, "wb") as out, open(date_err, "wb") as err:
        date_status = subprocess.run([shutil.which("date"), "-f", plain, DATE_FORMAT],
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                     env=date_environment(), check=False).returncode
    output = open(morvante_out, "rb").read()
    answered = OK_DATE.findall(output)
    refused = output.count(TRY_AGAIN)
    theirs = open(date_out, "rb").read().splitlines()
    their_refusals = sum(1 for line in open(date_err, "rb") if b"invalid date" in line)
    os.remove(date_out)
    os.remove(date_err)
    print(f"exit status {status}; stdout {len(output):,} bytes")
    if status != 0 or len(answered) + refused != lines:
        sys.exit(f"{name}: morvante did not answer every line")
    # Every date this program takes, date -f takes too, in the same order;
    # date -f also takes a month name cut short and a year before 1700.
    position = 0
    for line in theirs:
        if position < len(answered) and line == answered[position]:
            position += 1
    alike = (position == len(answered) and len(theirs) + their_refusals == lines
             and date_status == (1 if their_refusals else 0))
    more = len(theirs) - len(answered)
    print(f"the same dates: morvante answers {len(answered):,} and refuses {refused:,}; "
          f"date -f answers the same {len(answered):,} in the same order"
          + (f" and {more:,} more that this program refuses (a month name cut short, a year "
             "before 1700)" if more else "")
          + f", and refuses {their_refusals:,}: {'yes' if alike else 'NO'}")
    if not alike:
        sys.exit(f"{name}: date -f does not read the same dates")
    return morvante_out


def write_calls(build, work, name, dates, plain, output_bytes):
    """Counts morvante's calls with standard output to a regular file and to
    /dev/null, and checks the writes against the bound; then date -f's."""
    input_bytes = os.path.getsize(dates)
    print(f"write calls on standard output (the io_count library); allowed: one per "
          f"{WRITE_BLOCK // 1024} KiB of output plus one per read(2) of standard input:")
    out_path = os.path.join(work, f"{name}.counted.out")
    for sink_name, sink in (("to a regular file", out_path), ("to /dev/null", os.devnull)):
        counter = io_counter(build, work, name)
        with open(dates, "rb") as source, open(sink, "wb") as out:
            status = subprocess.run([os.path.join(build, "morvante")], stdin=source, stdout=out,
                                    env=counter.env, check=False).returncode
        stdin, stdout, _ = counter.counts()
        if status != 0:
            sys.exit(f"{name}: morvante failed under io_count")
        allowed_writes = math.ceil(output_bytes / WRITE_BLOCK)
        allowed = allowed_writes + stdin["reads"]
        whole = stdout["write_bytes"] == output_bytes and stdin["read_bytes"] == input_bytes
        verdict = "within" if stdout["writes"] <= allowed else "NOT within"
        print(f"  {sink_name}: {stdout['writes']:,} writes "
              f"({stdout['writes'] / allowed_writes:,.1f} per {WRITE_BLOCK // 1024} KiB), "
              f"{stdin['reads']:,} reads; allowed {allowed_writes:,} + {stdin['reads']:,} = "
              f"{allowed:,}: {verdict}")
        print(f"    the counted calls moved all {output_bytes:,} bytes out and all "
              f"{input_bytes:,} in: "
              + ("yes" if whole else f"NO ({stdout['write_bytes']:,} out, "
                 f"{stdin['read_bytes']:,} in: calls made some other way are missing, so "
                 "these counts are no measure)"))
    os.remove(out_path)
    # Each line date -f refuses costs it calls of its own: the error in three
    # writes on standard error, after a flush of standard output.
    counted = perf_write_count([shutil.which("date"), "-f", plain, DATE_FORMAT], plain, work,
                               date_environment())
    if counted is not None:
        print(f"  date -f on the same dates, for comparison (perf stat -e "
              f"syscalls:sys_enter_write, standard output and error to /dev/null): "
              f"{counted:,} writes")


def timed(args, name, dates, plain, morvante_out):
    """morvante, block_copy of its output and date -f, alternately, all on
    one CPU, standard output to /dev/null; returns morvante's median."""
    programs = [
        ("morvante", [os.path.join(args.build, "morvante")], dates, None),
        ("block copy", [tool(args.build, "block_copy"), morvante_out], dates, None),
        ("date -f", [shutil.which("date"), "-f", plain, DATE_FORMAT], plain, date_environment()),
    ]
    results = {who: [] for who, _, _, _ in programs}
    with on_one_cpu() as cpu:
        for _ in range(args.runs):
            for who, argv, stdin, env in programs:
                results[who].append(run_timed(argv, stdin, "null", env))
    expected = {"morvante": {0}, "block copy": {0}, "date -f": {0, 1}}
    for who, runs in results.items():
        if any(code not in expected[who] for _, code in runs):
            sys.exit(f"{name}: {who} failed")
    print(f"time, {args.runs} runs each, alternating, all on CPU {cpu}, standard input a "
          "regular file, stdout to /dev/null (median [min..max] seconds):")
    medians = {}
    for who, runs in results.items():
        median, low, high = median_table(runs)
        medians[who] = median
        rate = f"; {args.lines / median:,.0f} dates/s" if who != "block copy" else ""
        print(f"  {who + ':':12}{median:7.3f} [{low:.3f}..{high:.3f}]{rate}")
    ratio = medians["morvante"] / medians["date -f"]
    verdicts = "; ".join(f"at most {bound} {purpose}: {'met' if ratio <= bound else 'NOT met'}"
                         for bound, purpose in TIME_TARGETS)
    print(f"  morvante / date -f: {ratio:.3f} (targets: {verdicts})")
    print(f"  morvante / block copy of the same output: "
          f"{medians['morvante'] / medians['block copy']:.2f}")


def function_name(text):
    """A callgrind_annotate entry made short: no source file, the object's
    file name only, the standard library's long names in their short form."""
    text = re.sub(r"^[^\s:]+:(?!:)", "", text)
    text = re.sub(r" \[(?:[^\]]*/)?([^\]/]+)\]$", r" (\1)", text)
    text = text.replace("std::basic_string_view<char, std::char_traits<char> >", "std::string_view")
    return re.sub(r"std::span<([^,<>]+), 18446744073709551615ul>", r"std::span<\1>", text)


def top_functions(profile, inclusive, dates):
    """The lines of the costliest functions by inclusive or self cost. The
    build has debug information, so callgrind_annotate lists a function once
    for each source file whose code was inlined into it, and names the
    object only with the function's own file: by self cost the parts add up,
    and by inclusive cost the entry of the function's own file holds it
    whole."""
    done = subprocess.run(["callgrind_annotate", f"--inclusive={'yes' if inclusive else 'no'}",
                           "--threshold=100", "--auto=no", profile], capture_output=True,
                          text=True, check=False)
    functions = {}
    for line in done.stdout.splitlines():
        match = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(.+?)\s*$", line)
        if not match or "PROGRAM TOTALS" in match.group(3):
            continue
        entry = re.match(r"(.*?)( \[[^\]]*/[^\]]*\])?$", match.group(3))
        name = function_name(entry.group(1))
        cost, share = int(match.group(1).replace(",", "")), float(match.group(2))
        known = functions.setdefault(name, {"cost": 0, "share": 0.0, "object": ""})
        if entry.group(2):
            known["object"] = function_name(entry.group(2)).strip()
        if inclusive:
            known["cost"], known["share"] = max((known["cost"], known["share"]), (cost, share))
        else:
            known["cost"] += cost
            known["share"] += share
    ranked = sorted(functions.items(), key=lambda item: item[1]["cost"], reverse=True)
    # Above main by inclusive cost stand only the loader and the C library's
    # start, which hold main and nothing else of note.
    if inclusive:
        ranked = ranked[next((i for i, (name, _) in enumerate(ranked) if name == "main"), 0):]
    return [f"    {known['cost'] / dates:9,.1f} {known['share']:6.2f}%  {name}"
            + (f" {known['object']}" if known["object"] else "")
            for name, known in ranked[:TOP_FUNCTIONS]]


def instructions(args, name, dates):
    """The program's instructions per date under callgrind, on the first
    lines of `dates`, with the costliest functions. The profile is kept, to
    be read further with callgrind_annotate."""
    print(f"instructions (valgrind --tool=callgrind, the first {args.callgrind_lines:,} lines, "
          "standard input a regular file, stdout to /dev/null):")
    if not (shutil.which("valgrind") and shutil.which("callgrind_annotate")):
        print("  skipped: no valgrind")
        return
    sample = os.path.join(args.work, f"{name}.callgrind.txt")
    profile = os.path.join(args.work, f"{name}.callgrind.out")
    head_lines(dates, args.callgrind_lines, sample)
    with open(sample, "rb") as source:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                               os.path.join(args.build, "morvante")],
                              stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=False)
    os.remove(sample)
    totals = re.search(r"^totals:\s*(\d+)", open(profile, encoding="utf-8").read(), re.M)
    if done.returncode != 0 or not totals:
        sys.exit(f"{name}: callgrind failed:\n{done.stderr.decode(errors='replace')}")
    total = int(totals.group(1))
    per_date = total / args.callgrind_lines
    verdict = "met" if per_date <= INSTRUCTION_TARGET else "NOT met"
    print(f"  {total:,} instructions (Ir) for the whole run: {per_date:,.1f} per date "
          f"(target: at most {INSTRUCTION_TARGET}: {verdict})")
    for inclusive in (True, False):
        print(f"  the top functions by {'inclusive' if inclusive else 'self'} cost "
              "(Ir per date, share of the run):")
        print("\n".join(top_functions(profile, inclusive, args.callgrind_lines)))
    print(f"  the profile stays in {profile}, for callgrind_annotate")


def whole_program(args, name, mode):
    dates = os.path.join(args.work, f"{name}.txt")
    plain = os.path.join(args.work, f"{name}.plain.txt")
    generate(args.build, mode, args.lines, args.seed, dates)
    generate(args.build, f"{mode}-plain", args.lines, args.seed, plain)
    print(f"\n== {name}: {args.lines:,} lines ({mode}), seed {args.seed}, "
          f"{os.path.getsize(dates):,} bytes, ending with an empty line; for date -f the same "
          f"lines with every valid date in plain form ({mode}-plain), "
          f"{os.path.getsize(plain):,} bytes")

    morvante_out = same_dates(args.build, args.work, name, dates, plain, args.lines)
    write_calls(args.build, args.work, name, dates, plain, os.path.getsize(morvante_out))
    timed(args, name, dates, plain, morvante_out)
    instructions(args, name, dates)
    with open(dates, "rb") as source:
        rss, _ = time_v([os.path.join(args.build, "morvante")], source, subprocess.DEVNULL)
    print(f"peak resident memory (/usr/bin/time -v, stdout to /dev/null): "
          f"{below_bound(rss * 1024)}")
    for path in (dates, plain, morvante_out):
        os.remove(path)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20000101)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--callgrind-lines", type=int, default=100_000)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    whole_program(args, "mixed", "dates")
    whole_program(args, "valid", "valid")


if __name__ == "__main__":
    main()
