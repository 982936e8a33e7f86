#!/bin/sh
# Runs a Windows test program ($2, with the rest as its arguments) under
# Wine in the tests' prefix ($1).  Exits 77 (skipped) without Wine or the
# program, saying which.
set -eu
prefix=$1
exe=$2
shift 2
if [ ! -f "$exe" ]; then
  echo "$exe is not built: cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DBUILD_TESTING=ON && cmake --build build-windows"
  exit 77
fi
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed: $exe is not run (apt-get install wine64)"
  exit 77
fi
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= exec wine "$exe" "$@" </dev/null
