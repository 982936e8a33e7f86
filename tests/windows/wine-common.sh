# Sourced by the scripts that run a Windows program under Wine for the
# tests.  need_exe_and_wine EXE exits 77 (skipped), saying which, when the
# program is not built or Wine is not installed.
need_exe_and_wine() {
  if [ ! -f "$1" ]; then
    echo "$1 is not built: the Windows build is not tested (scripts/windows-zip.sh builds it)"
    exit 77
  fi
  if ! command -v wine >/dev/null 2>&1; then
    echo "wine is not installed: $1 is not tested (apt-get install wine64)"
    exit 77
  fi
}
