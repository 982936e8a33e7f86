#!/bin/sh
# Makes the Wine prefix the Windows tests run tambriel.exe ($2) in ($1),
# once: the first start of Wine in a new prefix takes a while, which the
# tests should not each wait for.  Exits 77 (skipped) without Wine or the
# Windows build.
set -eu
prefix=$1
exe=$2
if [ ! -f "$exe" ]; then
  echo "$exe is not built: the Windows build is not tested (scripts/windows-zip.sh builds it)"
  exit 77
fi
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed: the Windows build is not tested (apt-get install wine64)"
  exit 77
fi
mkdir -p "$prefix"
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= wine cmd /c exit 0 </dev/null
echo "Wine prefix ready: $prefix"
