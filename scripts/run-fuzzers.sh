#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 5) on a copy of its
# seed corpus, so the corpus in the repo stays small.  Needs the fuzz build:
#   CXX=clang++-16 cmake -S . -B build-fuzz -DTAMBRIEL_FUZZ=ON -DBUILD_TESTING=OFF
#   cmake --build build-fuzz
# Usage: run-fuzzers.sh [SECONDS] [TARGET...]
# FUZZ_BUILD=dir takes the targets from another build folder.
# A crash or a sanitizer report stops it with a non-zero exit; the input
# that caused it is left in fuzz/corpus-work/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD:-build-fuzz}
seconds=${1:-5}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

total=0
for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  if [ ! -x "$binary" ]; then
    echo "fuzz_$target: no $binary; build the fuzz targets first" >&2
    exit 1
  fi
  work=fuzz/corpus-work/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp fuzz/corpus/"$target"/* "$work"/
  log=fuzz/corpus-work/$target.log
  if ! "$binary" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix=fuzz/corpus-work/"$target"- "$work" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz_$target: FAILED (input and log in fuzz/corpus-work/)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  total=$((total + runs))
  echo "fuzz_$target: $runs executions in ${seconds}s, no crash"
done
echo "fuzzing: $total executions over ${#targets[@]} targets"
