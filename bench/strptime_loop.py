"""The side-by-side's Python competitor: what a user might write to check
many dates, one per line in "dd month yyyy", with datetime.strptime; it
writes each date back as this program echoes it ("8 JULY 1824"), one line
per date, through Python's buffered standard output. A line that is no date
ends it with Python's own error.

    python3 strptime_loop.py < DATES
"""

import sys
from datetime import datetime


def main():
    write = sys.stdout.write
    for line in sys.stdin:
        day = datetime.strptime(line.rstrip("\n"), "%d %B %Y")
        write(f"{day.day} {day.strftime('%B').upper()} {day.year}\n")


if __name__ == "__main__":
    main()
