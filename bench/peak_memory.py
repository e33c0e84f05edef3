#!/usr/bin/env python3
"""Peak resident memory of morvante, run by bench/run.sh.

The peak (VmHWM in /proc/PID/status) is read while the program waits for
input: at the first prompt; after a bad date and then a 1 GiB line with no
line end, which it throws away as it comes; and after 1 GiB of blanks and
tabs before the day of a date, at the next prompt. The two large inputs are
streamed from bench_input through a pipe, so nothing of that size lands on
disk. The same two inputs are then read from a regular file, where the
program cannot be caught waiting, so the peak is the kernel's for the whole
run (/usr/bin/time -v). Every run must end with status 0 and the expected
answer, and every peak must stay below the bound.
"""

import os
import shutil
import subprocess
import sys
import time

from processes import arguments, time_v

PROMPT = b"Enter date in format dd month yyyy (C/R terminates): "
TRY_AGAIN = b"    try again ...\n"
EXIT = b"         *** EXIT FROM MORVANTE ***\n\n\n"
GIB = 1 << 30
MIB = 1 << 20
BOUND = 2 * MIB

CASES = [
    ("a bad date, then a line of that many letters with no line end", "long-line",
     b"    **** error: day must be in the range 1..31\n" + TRY_AGAIN),
    ("that many blanks and tabs before a date", "blanks",
     b"    OK: of course, 1 JANUARY 2000 is today!!\n"),
]


def proc_field(pid, name, field):
    """The number after `field` in /proc/PID/`name`."""
    with open(f"/proc/{pid}/{name}", encoding="ascii") as text:
        for line in text:
            if line.startswith(field):
                return int(line.split()[1])
    raise LookupError(f"no {field} in /proc/{pid}/{name}")


def sleeping(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as text:
        return text.read().rsplit(")", 1)[1].split()[0] == "S"


def wait_for_read(pid, output_path, read_bytes=None, prompt=False):
    """Waits until the program sleeps, so in a read of its standard input,
    having read `read_bytes` in all (rchar, when given) and, when asked, with
    a prompt last on its output. Returns rchar."""
    while True:
        done = sleeping(pid) and (read_bytes is None or proc_field(pid, "io", "rchar:") == read_bytes)
        if done and prompt:
            with open(output_path, "rb") as out:
                out.seek(max(0, os.path.getsize(output_path) - len(PROMPT)))
                done = out.read() == PROMPT
        if done:
            return proc_field(pid, "io", "rchar:")
        time.sleep(0.01)


def kib(size_bytes):
    verdict = "below" if size_bytes < BOUND else "NOT below"
    return f"{size_bytes // 1024:,} KiB ({verdict} {BOUND // MIB} MiB)"


def from_pipe(args, mode, expected):
    """Streams bench_input's `mode` input into morvante and reads its peak
    at the first prompt and once all of it is read, holding back the empty
    line that would end the dialogue. Returns (first peak, peak, right)."""
    morvante = os.path.join(args.build, "morvante")
    generate = [os.path.join(args.build, "bench", "bench_input"), mode, str(args.memory_bytes)]
    out_path = os.path.join(args.work, f"memory-{mode}.out")
    read_end, write_end = os.pipe()
    with open(out_path, "wb") as out:
        program = subprocess.Popen([morvante], stdin=read_end, stdout=out)
    os.close(read_end)
    start_rchar = wait_for_read(program.pid, out_path, prompt=True)
    first = proc_field(program.pid, "status", "VmHWM:") * 1024
    generator = subprocess.Popen(generate, stdout=subprocess.PIPE)
    # The last byte is held back until the input has ended: when it is the
    # line end of a final empty line, which would end the dialogue, it goes
    # only after the peak is read.
    sent, held, last_sent = 0, b"", b""
    while chunk := generator.stdout.read(1 << 20):
        chunk = held + chunk
        held = chunk[-1:]
        if len(chunk) > 1:
            os.write(write_end, chunk[:-1])
            sent += len(chunk) - 1
            last_sent = chunk[-2:-1]
    generator.wait()
    if not (held == b"\n" and last_sent == b"\n"):
        os.write(write_end, held)
        sent += len(held)
        held = b""
    wait_for_read(program.pid, out_path, start_rchar + sent, prompt=bool(held))
    peak = proc_field(program.pid, "status", "VmHWM:") * 1024
    os.write(write_end, held)
    os.close(write_end)
    status = program.wait()
    output = open(out_path, "rb").read()
    os.remove(out_path)
    return first, peak, status == 0 and expected in output and output.endswith(EXIT)


def from_regular_file(args, mode, expected):
    """Runs morvante under /usr/bin/time -v with bench_input's `mode` input
    in a regular file. Returns (peak, right)."""
    morvante = os.path.join(args.build, "morvante")
    generate = [os.path.join(args.build, "bench", "bench_input"), mode, str(args.memory_bytes)]
    big = os.path.join(args.work, f"memory-{mode}.input")
    out_path = os.path.join(args.work, f"memory-{mode}.out")
    with open(big, "wb") as file:
        subprocess.run(generate, stdout=file, check=True)
    with open(big, "rb") as source, open(out_path, "wb") as out:
        rss, status = time_v([morvante], source, out)
    os.remove(big)
    output = open(out_path, "rb").read()
    os.remove(out_path)
    return rss * 1024, status == 0 and expected in output and output.endswith(EXIT)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--memory-bytes", type=int, default=GIB)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    print(f"\n== peak resident memory (VmHWM), inputs of {args.memory_bytes:,} bytes "
          f"from bench_input")
    good = True
    for n, (name, mode, expected) in enumerate(CASES):
        start = time.perf_counter()
        first, peak, right = from_pipe(args, mode, expected)
        elapsed = time.perf_counter() - start
        if n == 0:
            print(f"  waiting at the first prompt: {kib(first)}")
        print(f"  {name}, from a pipe, read while it waits for more: {kib(peak)}; "
              f"exit status 0 and output as expected: {'yes' if right else 'NO'}; {elapsed:.2f} s")
        good = good and right and first < BOUND and peak < BOUND
    free = shutil.disk_usage(args.work).free
    if free > 3 * args.memory_bytes:
        for name, mode, expected in CASES:
            peak, right = from_regular_file(args, mode, expected)
            print(f"  {name}, from a regular file, whole run (/usr/bin/time -v): {kib(peak)}; "
                  f"exit status 0 and output as expected: {'yes' if right else 'NO'}")
            good = good and right and peak < BOUND
    else:
        print(f"  regular files skipped: {free:,} bytes free in {args.work}")
    if not good:
        sys.exit("peak memory check failed")


if __name__ == "__main__":
    main()
