#!/usr/bin/env bash
# Times tambriel's /C, /I, /O and /L on boards of growing size beside a
# durable plain copy of the same board, counts the tool's system calls, and
# prints a table.  See bench/README.md.
#
#   bench/run.sh              build, lay out the boards, time, print
#   RUNS=9 bench/run.sh       more runs per median (default 5)
#   TAMBRIEL=path bench/run.sh   time that binary instead of building one
#   BUILD_DIR=dir bench/run.sh   build folder (default build-bench)
#   SIZES="10 100" bench/run.sh  menu counts of the 200-area boards
#   BIG=0 bench/run.sh           leave out the 32,767-record board
#   KEEP=dir bench/run.sh        keep each strace summary in dir
#
# Exit status: 0 when every run worked and every target holds, 1 when a
# target does not hold or the tool failed on a size, 2 when the benchmark
# itself could not run.
set -uo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
RUNS=${RUNS:-5}
SIZES=${SIZES:-10 100 1000}
BIG=${BIG:-1}
RECORDS=200   # records per menu file
AREAS=200
BIG_AREAS=32767

die() { echo "bench: $*" >&2; exit 2; }
command -v strace >/dev/null || die "strace is missing (apt-get install strace)"
command -v cmake >/dev/null || die "cmake is missing"

scratch=$(mktemp -d) || die "no temp folder"
trap 'rm -rf "$scratch"' EXIT

# --- the tool and the board generator ------------------------------------
# The generator (target make_board) is built from the record layouts the
# tool reads, in the same build folder as the tool.
build=${BUILD_DIR:-$src/build-bench}
targets=(make_board)
if [[ -n "${TAMBRIEL:-}" ]]; then
  tool=$(cd "$(dirname "$TAMBRIEL")" && pwd)/$(basename "$TAMBRIEL")
  echo "bench: building the board generator in $build" >&2
else
  targets+=(tambriel)
  tool=$build/tambriel
  echo "bench: building tambriel and the board generator in $build" >&2
fi
if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
       cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"; } >"$scratch/build.log" 2>&1; then
  tail -n 30 "$scratch/build.log" >&2
  die "${targets[*]} did not build"
fi
[[ -x "$tool" ]] || die "no tool at $tool"
gen=$build/make_board
[[ -x "$gen" ]] || die "no board generator at $gen"

# --- helpers ---------------------------------------------------------------
us() { local t=${1/./}; echo $((10#$t)); }  # an EPOCHREALTIME value in microseconds

median() {  # numbers on stdin -> median
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# run_tool ROOT SWITCH OUTFILE [strace prefix...]: runs the tool in ROOT/WORK
# with drive C: at ROOT and the board at C:\BBS.
run_tool() {
  local root=$1 sw=$2 out=$3; shift 3
  (cd "$root/WORK" && TAMBRIEL_DRIVE_C="$root" QUICK='C:\BBS' exec "$@" "$tool" "$sw" \
     >"$out" 2>&1 </dev/null)
}

tool_ok() {  # ROOT OUTFILE RC SWITCH MASTER -> 0 when the run did its work
  local root=$1 out=$2 rc=$3 sw=$4 master=$5
  [[ $rc -eq 0 ]] || return 1
  grep -q 'Runtime error' "$out" && return 1
  case $sw in
    /C|/I) cmp -s "$root/BBS/FILECFG.DAT" "$master/BBS/FILECFG.DAT" && return 1
           [[ -e "$root/WORK/FILECFG.TMP" || -e "$root/WORK/FILECFG.IDX" ]] && return 1
           # The menus name areas that move: some menu file must have changed.
           if [[ -n "$(ls -A "$master/BBS/MENUS")" ]]; then
             diff -rq "$master/BBS/MENUS" "$root/BBS/MENUS" >/dev/null && return 1
           fi ;;
    /O)    [[ -e "$root/WORK/FILECFG.IDX" && -e "$root/WORK/FILECFG.TMP" ]] || return 1 ;;
    /L)    [[ -e "$root/WORK/FILECFG.LST" ]] || return 1 ;;
  esac
  return 0
}

# prepare ROOT MASTER SWITCH RUN: a fresh copy of the board, made durable
# before the clock starts; for /I an export and a shuffled index first.
prepare() {
  local root=$1 master=$2 sw=$3 n=$4
  rm -rf "$root" && mkdir -p "$root/WORK" && cp -r "$master/BBS" "$root/BBS" || return 1
  if [[ $sw == /I ]]; then
    run_tool "$root" /O "$root/export.out" || return 1
    "$gen" shuffle "$root/WORK/FILECFG.IDX" "$root/WORK/TAMBRIEL.NUM" "$((1000 + n))" || return 1
  fi
  sync -f "$root"
}

time_tool() {  # MASTER SWITCH RUN -> microseconds, or FAIL:reason
  local master=$1 sw=$2 n=$3 root=$scratch/tool t0 t1 rc
  prepare "$root" "$master" "$sw" "$n" || { echo "FAIL:prep"; return; }
  t0=$EPOCHREALTIME
  run_tool "$root" "$sw" "$scratch/tool.out"; rc=$?
  t1=$EPOCHREALTIME
  if tool_ok "$root" "$scratch/tool.out" "$rc" "$sw" "$master"; then
    echo $(($(us "$t1") - $(us "$t0")))
  else
    cp "$scratch/tool.out" "$scratch/last_failure.out"
    echo "FAIL:rc=$rc"
  fi
}

time_copy() {  # MASTER -> microseconds of cp -r plus sync -f
  local master=$1 dest=$scratch/copy t0 t1
  rm -rf "$dest" && mkdir -p "$dest" && sync -f "$dest"
  t0=$EPOCHREALTIME
  cp -r "$master/BBS" "$dest/BBS" && sync -f "$dest/BBS"
  t1=$EPOCHREALTIME
  echo $(($(us "$t1") - $(us "$t0")))
}

# count_calls MASTER SWITCH LABEL -> "total<TAB>syncs<TAB>top kinds"
count_calls() {
  local master=$1 sw=$2 label=$3 root=$scratch/tool trace=$scratch/strace.txt
  prepare "$root" "$master" "$sw" 0 || { printf 'FAIL\t-\t-\n'; return; }
  rm -f "$trace"
  run_tool "$root" "$sw" "$scratch/tool.out" strace -c -f -o "$trace"
  if [[ -n "${KEEP:-}" ]]; then
    mkdir -p "$KEEP" && cp "$trace" "$KEEP/strace-${label// /_}-${sw#/}.txt"
  fi
  awk '
    /^-+/ { dashes++; next }
    dashes == 1 && NF >= 5 { kind[$NF] = $4 }
    dashes == 1 && NF >= 5 && $NF ~ /^(fsync|fdatasync|syncfs|sync|sync_file_range)$/ { syncs += $4 }
    $NF == "total" { total = $4 }
    END {
      n = 0
      for (k in kind) order[++n] = k
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (kind[order[j]] + 0 > kind[order[i]] + 0) { t = order[i]; order[i] = order[j]; order[j] = t }
      top = ""
      for (i = 1; i <= n && i <= 4; i++) top = top (i > 1 ? ", " : "") order[i] " " kind[order[i]]
      printf "%s\t%d\t%s\n", (total == "" ? "FAIL" : total), syncs, top
    }' "$trace"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# --- the boards --------------------------------------------------------------
labels=()
masters=()
declare -A idx_of
for m in $SIZES; do
  d=$scratch/boards/m$m
  mkdir -p "$d"
  "$gen" board "$d/BBS" "$AREAS" "$m" "$RECORDS" "$m" || die "cannot lay out the board of $m menus"
  idx_of[$m]=${#labels[@]}
  labels+=("$AREAS areas, $m menus")
  masters+=("$d")
done
if [[ $BIG == 1 ]]; then
  d=$scratch/boards/big
  mkdir -p "$d"
  "$gen" board "$d/BBS" "$BIG_AREAS" 0 "$RECORDS" 7 || die "cannot lay out the big board"
  labels+=("$BIG_AREAS areas, no menus")
  masters+=("$d")
fi
sync -f "$scratch"

# --- the runs ------------------------------------------------------------------
declare -A tool_us copy_us calls syncs kinds
failed=0
for i in "${!masters[@]}"; do
  master=${masters[$i]}
  label=${labels[$i]}
  if [[ $label == "$BIG_AREAS"* ]]; then ops="/O /L"; else ops="/C /I /O /L"; fi
  for sw in $ops; do
    echo "bench: $label $sw" >&2
    tools=() copies=() fail=""
    for ((n = 1; n <= RUNS; n++)); do
      # Alternate which of the two goes first.
      if ((n % 2)); then
        t=$(time_tool "$master" "$sw" "$n"); c=$(time_copy "$master")
      else
        c=$(time_copy "$master"); t=$(time_tool "$master" "$sw" "$n")
      fi
      copies+=("$c")
      if [[ $t == FAIL* ]]; then fail=$t; else tools+=("$t"); fi
    done
    key="$i$sw"
    copy_us[$key]=$(printf '%s\n' "${copies[@]}" | median)
    if [[ -n $fail ]]; then
      tool_us[$key]=${fail}
      failed=1
      if [[ -f "$scratch/last_failure.out" ]]; then
        echo "bench: $label $sw failed; the tool's last lines:" >&2
        tail -n 5 "$scratch/last_failure.out" >&2
      fi
    else
      tool_us[$key]=$(printf '%s\n' "${tools[@]}" | median)
    fi
    IFS=$'\t' read -r nc ns nk < <(count_calls "$master" "$sw" "$label")
    calls[$key]=$nc syncs[$key]=$ns kinds[$key]=$nk
  done
done

# --- the table -------------------------------------------------------------------
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
echo
echo "tambriel benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), median of $RUNS runs"
echo "menu files of $RECORDS records; copy = cp -r of the board folder, then sync -f"
echo "load average at the start: $load_before, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
fmt="%-26s %-3s %10s %10s %7s %9s %6s  %s\n"
printf "$fmt" "size" "op" "tool ms" "copy ms" "ratio" "syscalls" "syncs" "most frequent system calls"
printf "$fmt" "--------------------------" "---" "----------" "----------" "-------" "---------" "------" "--------------------------"
for i in "${!masters[@]}"; do
  label=${labels[$i]}
  if [[ $label == "$BIG_AREAS"* ]]; then ops="/O /L"; else ops="/C /I /O /L"; fi
  for sw in $ops; do
    key="$i$sw"
    t=${tool_us[$key]} c=${copy_us[$key]}
    if [[ $t == FAIL* ]]; then
      printf "$fmt" "$label" "$sw" "${t/FAIL:/failed }" "$(ms "$c")" "-" "${calls[$key]}" "${syncs[$key]}" "${kinds[$key]}"
    else
      ratio=$(awk -v t="$t" -v c="$c" 'BEGIN { printf "%.2f", t / c }')
      printf "$fmt" "$label" "$sw" "$(ms "$t")" "$(ms "$c")" "$ratio" "${calls[$key]}" "${syncs[$key]}" "${kinds[$key]}"
    fi
  done
done

# --- the targets -------------------------------------------------------------------
echo
held=1
verdict() { if [[ $1 == yes ]]; then echo "  holds:         $2"; else echo "  DOES NOT HOLD: $2"; held=0; fi; }
measured() { [[ -n "${1:-}" && $1 != FAIL* ]]; }
echo "targets:"
k=${idx_of[1000]:-none}/C
if measured "${tool_us[$k]:-}"; then
  r=$(awk -v t="${tool_us[$k]}" -v c="${copy_us[$k]}" 'BEGIN { printf "%.2f", t / c }')
  verdict "$(awk -v r="$r" 'BEGIN { print (r <= 2 ? "yes" : "no") }')" \
    "/C on $AREAS areas, 1000 menus within 2x the durable copy (ratio $r)"
else
  verdict no "/C on $AREAS areas, 1000 menus within 2x the durable copy (not measured)"
fi
prev=""
for m in $SIZES; do
  if [[ -n $prev ]]; then
    f=$(awk -v p="$prev" -v m="$m" 'BEGIN { printf "%g", 1.1 * m / p }')
    a=${tool_us[${idx_of[$prev]}/C]:-} b=${tool_us[${idx_of[$m]}/C]:-}
    if measured "$a" && measured "$b"; then
      g=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')
      verdict "$(awk -v g="$g" -v f="$f" 'BEGIN { print (g <= f ? "yes" : "no") }')" \
        "/C from $prev to $m menus costs at most ${f}x the time (${g}x)"
    else
      verdict no "/C from $prev to $m menus costs at most ${f}x the time (not measured)"
    fi
  fi
  prev=$m
done
c=${calls[${idx_of[10]:-none}/C]:-FAIL}
if [[ $c =~ ^[0-9]+$ ]]; then
  verdict "$( ((c < 2000)) && echo yes || echo no)" \
    "/C on $AREAS areas, 10 menus makes fewer than 2,000 system calls ($c)"
else
  verdict no "/C on $AREAS areas, 10 menus makes fewer than 2,000 system calls (not measured)"
fi

if ((failed)) || ((!held)); then exit 1; fi
exit 0
