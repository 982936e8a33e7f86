#!/bin/sh
# Runs a Windows test program ($2, with the rest as its arguments) under
# Wine in the tests' prefix ($1).  Exits 77 (skipped) without Wine or the
# program, saying which.
set -eu
prefix=$1
exe=$2
shift 2
. "$(dirname "$0")/wine-common.sh"
need_exe_and_wine "$exe"
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= exec wine "$exe" "$@" </dev/null
