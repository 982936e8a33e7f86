#!/usr/bin/env bash
# Builds tambriel and runs every test; then the whole suite again under the
# address and undefined-behaviour sanitizers, and every fuzz target for a
# few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make libgtest-dev strace tmux

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIEL_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
# The terminal tests watch a real terminal's screen with timeouts: they run
# one at a time once the rest, the fault loops among them, are done.
ctest --test-dir build -j"$jobs" --output-on-failure -E '^Terminal'
ctest --test-dir build --output-on-failure -R '^Terminal'

# The fault loops (label "fault") run the tool thousands of times under
# strace; they have run on the plain build above and would take many times
# as long here, so the sanitizer run leaves them out; the terminal tests run
# one at a time after the rest, as above.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIEL_SANITIZE=ON \
  -DTAMBRIEL_TESTS=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure -LE fault -E '^Terminal'
ctest --test-dir build-asan --output-on-failure -LE fault -R '^Terminal'

# clang 14 lacks the built-in that std::source_location needs, so the fuzz
# build takes Debian 12's clang 16.
scripts/ensure-packages.sh clang-16 libclang-rt-16-dev
CXX=clang++-16 cmake -S . -B build-fuzz -DTAMBRIEL_FUZZ=ON -DTAMBRIEL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
scripts/run-fuzzers.sh 5
