#!/usr/bin/env bash
# Builds tambriel and shows what it does to a board: the sample board in
# examples/sample-board is copied to a scratch folder that stands for drive
# C:, listed with /L, compressed with /C and listed again.  Then the two
# listings are shown side by side, and the area references of the menus
# before and after.
#
# Usage: scripts/demo.sh [--keep]   (--keep leaves the scratch folder)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

keep=false
case "${1:-}" in
  --keep) keep=true ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--keep]" >&2; exit 2 ;;
esac

scripts/ensure-packages.sh cmake g++ make

# A build folder of its own, without the tests, so the demo needs no test
# framework and leaves the test build (build/) alone.
echo "Building tambriel in build-demo/ ..."
mkdir -p build-demo
log=build-demo/build.log
if ! { cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
       cmake --build build-demo -j"$(nproc)" --target tambriel; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; its output is above (and in $log)." >&2
  exit 1
fi
tool=$repo/build-demo/tambriel

scratch=$(mktemp -d)
if $keep; then
  trap 'echo; echo "The scratch copy is in $scratch"' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
drive=$scratch/C          # what DOSBox would mount as C:
mkdir -p "$drive/WORK" "$scratch/before"
cp -R examples/sample-board/BBS "$drive/"
cp -R "$drive/BBS/MENUS" "$scratch/before/MENUS"

# The board as a DOS program sees it: C:\BBS, menus in C:\BBS\MENUS\ (the
# MenuPath of its QUICKCFG.DAT), the operator working in C:\WORK.
export TAMBRIEL_DRIVE_C=$drive QUICK='C:\BBS'
cd "$drive/WORK"

run() {  # run SWITCH SCREEN-FILE: the tool's screen goes to the file
  local status=0
  "$tool" "$1" >"$2" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$2"
    echo "tambriel $1 ended with exit code $status" >&2
    exit "$status"
  fi
}

run /L "$scratch/list1.screen"
cp FILECFG.LST "$scratch/before.lst"
run /C "$scratch/compress.screen"
run /L "$scratch/list2.screen"
cp FILECFG.LST "$scratch/after.lst"

rule() { printf '\n== %s ==\n' "$1"; }

rule "tambriel /C  (QUICK=C:\\BBS, drive C: in $drive)"
cat "$scratch/compress.screen"

named() { grep -vc 'Area Not Defined' "$1" || true; }
last_named() { grep -v 'Area Not Defined' "$1" | tail -n 1 | awk '{print $2}'; }
rule "FILECFG.LST before and after: $(named "$scratch/before.lst") named areas, last one area $(last_named "$scratch/before.lst") before, area $(last_named "$scratch/after.lst") after"
awk -v rows=22 -v width=37 '
  function cut(s) { sub(/\r$/, "", s); return length(s) > width ? substr(s, 1, width - 1) "~" : s }
  FNR == NR { if (FNR <= rows) left[FNR] = cut($0); next }
  FNR <= rows { printf "%-" width "s | %s\n", left[FNR], cut($0) }
  END { printf "%-" width "s | %s\n", "... (200 lines)", "... (200 lines)" }
' "$scratch/before.lst" "$scratch/after.lst"

# Every menu record's EntryData text (length byte at offset 84, text from
# 85), one line per record: FILE, record number, the "/F=" reference.
references() {
  local file
  for file in "$1"/*.MNU; do
    od -An -v -tu1 -w167 "$file" | awk -v menu="$(basename "$file")" '
      NF == 167 {
        n = $85; if (n > 80) n = 80
        text = ""
        for (i = 0; i < n; i++) text = text sprintf("%c", $(86 + i))
        if (match(text, /\/[Ff]=[^ ]*/))
          printf "%s\t%d\t%s\n", menu, NR - 1, substr(text, RSTART, RLENGTH)
      }'
  done
}
rule "Menu references before -> after  (\"->\" marks the ones /C rewrote)"
paste <(references "$scratch/before/MENUS") <(references "$drive/BBS/MENUS") | awk -F'\t' '
  { item = sprintf("%-9s #%-2d %-7s %s %s", $1, $2, $3, ($3 == $6 ? "  " : "->"), $6)
    items[++count] = item }
  END {
    half = int((count + 1) / 2)
    for (i = 1; i <= half; i++) printf "%-38s | %s\n", items[i], (i + half <= count ? items[i + half] : "")
  }'

if [ -f MENUS.ERR ]; then
  rule "MENUS.ERR: the entry /C could not read (left as it was)"
  tr -d '\r' <MENUS.ERR | sed -n '/^Error On Menu:/,$p'
fi
