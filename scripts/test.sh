#!/usr/bin/env bash
# Builds tambriel and runs every test: the Windows build and its zip, the
# suite on the plain build (with the Windows build beside it under Wine) and on
# a Release build, the whole suite again under the address and
# undefined-behaviour sanitizers, every fuzz target for a few seconds, and
# the Debian package, built from a copy of the tree, checked for its
# hardening and by lintian.  Every build treats compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the stages below need, checked (installed, when run as root)
# before the first one starts.  clang 14 lacks the built-in that
# std::source_location needs, so the fuzz build takes Debian 12's clang 16.
scripts/ensure-packages.sh \
  cmake g++ make libgtest-dev googletest strace tmux dosbox e2fsprogs util-linux \
  clang-16 libclang-rt-16-dev \
  g++-mingw-w64-x86-64-posix wine wine64 zip unzip \
  build-essential debhelper dpkg-dev fakeroot lintian binutils

jobs=$(nproc)
# The Windows build first, so that the suite below runs it under Wine beside
# the Linux build; then what its zip holds.
zip=$(scripts/windows-zip.sh | tail -n 1)
[ -f build-windows/tests/platform_tests.exe ] || { echo "no build-windows/tests/platform_tests.exe" >&2; exit 1; }
# Here the Windows tests must run: without Wine or the .exe they fail
# instead of being skipped.
export TAMBRIEL_REQUIRE_WINE=1
listing=$(unzip -Z1 "$zip")
for file in tambriel.exe TAMBRIEL.DOC LICENSE.TXT SAMPLE/BBS/FILECFG.DAT SAMPLE/BBS/MENUS/MAIN.MNU; do
  grep -qx "$file" <<<"$listing" || { echo "$zip: no $file" >&2; exit 1; }
done
if x86_64-w64-mingw32-objdump -p build-windows/tambriel.exe | grep -i 'DLL Name' |
    grep -Eiv 'KERNEL32|msvcrt|ADVAPI32|USER32|api-ms-win'; then
  echo "build-windows/tambriel.exe needs the DLLs above beside it" >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DTAMBRIEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
# The terminal tests watch a real terminal's screen with timeouts: they run
# one at a time once the rest, the fault loops among them, are done.
ctest --test-dir build -j"$jobs" --output-on-failure -E '^Terminal|WindowsConsole'
ctest --test-dir build --output-on-failure -R '^Terminal|WindowsConsole'
# The Windows build has been tested; the builds below leave it out (label
# windows), and the package's own test run has none beside it.
unset TAMBRIEL_REQUIRE_WINE

# The build a plain "cmake -S . -B build" gives, at -O3, where the compiler
# warns of things it does not see at -O2.  The fault loops and the terminal
# tests have run above.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DTAMBRIEL_WERROR=ON >/dev/null
cmake --build build-release -j"$jobs"
ctest --test-dir build-release -j"$jobs" --output-on-failure -LE 'fault|windows' -E '^Terminal'

# The fault loops (label "fault") run the tool thousands of times under
# strace; they have run on the plain build above and would take many times
# as long here, so the sanitizer run leaves them out; the terminal tests run
# one at a time after the rest, as above.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIEL_SANITIZE=ON \
  -DBUILD_TESTING=ON -DTAMBRIEL_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure -LE 'fault|windows' -E '^Terminal'
ctest --test-dir build-asan --output-on-failure -LE 'fault|windows' -R '^Terminal'

CXX=clang++-16 cmake -S . -B build-fuzz -DTAMBRIEL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DTAMBRIEL_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
scripts/run-fuzzers.sh 5

# The Debian package, built as a distributor builds it, from a copy of the
# tree in build-deb/ (dpkg-buildpackage writes beside the source folder),
# with the suite run once more by dh_auto_test.  Then what it holds, the
# hardening of its binary, and lintian, which fails the run on any error or
# warning.
deb=build-deb
rm -rf "$deb"
mkdir -p "$deb/tambriel"
tar -c --exclude='./build*' --exclude='./obj-*' --exclude=./.git --exclude=./fuzz/corpus-work . |
  tar -x -C "$deb/tambriel"
echo "Building the Debian package in $deb/ (log: $deb/build.log) ..."
if ! (cd "$deb/tambriel" && dpkg-buildpackage -us -uc -j"$jobs") >"$deb/build.log" 2>&1; then
  tail -n 80 "$deb/build.log" >&2
  echo "The package build failed; its log is $deb/build.log" >&2
  exit 1
fi
package=$(echo "$deb"/tambriel_*_"$(dpkg --print-architecture)".deb)
package_failed() { echo "$package: $*" >&2; exit 1; }
dpkg-deb -c "$package"
dpkg-deb -x "$package" "$deb/root"
for file in usr/bin/tambriel usr/share/man/man1/tambriel.1.gz \
    usr/share/doc/tambriel/TAMBRIEL.DOC usr/share/doc/tambriel/copyright \
    usr/share/doc/tambriel/examples/sample-board/BBS/FILECFG.DAT; do
  [ -f "$deb/root/$file" ] || package_failed "no /$file"
done
# TAMBRIEL.DOC under the name the usage screen gives, as it is in doc/; the
# licence only as copyright.
cmp -s doc/TAMBRIEL.DOC "$deb/root/usr/share/doc/tambriel/TAMBRIEL.DOC" ||
  package_failed "/usr/share/doc/tambriel/TAMBRIEL.DOC is not doc/TAMBRIEL.DOC"
for file in usr/share/doc/tambriel/TAMBRIEL.DOC.gz usr/share/doc/tambriel/LICENSE; do
  [ ! -e "$deb/root/$file" ] || package_failed "/$file should not be there"
done
# One version: the package's (debian/changelog) is the project's, which
# the man page's title line takes.
version=$(dpkg-deb -f "$package" Version)
title=$(zcat "$deb/root/usr/share/man/man1/tambriel.1.gz" | sed -n 1p)
[[ $title == *"\"tambriel $version\""* ]] ||
  package_failed "the man page does not give version $version (debian/changelog and project() in CMakeLists.txt must agree)"
# The hardening of dpkg-buildflags: PIE, full RELRO (RELRO and BIND_NOW),
# the stack protector, and _FORTIFY_SOURCE on every compile of the tool
# (its checking *_chk functions show where the code calls one they cover).
elf=$(readelf -hldW --dyn-syms "$deb/root/usr/bin/tambriel")
grep -q 'Type: *DYN' <<<"$elf" || package_failed "the binary is not PIE"
grep -q 'GNU_RELRO' <<<"$elf" || package_failed "the binary has no RELRO"
grep -q 'BIND_NOW' <<<"$elf" || package_failed "the binary is not linked with BIND_NOW"
grep -q '__stack_chk_fail' <<<"$elf" || package_failed "the binary has no stack protector"
compiles=$(grep -E -- ' -c [^ ]*/(dos|areadata|console|menus|board|phases|driver)/[a-z_]+\.cc$' "$deb/build.log")
[ -n "$compiles" ] || package_failed "no compile of the tool in $deb/build.log"
if grep -v -- '-D_FORTIFY_SOURCE=[1-9]' <<<"$compiles"; then
  package_failed "the compiles above are without _FORTIFY_SOURCE"
fi
echo "Fortified functions called:" $(grep -Eo '__[a-z_]+_chk(@| |$)' <<<"$elf" | tr -d '@' | sort -u)
echo "lintian:"
lintian --pedantic --info --fail-on error,warning "$deb"/tambriel_*.changes
echo "The package passes: $package"
