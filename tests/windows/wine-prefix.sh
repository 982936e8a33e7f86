#!/bin/sh
# Makes the Wine prefix the Windows tests run tambriel.exe ($2) in ($1),
# once: the first start of Wine in a new prefix takes a while, which the
# tests should not each wait for.  Exits 77 (skipped) without Wine or the
# Windows build.
set -eu
prefix=$1
exe=$2
. "$(dirname "$0")/wine-common.sh"
need_exe_and_wine "$exe"
mkdir -p "$prefix"
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= wine cmd /c exit 0 </dev/null
echo "Wine prefix ready: $prefix"
