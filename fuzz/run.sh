#!/usr/bin/env bash
# Builds the fuzz targets with the preset "fuzz" and runs each for a bounded
# time from its seed corpus. The seeds are copied to a scratch corpus first,
# so the run never changes the work tree. Any finding (a broken promise, a
# sanitizer report, a time-out, too much memory) fails the run; the input
# that found it is kept in the build directory and printed.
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

if [[ -n "${MORVANTE_FUZZ_BUILD_DIR:-}" ]]; then
  build_dir="$MORVANTE_FUZZ_BUILD_DIR"
  cmake --preset fuzz -B "$build_dir"
  cmake --build "$build_dir" -j4 --target "${targets[@]}"
else
  build_dir="build/fuzz"
  cmake --preset fuzz
  cmake --build --preset fuzz
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="$build_dir/fuzz-findings"

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/$target/corpus"
  artifacts="$scratch/$target/artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: ${seconds} s"
  if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus"; then
    failed+=("$target")
  fi
  if compgen -G "$artifacts/*" >/dev/null; then
    mkdir -p "$findings/$target"
    for artifact in "$artifacts"/*; do
      cp "$artifact" "$findings/$target/"
      echo "-- $target finding $(basename "$artifact") (first byte: mode):"
      od -A d -c "$artifact" | head -n 40
    done
    [[ " ${failed[*]} " == *" $target "* ]] || failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs kept in $findings)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran ${seconds} s each, no finding"
