#!/usr/bin/env bash
# Builds morvante and the benchmarks in Release, then runs them all and prints
# the figures: start-up against date -d, the whole program against its floor
# (time, write calls, where the time goes, peak memory), peak memory at a
# prompt and on 1 GiB inputs, the side-by-side with date -f and Python's
# strptime, and the microbenchmarks of the field reads. Not run by CI: it
# takes several minutes and wants a quiet machine.
#
#   bench/run.sh [extra arguments for whole_program.py, e.g. --runs 9]
#
# BENCH_BUILD chooses the build folder (default build/bench in the source
# tree), BENCH_WORK the folder for the inputs and captures (default
# BENCH_BUILD/work; it needs about 300 MB, and 1 GiB more for the check from
# regular files, which is skipped when the disk has less than 3 GiB free).
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$source_dir/build/bench}"
work="${BENCH_WORK:-$build/work}"

for tool in cmake python3 /usr/bin/time date; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (Debian: cmake, python3, time, coreutils)" >&2; exit 1; }
done
for tool in strace perf; do
  command -v "$tool" >/dev/null || echo "run.sh: no $tool; its count is left out (Debian: strace, linux-perf)" >&2
done

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANTE_WERROR=ON \
  -DMORVANTE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvante bench_input write_floor write_capture \
  reader_benchmark >/dev/null

echo "== machine: $(nproc) cores, $(uname -r), $(g++ --version | head -1); load average $(cut -d" " -f1-3 /proc/loadavg)"
python3 "$source_dir/bench/start_up.py" --build "$build" --work "$work"
python3 "$source_dir/bench/whole_program.py" --build "$build" --work "$work" "$@"
python3 "$source_dir/bench/peak_memory.py" --build "$build" --work "$work"
python3 "$source_dir/bench/side_by_side.py" --build "$build" --work "$work"

echo
echo "== microbenchmarks (Google Benchmark), one field read per iteration"
"$build/bench/reader_benchmark" --benchmark_min_time=0.2
