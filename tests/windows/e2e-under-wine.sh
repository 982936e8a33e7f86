#!/bin/sh
# Runs the end-to-end suite ($1, the e2e_tests program) against the Windows
# build ($2) under Wine in the tests' prefix ($3), but for the tests
# linux-only-tests.txt leaves out; $4 and $5, when given, are this shard's
# number and the number of shards.  Exits 77 (skipped) without Wine or the
# Windows build, saying which.
set -eu
suite=$1
exe=$2
prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/wine-common.sh"
need_exe_and_wine "$exe"
left_out=$(grep -v -e '^#' -e '^$' "$here/linux-only-tests.txt" | paste -sd: -)
if [ $# -ge 5 ]; then
  GTEST_SHARD_INDEX=$4
  GTEST_TOTAL_SHARDS=$5
  export GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS
fi
TAMBRIEL_TEST_RUNNER=$here/tambriel-under-wine
TAMBRIEL_RUNNER_EXE=$exe
TAMBRIEL_RUNNER_PREFIX=$prefix
export TAMBRIEL_TEST_RUNNER TAMBRIEL_RUNNER_EXE TAMBRIEL_RUNNER_PREFIX
exec "$suite" --gtest_filter="-$left_out"
