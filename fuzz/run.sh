#!/usr/bin/env bash
# Builds the fuzz targets with the preset "fuzz" and runs each for a bounded
# time from its corpus (fuzz/corpus/<target>, which holds what long runs
# found; fuzz/README.md tells how to grow it). The corpus is copied to a
# scratch directory first, so the run never changes the work tree.
#
# Each target prints one summary line. Any finding (a broken promise, a
# sanitizer report, a time-out, too much memory) fails the run; then that
# target's log, less its progress lines, and the input that found it are
# printed, and both are kept in the build directory.
#
# Usage: bash fuzz/run.sh [SECONDS]   (per target; 60 when not given)
# MORVANTE_FUZZ_BUILD_DIR builds elsewhere than the preset's build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bash fuzz/run.sh [SECONDS]" >&2
  exit 2
fi
targets=(fuzz_get_int fuzz_month fuzz_dialogue)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The build's output is shown only when it fails.
build() {
  if ! "$@" >>"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    echo "fuzzing: the build failed" >&2
    exit 1
  fi
}
if [[ -n "${MORVANTE_FUZZ_BUILD_DIR:-}" ]]; then
  build_dir="$MORVANTE_FUZZ_BUILD_DIR"
  build cmake --preset fuzz -B "$build_dir"
  build cmake --build "$build_dir" -j4 --target "${targets[@]}"
else
  build_dir="build/fuzz"
  build cmake --preset fuzz
  build cmake --build --preset fuzz
fi
findings="$build_dir/fuzz-findings"

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/$target/corpus"
  artifacts="$scratch/$target/artifacts"
  log="$scratch/$target/log"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  seeds=$(find "$corpus" -type f | wc -l)
  status=0
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?

  # The last progress line holds the coverage, the features and the corpus.
  progress=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$progress")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$progress")
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
  added=$(sed -nE 's/^stat::new_units_added: *([0-9]+)/\1/p' "$log")
  if ((status == 0)) && ! compgen -G "$artifacts/*" >/dev/null; then
    echo "$target: ${seconds} s, ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}," \
      "${seeds} inputs + ${added:-?} new, no finding"
    continue
  fi

  failed+=("$target")
  echo "$target: FINDING after ${runs:-?} runs (exit status $status); its log without the progress lines:"
  grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$log" | tail -n 150
  mkdir -p "$findings/$target"
  cp "$log" "$findings/$target/log"
  for artifact in "$artifacts"/*; do
    [[ -e "$artifact" ]] || continue
    cp "$artifact" "$findings/$target/"
    echo "-- $target finding $(basename "$artifact") (first byte: mode):"
    od -A d -c "$artifact" | head -n 40
  done
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (logs and inputs kept in $findings)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran ${seconds} s each, no finding"
