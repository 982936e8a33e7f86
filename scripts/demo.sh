#!/usr/bin/env bash
# Builds tambriel and runs it on a small board laid out in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake g++ make

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tambriel

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/BBS/MENUS" "$scratch/WORK"
python3 - "$scratch/BBS" <<'PY'
import sys
board = sys.argv[1]
cfg = bytearray(2084)
menu = b"C:\\BBS\\MENUS\\"
cfg[554] = len(menu); cfg[555:555 + len(menu)] = menu
open(board + "/QUICKCFG.DAT", "wb").write(cfg)
names = {1: "Uploads", 4: "Games", 9: "Utilities", 12: "Graphics"}
recs = bytearray()
for area in range(1, 201):
    n = names.get(area, "").encode()
    r = bytearray(234); r[0] = len(n); r[1:1 + len(n)] = n
    recs += r
open(board + "/FILECFG.DAT", "wb").write(recs)
PY
cd "$scratch/WORK"
export TAMBRIEL_DRIVE_C="$scratch" QUICK='C:\BBS'
"$OLDPWD/build/tambriel" /L
head -15 FILECFG.LST
