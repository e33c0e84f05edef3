#!/usr/bin/env python3
"""Write calls of morvante fed one line at a time, run by bench/run.sh.

A driver writes one line to the program, waits for its answer up to the
next prompt, then writes the next line, as a script or a person at the
other end does; after the last date it writes the empty line that ends the
dialogue and reads to the end. It does so on a pipe (standard input and
output both pipes) with the first lines of the mixed input, and at a
terminal (a pseudo-terminal, without echo, as standard input, output and
error) with the first valid dates. The io_count library counts the write
calls on standard output; those of an empty run (only the empty line),
which are the banners, the first prompt and the closing, are taken off
before dividing by the number of lines.
"""

import errno
import os
import select
import sys
import termios

from processes import PROMPT, arguments, generate, io_counter, spawn

EXIT = b"*** EXIT FROM MORVANTE ***"
# Longer than any answer can take; a program that holds its answer back
# until more input comes would keep the driver waiting for ever.
PATIENCE = 10.0


class held_back(Exception):
    pass


def drive(to_program, from_program, lines):
    """Feeds `lines` one at a time, each once the answer to the one before
    has come up to the next prompt; returns all the output."""
    output = bytearray()

    def read_until(prompted):
        start = len(output)
        while True:
            if prompted and len(output) > start and output.endswith(PROMPT):
                return
            ready, _, _ = select.select([from_program], [], [], PATIENCE)
            if not ready:
                raise held_back(bytes(output[-200:]))
            try:
                chunk = os.read(from_program, 1 << 16)
            except OSError as error:  # a terminal whose other side has closed
                if error.errno != errno.EIO:
                    raise
                chunk = b""
            if not chunk:
                if prompted:
                    raise held_back(bytes(output[-200:]))
                return
            output.extend(chunk)

    read_until(prompted=True)
    for n, line in enumerate(lines):
        os.write(to_program, line)
        read_until(prompted=n + 1 < len(lines))
    return bytes(output)


def on_pipe(build, work, lines):
    """Runs morvante with both standard input and output pipes; returns the
    counts and the output."""
    counter = io_counter(build, work, "pipe")
    to_read, to_program = os.pipe()
    from_program, to_write = os.pipe()
    pid = spawn([os.path.join(build, "morvante")], to_read, to_write, env=counter.env)
    os.close(to_read)
    os.close(to_write)
    try:
        output = drive(to_program, from_program, lines)
    finally:
        os.close(to_program)
        _, status = os.waitpid(pid, 0)
        os.close(from_program)
    return os.waitstatus_to_exitcode(status), counter.counts(), output


def at_terminal(build, work, lines):
    """Runs morvante with a pseudo-terminal as its standard input, output
    and error; returns the counts and the output."""
    counter = io_counter(build, work, "terminal")
    master, slave = os.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    pid = spawn([os.path.join(build, "morvante")], slave, slave, slave, env=counter.env)
    os.close(slave)
    try:
        output = drive(master, master, lines)
    finally:
        os.close(master)
        _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), counter.counts(), output


def per_line(run, build, work, name, lines, unit, target, met):
    """Runs `lines` and an empty run through `run` and prints the writes per
    line beyond the empty run's."""
    results = []
    for fed in (lines, [b"\n"]):
        try:
            status, (stdin, stdout, _), output = run(build, work, fed)
        except held_back as tail:
            sys.exit(f"{name}: no answer within {PATIENCE:.0f} s; the output ends {tail}")
        if status != 0 or EXIT not in output:
            sys.exit(f"{name}: morvante ended with status {status}")
        results.append((stdin, stdout))
    (stdin, stdout), (_, empty) = results
    count = len(lines) - 1
    each = (stdout["writes"] - empty["writes"]) / count
    verdict = "met" if met(each) else "NOT met"
    print(f"  {count:,} {unit}s: {stdout['writes']:,} writes, {stdin['reads']:,} reads of "
          f"standard input; the empty run: {empty['writes']:,} writes; "
          f"{each:.3f} writes per {unit} (target: {target}: {verdict})")


def main():
    parser = arguments(__doc__)
    parser.add_argument("--pipe-lines", type=int, default=10_000)
    parser.add_argument("--terminal-lines", type=int, default=10_000)
    parser.add_argument("--seed", type=int, default=20000101)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    print("\n== write calls on standard output a line at a time (the io_count library), "
          "the calls of an empty run taken off")
    inputs = {}
    for name, mode, count in (("pipe", "dates", args.pipe_lines),
                              ("terminal", "valid", args.terminal_lines)):
        path = os.path.join(args.work, f"line-by-line-{name}.txt")
        generate(args.build, mode, count, args.seed, path)
        inputs[name] = open(path, "rb").read().splitlines(keepends=True)
        os.remove(path)
    print(f"on a pipe (standard input and output both pipes; the first {args.pipe_lines:,} "
          f"lines of the mixed input, each written once the answer to the one before has "
          "come up to the next prompt):")
    per_line(on_pipe, args.build, args.work, "pipe", inputs["pipe"], "line", "1",
             lambda each: each <= 1)
    print(f"at a terminal (a pseudo-terminal as standard input, output and error; the first "
          f"{args.terminal_lines:,} valid dates, a line at a time):")
    per_line(at_terminal, args.build, args.work, "terminal", inputs["terminal"], "date",
             "11, each piece out as it is made", lambda each: each == 11)


if __name__ == "__main__":
    main()
