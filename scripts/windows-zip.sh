#!/usr/bin/env bash
# Builds tambriel.exe with MinGW-w64 and packs what a Windows operator
# needs into build-windows/tambriel-VERSION-windows.zip:
#   tambriel.exe          the tool, the C and C++ runtimes inside it
#   TAMBRIEL.DOC          the operator's manual, CR LF line ends
#   LICENSE.TXT           the licence, CR LF line ends
#   SAMPLE\BBS\...        the sample board, to try the tool on
# Usage: scripts/windows-zip.sh  (needs g++-mingw-w64-x86-64-posix and zip)
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests of its bottom layer are built too where GoogleTest's sources are
# (Debian's googletest package); the suite runs them under Wine.
cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTAMBRIEL_WERROR=ON >/dev/null
cmake --build build-windows -j"$(nproc)"
version=$(sed -n 's/^project(tambriel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=build-windows/zip
zip=build-windows/tambriel-$version-windows.zip
rm -rf "$stage" "$zip"
mkdir -p "$stage/SAMPLE"
cp build-windows/tambriel.exe "$stage/"
cp doc/TAMBRIEL.DOC "$stage/TAMBRIEL.DOC"
# Every line ends CR LF, whatever the file in the tree has.
sed -e 's/\r$//' -e 's/$/\r/' LICENSE >"$stage/LICENSE.TXT"
cp -r examples/sample-board/BBS "$stage/SAMPLE/BBS"
# The same bytes for the same tree: names sorted, times fixed.
find "$stage" -exec touch -d 2000-01-01T00:00:00Z {} +
(cd "$stage" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -X -q -@ "../$(basename "$zip")")
echo "$zip"
