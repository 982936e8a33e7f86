# Sourced by the scripts that run a Windows program under Wine for the
# tests.  need_exe_and_wine EXE exits 77 (skipped), saying which, when the
# program is not built or Wine is not installed; with TAMBRIEL_REQUIRE_WINE
# set (scripts/test.sh sets it), 1: there the Windows build must be tested.
need_exe_and_wine() {
  missing=
  if [ ! -f "$1" ]; then
    missing="$1 is not built: the Windows build is not tested (scripts/windows-zip.sh builds it)"
  elif ! command -v wine >/dev/null 2>&1; then
    missing="wine is not installed: $1 is not tested (apt-get install wine64)"
  fi
  [ -z "$missing" ] && return 0
  echo "$missing"
  [ -n "${TAMBRIEL_REQUIRE_WINE:-}" ] && exit 1
  exit 77
}
