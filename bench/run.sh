#!/usr/bin/env bash
# Builds morvante and the benchmarks as the Debian package is built, with the
# flags of debian/rules (dpkg-buildflags with every hardening flag, at -O3),
# then runs them all and prints the figures, each with its target: start-up
# against date -d; on a million mixed and a million valid dates, the time
# against date -f (beside the same output written in large blocks), the
# write calls to a regular file and to /dev/null, the instructions a date and
# the costliest functions, and the peak memory; the write calls a line at a
# time on a pipe and at a terminal; peak memory at a prompt and on 1 GiB
# inputs; the side-by-side with date -f and Python's strptime; and the
# microbenchmarks of the field reads. Not run by CI: it takes several
# minutes and wants a quiet machine.
#
#   bench/run.sh [extra arguments for whole_program.py, e.g. --runs 9]
#
# BENCH_BUILD chooses the build folder (default build/bench in the source
# tree), BENCH_WORK the folder for the inputs and outputs (default
# BENCH_BUILD/work; it needs about 300 MB, and 1 GiB more for the check from
# regular files, which is skipped when the disk has less than 3 GiB free).
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$source_dir/build/bench}"
work="${BENCH_WORK:-$build/work}"

for tool in cmake make dpkg-buildflags python3 /usr/bin/time date; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (Debian: cmake, make, dpkg-dev, python3, time, coreutils)" >&2; exit 1; }
done
for tool in perf valgrind; do
  command -v "$tool" >/dev/null || echo "run.sh: no $tool; what it measures is left out (Debian: linux-perf, valgrind)" >&2
done

# The flags that debian/rules gives the package's build: dpkg-buildflags run
# with the variables that debian/rules sets, from the top of the clone, as
# dpkg-buildpackage runs it. As debhelper does for CMake, the preprocessor's
# flags go with the compiler's, and the build type is None, which adds none.
flags="$(cd "$source_dir" && printf 'bench-build-flags:\n\t@dpkg-buildflags --export=sh\n' |
  make -s -f debian/rules -f - bench-build-flags)"
eval "$flags"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" \
  -DMORVANTE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target morvante bench_input block_copy io_count \
  reader_benchmark >/dev/null

echo "== machine: $(nproc) cores, $(uname -r), $(g++ --version | head -1); load average $(cut -d" " -f1-3 /proc/loadavg)"
echo "== build: the Debian package's (debian/rules), link-time optimised, C++ runtime linked in"
echo "  CXXFLAGS=$CXXFLAGS $CPPFLAGS"
echo "  LDFLAGS=$LDFLAGS"
python3 "$source_dir/bench/start_up.py" --build "$build" --work "$work"
python3 "$source_dir/bench/whole_program.py" --build "$build" --work "$work" "$@"
python3 "$source_dir/bench/line_by_line.py" --build "$build" --work "$work"
python3 "$source_dir/bench/peak_memory.py" --build "$build" --work "$work"
python3 "$source_dir/bench/side_by_side.py" --build "$build" --work "$work"

echo
echo "== microbenchmarks (Google Benchmark), one field read per iteration"
"$build/bench/reader_benchmark" --benchmark_min_time=0.2
