#!/usr/bin/env bash
# Times tambriel's /C beside the floor (bench/floor.cc: the least work a
# compress can do), the guarded floor (the same with the tool's
# guarantees) and a durable plain copy of the board; measures peak memory,
# counts system calls and user-space instructions, checks every result
# against the tool's byte for byte, prints the tables and checks the
# targets.  See bench/README.md.
#
#   bench/run.sh                   build, lay out the boards, measure, print
#   RUNS=9 bench/run.sh            timed rounds per board (default 15)
#   SIZES="10 100" bench/run.sh    menu files of the 200-area boards
#   BAD=0 bench/run.sh             no boards with unreadable references
#   OTHERS=0 bench/run.sh          leave out the board folder with other files
#   BIG=0 bench/run.sh             leave out the board of 32,767 records
#   DEEP=0 bench/run.sh            leave out the look at a deeper board folder
#   INSTR=0 bench/run.sh           leave out the instruction counts (valgrind)
#   TAMBRIEL=path bench/run.sh     time that binary instead of building one
#   BUILD_DIR=dir bench/run.sh     build folder (default build-bench)
#   KEEP=dir bench/run.sh          keep each strace summary in dir
#
# Exit status: 0 when every run worked, every result matched and every
# target holds; 1 when a target does not hold (or was not measured) or a
# run failed; 2 when the benchmark itself could not run.
set -uo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
RUNS=${RUNS:-15}
SIZES=${SIZES:-10 100 1000 10000}
BAD=${BAD:-10}        # one menu entry in BAD unreadable on the boards "with bad references"
OTHERS=${OTHERS:-10000}
BIG=${BIG:-1}
DEEP=${DEEP:-8}
INSTR=${INSTR:-1}
RECORDS=200           # records per menu file
AREAS=200
BIG_AREAS=32767
SMALL_MENUS=10        # menus of the board folder with other files, the big board, the deep look

die() { echo "bench: $*" >&2; exit 2; }
command -v strace >/dev/null || die "strace is missing (apt-get install strace)"
command -v cmake >/dev/null || die "cmake is missing"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install time)"
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a whole number above 0"
if [[ $INSTR == 1 ]]; then
  command -v valgrind >/dev/null || die "valgrind is missing (apt-get install valgrind), or set INSTR=0"
fi

scratch=$(mktemp -d) || die "no temp folder"
trap 'rm -rf "$scratch"' EXIT

# --- the tool, the floor and the board generator ------------------------
build=${BUILD_DIR:-$src/build-bench}
targets=(make_board floor)
if [[ -n "${TAMBRIEL:-}" ]]; then
  tool=$(cd "$(dirname "$TAMBRIEL")" && pwd)/$(basename "$TAMBRIEL")
  echo "bench: building the floor and the board generator in $build" >&2
else
  targets+=(tambriel)
  tool=$build/tambriel
  echo "bench: building tambriel, the floor and the board generator in $build" >&2
fi
if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
       cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"; } >"$scratch/build.log" 2>&1; then
  tail -n 30 "$scratch/build.log" >&2
  die "${targets[*]} did not build"
fi
[[ -x "$tool" ]] || die "no tool at $tool"
gen=$build/make_board
floor=$build/floor
[[ -x "$gen" && -x "$floor" ]] || die "no board generator or floor in $build"

# --- helpers -----------------------------------------------------------------
us() { local t=${1/./}; echo $((10#$t)); }  # an EPOCHREALTIME value in microseconds

median() {  # numbers on stdin -> median
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Two lists of times of the same rounds, in round order -> the median of the
# rounds' ratios (first over second) and its lower and upper quartiles.  The
# two runs of a round come close together, so the drift of the machine over
# a board's rounds moves both alike and stays out of their ratio.
paired() {
  paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) |
    awk '$2 > 0 { print $1 / $2 }' | sort -g | awk '{ v[NR] = $1 }
    function q(f,  x, k) { x = 1 + (NR - 1) * f; k = int(x); return v[k] + (x - k) * (v[k + 1] - v[k]) }
    END { if (NR == 0) print "- - -"; else printf "%.2f %.2f %.2f\n", q(0.5), q(0.25), q(0.75) }'
}

spread() {  # numbers on stdin -> (largest - smallest) / median, in percent
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f", (m > 0 ? 100 * (v[NR] - v[1]) / m : 0) }'
}

calc() { awk "BEGIN { $1 }"; }        # calc 'printf "%.2f", 3 / 2'
num() { [[ ${1:-} =~ ^-?[0-9]+(\.[0-9]+)?$ ]]; }

# run_prog ROOT PROG OUT [prefix...]: one program on the board at ROOT/BBS,
# started in ROOT/WORK with drive C: at ROOT.  PROG is tool (tambriel /C),
# floor or guard (the floor with --guarded).
run_prog() {
  local root=$1 prog=$2 out=$3; shift 3
  case $prog in
    tool)  (cd "$root/WORK" && TAMBRIEL_DRIVE_C="$root" QUICK='C:\BBS' exec "$@" "$tool" /C \
              >"$out" 2>&1 </dev/null) ;;
    floor) (cd "$root/WORK" && TAMBRIEL_DRIVE_C="$root" exec "$@" "$floor" "$root/BBS" \
              >"$out" 2>&1 </dev/null) ;;
    guard) (cd "$root/WORK" && TAMBRIEL_DRIVE_C="$root" exec "$@" "$floor" --guarded "$root/BBS" \
              >"$out" 2>&1 </dev/null) ;;
  esac
}

# prepare ROOT MASTER: a fresh copy of the board, on the disk before the
# clock starts (the sync also takes the removal of the last copy there).
prepare() {
  local root=$1 master=$2
  rm -rf "$root" && mkdir -p "$root/WORK" && cp -r "$master/BBS" "$root/BBS" && sync -f "$root"
}

# check ROOT PROG OUT RC MASTER REF -> prints nothing when the run did its
# work and left what the tool's reference run left (REF empty: this is the
# reference run), else the reason.
check() {
  local root=$1 prog=$2 out=$3 rc=$4 master=$5 ref=$6 f
  if [[ $rc -ne 0 ]]; then echo "exit $rc"; return; fi
  case $prog in
    tool)  grep -q 'Runtime error' "$out" && { echo "runtime error"; return; }
           for f in WORK/FILECFG.TMP WORK/FILECFG.IDX BBS/TAMBRIEL.JNL BBS/TAMBRIEL.NEW BBS/TAMBRIEL.LCK; do
             [[ -e "$root/$f" ]] && { echo "left $f"; return; }
           done
           # A replacement not put in place (TAMBRIEL.$00 ...).
           for f in "$root"/WORK/TAMBRIEL.\$?? "$root"/BBS/TAMBRIEL.\$??; do
             [[ -e $f ]] && { echo "left ${f#"$root/"}"; return; }
           done ;;
    floor) [[ -e "$root/BBS/FLOOR.NEW" ]] && { echo "left FLOOR.NEW"; return; } ;;
    guard) for f in BBS/TAMBRIEL.NEW BBS/TAMBRIEL.JNL BBS/TAMBRIEL.LCK 'BBS/FLOOR.OL$' WORK/FILECFG.TMP \
                    WORK/FILECFG.IDX 'WORK/FLOOR.$$$' 'WORK/FLOOR.RP$'; do
             [[ -e "$root/$f" ]] && { echo "left ${f#*/}"; return; }
           done ;;
  esac
  # Every rebuild writes the report of what moved.
  [[ -e "$root/WORK/TAMBRIEL.RPT" ]] || { echo "no TAMBRIEL.RPT"; return; }
  cmp -s "$root/BBS/FILECFG.DAT" "$master/BBS/FILECFG.DAT" && { echo "FILECFG.DAT unchanged"; return; }
  # The menus name areas that move: some menu file must have changed.
  if [[ -n "$(ls -A "$master/BBS/MENUS")" ]] && diff -rq "$master/BBS/MENUS" "$root/BBS/MENUS" >/dev/null; then
    echo "no menu changed"; return
  fi
  [[ -z $ref ]] && return
  cmp -s "$root/BBS/FILECFG.DAT" "$ref/BBS/FILECFG.DAT" || { echo "FILECFG.DAT differs from the tool's"; return; }
  diff -rq "$root/BBS/MENUS" "$ref/BBS/MENUS" >/dev/null || { echo "menus differ from the tool's"; return; }
  if [[ -e "$ref/WORK/MENUS.ERR" || -e "$root/WORK/MENUS.ERR" ]]; then
    cmp -s "$root/WORK/MENUS.ERR" "$ref/WORK/MENUS.ERR" || { echo "MENUS.ERR differs from the tool's"; return; }
  fi
  cmp -s "$root/WORK/TAMBRIEL.RPT" "$ref/WORK/TAMBRIEL.RPT" || { echo "TAMBRIEL.RPT differs from the tool's"; return; }
  if [[ $prog != floor ]]; then
    cmp -s "$root/BBS/FILECFG.OLD" "$ref/BBS/FILECFG.OLD" || { echo "FILECFG.OLD differs from the tool's"; return; }
    cmp -s "$root/BBS/TAMBRIEL.UND" "$ref/BBS/TAMBRIEL.UND" || { echo "TAMBRIEL.UND differs from the tool's"; return; }
  fi
}

failures=()
fail_run() {  # KEY REASON
  failures+=("$1: $2")
  echo "bench: $1 failed: $2" >&2
  [[ -f "$scratch/out.txt" ]] && tail -n 5 "$scratch/out.txt" | sed 's/^/bench:   /' >&2
}

# cpu_between BEFORE AFTER: two outputs of the builtin "times" -> the CPU
# time the shell's children took in between, "user_ms sys_ms".
cpu_between() {
  awk 'FNR == 2 {
      for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); v[FILENAME == ARGV[1], i] = (p[1] * 60 + p[2]) * 1000 }
    }
    END { printf "%.1f %.1f", v[0, 1] - v[1, 1], v[0, 2] - v[1, 2] }' "$1" "$2"
}

# time_prog MASTER PROG REF -> "wall_us user_ms sys_ms", or FAIL:reason
time_prog() {
  local master=$1 prog=$2 ref=$3 root=$scratch/run t0 t1 rc why
  prepare "$root" "$master" || { echo "FAIL:prepare"; return; }
  # The builtin runs in this shell, so it counts the children of this one.
  times >"$scratch/times0"
  t0=$EPOCHREALTIME
  run_prog "$root" "$prog" "$scratch/out.txt"; rc=$?
  t1=$EPOCHREALTIME
  times >"$scratch/times1"
  why=$(check "$root" "$prog" "$scratch/out.txt" "$rc" "$master" "$ref")
  if [[ -n $why ]]; then echo "FAIL:$why"; return; fi
  echo "$(($(us "$t1") - $(us "$t0"))) $(cpu_between "$scratch/times0" "$scratch/times1")"
}

time_copy() {  # MASTER -> microseconds of cp -r plus sync -f
  local master=$1 dest=$scratch/copy t0 t1
  rm -rf "$dest" && mkdir -p "$dest" && sync -f "$dest"
  t0=$EPOCHREALTIME
  cp -r "$master/BBS" "$dest/BBS" && sync -f "$dest/BBS"
  t1=$EPOCHREALTIME
  rm -rf "$dest"
  echo $(($(us "$t1") - $(us "$t0")))
}

# mem_run MASTER PROG REF -> "KiB faults" (peak memory, minor page faults),
# or FAIL:reason.
# The board is left in $scratch/run.
mem_run() {
  local master=$1 prog=$2 ref=$3 root=$scratch/run rc why
  prepare "$root" "$master" || { echo "FAIL:prepare"; return; }
  run_prog "$root" "$prog" "$scratch/out.txt" /usr/bin/time -f '%M %R' -o "$scratch/time.txt"
  rc=$?
  why=$(check "$root" "$prog" "$scratch/out.txt" "$rc" "$master" "$ref")
  if [[ -n $why ]]; then echo "FAIL:$why"; else tail -n 1 "$scratch/time.txt"; fi
}

# count_calls MASTER PROG REF LABEL [ROOT] -> "total<TAB>syncs<TAB>top kinds", or FAIL:reason
count_calls() {
  local master=$1 prog=$2 ref=$3 label=$4 root=${5:-$scratch/run} trace=$scratch/strace.txt rc why
  prepare "$root" "$master" || { printf 'FAIL:prepare\t-\t-\n'; return; }
  rm -f "$trace"
  run_prog "$root" "$prog" "$scratch/out.txt" strace -c -f -o "$trace"; rc=$?
  why=$(check "$root" "$prog" "$scratch/out.txt" "$rc" "$master" "$ref")
  if [[ -n $why ]]; then printf 'FAIL:%s\t-\t-\n' "$why"; return; fi
  if [[ -n "${KEEP:-}" ]]; then
    mkdir -p "$KEEP" && cp "$trace" "$KEEP/strace-${label//[ ,]/_}-$prog.txt"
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
      for (i = 1; i <= n && i <= 5; i++) top = top (i > 1 ? ", " : "") order[i] " " kind[order[i]]
      printf "%s\t%d\t%s\n", (total == "" ? "FAIL:no summary" : total), syncs, top
    }' "$trace"
}

# count_instructions MASTER PROG REF ROOT -> the user-space instructions of
# one run under cachegrind (its "I refs"), or FAIL:reason.  The count does
# not move from run to run, so the tool's and the guarded floor's runs go
# side by side, each on a copy of its own.  Valgrind hides the processor's
# SHA instructions, so both digest with the portable code.
count_instructions() {
  local master=$1 prog=$2 ref=$3 root=$4 rc why
  prepare "$root" "$master" || { echo "FAIL:prepare"; return; }
  run_prog "$root" "$prog" "$root.out" valgrind --tool=cachegrind --cache-sim=no \
    --cachegrind-out-file=/dev/null --log-file="$root.vg"; rc=$?
  why=$(check "$root" "$prog" "$root.out" "$rc" "$master" "$ref")
  if [[ -n $why ]]; then echo "FAIL:$why"; rm -rf "$root"; return; fi
  awk '/I +refs:/ { gsub(",", "", $NF); n = $NF } END { print (n == "" ? "FAIL:no count" : n) }' "$root.vg"
  rm -rf "$root" "$root.out" "$root.vg"
}

reports_in() {  # ROOT -> the number of entries of its MENUS.ERR
  if [[ -e "$1/WORK/MENUS.ERR" ]]; then grep -c '^Error On Menu:' "$1/WORK/MENUS.ERR"; else echo 0; fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$EPOCHREALTIME

# --- the boards ------------------------------------------------------------------
# One line a board: label, menus, make_board arguments.
labels=() menus_of=() args_of=()
declare -A clean_at bad_at
add_board() { labels+=("$1"); menus_of+=("$2"); args_of+=("$3"); }
for m in $SIZES; do
  clean_at[$m]=${#labels[@]}
  add_board "$AREAS areas, $m menus" "$m" "$AREAS $m $RECORDS $m"
  if ((BAD > 0)); then
    bad_at[$m]=${#labels[@]}
    add_board "$AREAS areas, $m menus, bad refs" "$m" "$AREAS $m $RECORDS $m bad=$BAD"
  fi
done
folder_at="" big_at="" small_clean_at=${clean_at[$SMALL_MENUS]:-}
if ((OTHERS > 0)); then
  if [[ -z $small_clean_at ]]; then
    small_clean_at=${#labels[@]}
    add_board "$AREAS areas, $SMALL_MENUS menus" "$SMALL_MENUS" "$AREAS $SMALL_MENUS $RECORDS $SMALL_MENUS"
  fi
  folder_at=${#labels[@]}
  add_board "$AREAS areas, $SMALL_MENUS menus, $OTHERS other files" "$SMALL_MENUS" \
    "$AREAS $SMALL_MENUS $RECORDS $SMALL_MENUS others=$OTHERS"
fi
# The boards whose instructions are counted: those of the targets.
declare -A counted
if [[ $INSTR == 1 ]]; then
  for m in 100 1000 10000; do
    [[ -n ${clean_at[$m]:-} ]] && counted[${clean_at[$m]}]=1
    [[ -n ${bad_at[$m]:-} ]] && counted[${bad_at[$m]}]=1
  done
fi
if [[ $BIG == 1 ]]; then
  big_at=${#labels[@]}
  add_board "$BIG_AREAS records, $SMALL_MENUS menus" "$SMALL_MENUS" \
    "$BIG_AREAS $SMALL_MENUS $RECORDS 7 named=$AREAS"
fi

# --- the runs ---------------------------------------------------------------------
# Per board: the tool's reference run (its peak memory and CPU time, its
# result kept to compare every later run with), the floors' memory runs,
# RUNS rounds of timed runs, one run of each under strace, and on the boards
# of the targets one of the tool and one of the guarded floor under valgrind.
progs=(tool floor guard)
declare -A med spr usr sys mem calls syncs kinds reports pair instr undo
master=$scratch/master ref=$scratch/ref
for i in "${!labels[@]}"; do
  label=${labels[$i]}
  echo "bench: $label" >&2
  rm -rf "$master" "$ref" && mkdir -p "$master"
  # shellcheck disable=SC2086  # the arguments are words
  "$gen" board "$master/BBS" ${args_of[$i]} || die "cannot lay out the board: $label"
  sync -f "$scratch"

  r=$(mem_run "$master" tool "")
  if [[ $r == FAIL* ]]; then
    fail_run "$label, tool" "${r#FAIL:}"
    med[$i,tool]=FAIL
    continue
  fi
  mem[$i,tool]=$r
  mv "$scratch/run" "$ref"
  reports[$i]=$(reports_in "$ref")
  undo[$i]=$(stat -c %s "$ref/BBS/TAMBRIEL.UND" 2>/dev/null || echo -)
  for p in floor guard; do
    r=$(mem_run "$master" "$p" "$ref")
    if [[ $r == FAIL* ]]; then fail_run "$label, $p" "${r#FAIL:}"; r=FAIL; fi
    mem[$i,$p]=$r
  done

  # The board folder with other files is held against the clean board of
  # as many menus timed in the same rounds (its twin, laid out again
  # here), not against that board's own rounds minutes before: the machine
  # drifts more than that between them.
  twin=""
  if [[ $i == "$folder_at" ]]; then
    twin=$scratch/twin twin_ref=$scratch/twinref
    rm -rf "$twin" "$twin_ref" && mkdir -p "$twin"
    # shellcheck disable=SC2086
    "$gen" board "$twin/BBS" ${args_of[$small_clean_at]} || die "cannot lay out the board: ${labels[$small_clean_at]}"
    r=$(mem_run "$twin" tool "")
    if [[ $r == FAIL* ]]; then
      fail_run "${labels[$small_clean_at]}, the twin of the rounds of ${labels[$i]}, tool" "${r#FAIL:}"
      rm -rf "$twin" "$scratch/run"
      twin=""
    else
      mv "$scratch/run" "$twin_ref"
    fi
  fi

  declare -A times=() users=() systems=()
  for p in "${progs[@]}" copy twin; do times[$p]="" users[$p]="" systems[$p]=""; done
  for ((n = 1; n <= RUNS; n++)); do
    # Each round runs all four (with a twin, five) in turn, every other
    # round the other way round, so each pair of neighbours meets the
    # machine in the same state; the tool and the guarded floor are always
    # neighbours, one round the tool first, the next the guarded floor.
    # With a twin, the tool and the twin each come right after a run on the
    # large folder (the copy removes its copy when it is done), so both
    # start just after 10,000 files were removed.
    if [[ -n $twin ]]; then
      if ((n % 2)); then order="floor tool guard twin copy"; else order="copy twin guard tool floor"; fi
    elif ((n % 2)); then
      order="tool guard floor copy"
    else
      order="copy floor guard tool"
    fi
    for p in $order; do
      if [[ $p == copy ]]; then
        t=$(time_copy "$master")
      elif [[ $p == twin ]]; then
        t=$(time_prog "$twin" tool "$twin_ref")
      else
        t=$(time_prog "$master" "$p" "$ref")
      fi
      if [[ $t == FAIL* ]]; then
        fail_run "$label, $p, run $n" "${t#FAIL:}"
        times[$p]="FAIL"
      elif [[ ${times[$p]} != FAIL ]]; then
        read -r tw tu ts <<<"$t"
        times[$p]+="$tw " users[$p]+="${tu:-} " systems[$p]+="${ts:-} "
      fi
    done
  done
  for p in "${progs[@]}" copy twin; do
    [[ $p == twin && -z $twin ]] && continue
    if [[ ${times[$p]} == FAIL ]]; then
      med[$i,$p]=FAIL spr[$i,$p]=-
    else
      med[$i,$p]=$(printf '%s\n' ${times[$p]} | median)
      spr[$i,$p]=$(printf '%s\n' ${times[$p]} | spread)
      if [[ $p != tool && $p != twin && ${times[tool]} != FAIL ]]; then
        pair[$i,$p]=$(paired "${times[tool]}" "${times[$p]}")
      fi
      if [[ $p != copy && $p != twin ]]; then
        usr[$i,$p]=$(printf '%s\n' ${users[$p]} | median)
        sys[$i,$p]=$(printf '%s\n' ${systems[$p]} | median)
      fi
    fi
  done

  for p in "${progs[@]}"; do
    IFS=$'\t' read -r nc ns nk < <(count_calls "$master" "$p" "$ref" "$label")
    if [[ $nc == FAIL* ]]; then fail_run "$label, $p under strace" "${nc#FAIL:}"; nc=FAIL; fi
    calls[$i,$p]=$nc syncs[$i,$p]=$ns kinds[$i,$p]=$nk
  done
  if [[ -n ${counted[$i]:-} ]]; then
    echo "bench: $label, instructions (valgrind)" >&2
    for p in tool guard; do
      count_instructions "$master" "$p" "$ref" "$scratch/vg-$p" >"$scratch/instr-$p" &
    done
    wait
    for p in tool guard; do
      instr[$i,$p]=$(cat "$scratch/instr-$p")
      if [[ ${instr[$i,$p]} == FAIL* ]]; then fail_run "$label, $p under valgrind" "${instr[$i,$p]#FAIL:}"; fi
    done
  fi
  rm -rf "$scratch/run"
  [[ -n $twin ]] && rm -rf "$twin" "$twin_ref"
done
rm -rf "$master" "$ref"

# A deeper board folder: the calls of a bad reference must not depend on
# where the board lies.  The same two boards, once as deep as the others and
# once DEEP folders further down, each under strace.
declare -A deep
if ((DEEP > 0 && BAD > 0)); then
  echo "bench: $SMALL_MENUS menus, $DEEP folders deeper" >&2
  sub=""
  for ((d = 1; d <= DEEP; d++)); do sub+="/d$d"; done
  for kind in clean bad; do
    extra=""; [[ $kind == bad ]] && extra="bad=$BAD"
    rm -rf "$master" && mkdir -p "$master"
    # shellcheck disable=SC2086
    "$gen" board "$master/BBS" $AREAS $SMALL_MENUS $RECORDS $SMALL_MENUS $extra || die "cannot lay out the board"
    for where in near far; do
      root=$scratch/run; [[ $where == far ]] && root=$scratch/deep$sub
      IFS=$'\t' read -r nc _ _ < <(count_calls "$master" tool "" "deep-$kind-$where" "$root")
      if [[ $nc == FAIL* ]]; then fail_run "$kind board, $where, tool under strace" "${nc#FAIL:}"; nc=FAIL; fi
      deep[$kind,$where]=$nc
      deep[$kind,reports]=$(reports_in "$root")
      rm -rf "$root"
    done
  done
  rm -rf "$master" "$scratch/deep"
fi

# --- the tables ------------------------------------------------------------------
ms() { if num "${1:-}"; then calc "printf \"%.1f\", $1 / 1000"; else echo "${1:-failed}" | sed 's/FAIL/failed/'; fi; }
ratio() { if num "${1:-}" && num "${2:-}" && [[ $2 != 0 ]]; then calc "printf \"%.2f\", $1 / $2"; else echo "-"; fi; }
ratio3() { if num "${1:-}" && num "${2:-}" && [[ $2 != 0 ]]; then calc "printf \"%.3f\", $1 / $2"; else echo "-"; fi; }
field() {  # "KiB faults" N -> the field, or "-"
  local v=${1:-FAIL}
  if [[ $v == FAIL* ]]; then echo "-"; return; fi
  echo "$v" | awk -v n="$2" '{ print $n }'
}
mib() { local k; k=$(field "$1" 1); num "$k" && calc "printf \"%.1f\", $k / 1024" || echo "-"; }
faults() { field "$1" 2; }
cpu() { num "${1:-}" && calc "printf \"%.1f\", $1" || echo "-"; }
# Wall-clock time not spent on the CPU: waiting for the disk, mostly.
waited() { num "${1:-}" && num "${2:-}" && num "${3:-}" && calc "printf \"%.1f\", $1 / 1000 - $2 - $3" || echo "-"; }

elapsed=$(calc "printf \"%.0f\", ($(us "$EPOCHREALTIME") - $(us "$started")) / 1e6")
echo
echo "tambriel benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), median of $RUNS runs, ${elapsed} s in all"
echo "menu files of $RECORDS records; bad refs: about one entry in $BAD unreadable"
echo "tool = tambriel /C; floor = bench/floor; guard = floor --guarded; copy = cp -r of the board folder, then sync -f"
echo "load average at the start: $load_before, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
w=38
fmt="%-${w}s %9s %4s %9s %4s %9s %4s %9s %4s %7s %7s %7s\n"
dash=$(printf '%*s' "$w" '' | tr ' ' -)
echo "wall-clock time, median ms and spread ((largest - smallest) / median, %)"
printf "$fmt" board "tool" "±%" "floor" "±%" "guard" "±%" "copy" "±%" "t/floor" "t/guard" "t/copy"
printf "$fmt" "$dash" --------- ---- --------- ---- --------- ---- --------- ---- ------- ------- -------
for i in "${!labels[@]}"; do
  printf "$fmt" "${labels[$i]}" \
    "$(ms "${med[$i,tool]:-}")" "${spr[$i,tool]:--}" "$(ms "${med[$i,floor]:-}")" "${spr[$i,floor]:--}" \
    "$(ms "${med[$i,guard]:-}")" "${spr[$i,guard]:--}" "$(ms "${med[$i,copy]:-}")" "${spr[$i,copy]:--}" \
    "$(ratio "${med[$i,tool]:-}" "${med[$i,floor]:-}")" "$(ratio "${med[$i,tool]:-}" "${med[$i,guard]:-}")" \
    "$(ratio "${med[$i,tool]:-}" "${med[$i,copy]:-}")"
  if [[ $i == "$folder_at" && -n ${med[$i,twin]:-} ]]; then
    printf "$fmt" "  the clean board in the same rounds" "$(ms "${med[$i,twin]}")" "${spr[$i,twin]:--}" \
      - - - - - - - - -
  fi
done

echo
echo "the tool's time over the others' of the same round: median of the $RUNS rounds' ratios (quartiles);"
echo "t/guard is the figure the wall-clock target is checked on"
pfmt="%-${w}s %18s %18s %18s\n"
printf "$pfmt" board "t/floor" "t/guard" "t/copy"
printf "$pfmt" "$dash" ------------------ ------------------ ------------------
span() {  # "median low high" -> "1.05 (1.01-1.09)"
  local m lo hi
  read -r m lo hi <<<"${1:--}"
  if [[ ${m:--} == - ]]; then echo "-"; else echo "$m ($lo-$hi)"; fi
}
for i in "${!labels[@]}"; do
  printf "$pfmt" "${labels[$i]}" "$(span "${pair[$i,floor]:-}")" "$(span "${pair[$i,guard]:-}")" \
    "$(span "${pair[$i,copy]:-}")"
done

echo
echo "CPU time, median ms of the same runs: user, system, and the rest of the wall-clock time (waiting)"
fmt2="%-${w}s %8s %8s %8s   %8s %8s %8s   %8s %8s %8s\n"
printf "$fmt2" board "tool usr" "sys" "wait" "floor usr" "sys" "wait" "guard usr" "sys" "wait"
printf "$fmt2" "$dash" -------- -------- -------- -------- -------- -------- -------- -------- --------
for i in "${!labels[@]}"; do
  cells=()
  for p in tool floor guard; do
    cells+=("$(cpu "${usr[$i,$p]:-}")" "$(cpu "${sys[$i,$p]:-}")" "$(waited "${med[$i,$p]:-}" "${usr[$i,$p]:-}" "${sys[$i,$p]:-}")")
  done
  printf "$fmt2" "${labels[$i]}" "${cells[@]}"
done

echo
echo "one run each: peak memory (MiB), minor page faults, system calls (of them syncs), the tool's"
echo "calls over the guarded floor's, MENUS.ERR entries, the undo record TAMBRIEL.UND (MB, 10^6 bytes)"
fmt3="%-${w}s %6s %6s %6s %8s %7s %7s %12s %10s %10s %7s %7s %7s\n"
printf "$fmt3" board "tool" "floor" "guard" "tool" "floor" "guard" "tool" "floor" "guard" "t/guard" "reports" "undo"
printf "$fmt3" "" MiB MiB MiB faults faults faults calls calls calls calls "" MB
printf "$fmt3" "$dash" ------ ------ ------ -------- ------- ------- ------------ ---------- ---------- ------- ------- -------
callcell() { local c=${calls[$1,$2]:-} s=${syncs[$1,$2]:-}; if num "$c"; then echo "$c ($s)"; else echo "-"; fi; }
megabytes() { num "${1:-}" && calc "printf \"%.2f\", $1 / 1e6" || echo "-"; }
for i in "${!labels[@]}"; do
  printf "$fmt3" "${labels[$i]}" \
    "$(mib "${mem[$i,tool]:-}")" "$(mib "${mem[$i,floor]:-}")" "$(mib "${mem[$i,guard]:-}")" \
    "$(faults "${mem[$i,tool]:-}")" "$(faults "${mem[$i,floor]:-}")" "$(faults "${mem[$i,guard]:-}")" \
    "$(callcell "$i" tool)" "$(callcell "$i" floor)" "$(callcell "$i" guard)" \
    "$(ratio3 "${calls[$i,tool]:-}" "${calls[$i,guard]:-}")" "${reports[$i]:--}" "$(megabytes "${undo[$i]:-}")"
done

if ((${#counted[@]})); then
  echo
  echo "user-space instructions, one run each under valgrind --tool=cachegrind (I refs, millions;"
  echo "both digest with the portable SHA-256 there)"
  fmt4="%-${w}s %12s %12s %8s\n"
  printf "$fmt4" board tool guard t/guard
  printf "$fmt4" "$dash" ------------ ------------ --------
  millions() { num "${1:-}" && calc "printf \"%.1f\", $1 / 1e6" || echo "-"; }
  for i in "${!labels[@]}"; do
    [[ -n ${counted[$i]:-} ]] || continue
    printf "$fmt4" "${labels[$i]}" "$(millions "${instr[$i,tool]:-}")" "$(millions "${instr[$i,guard]:-}")" \
      "$(ratio3 "${instr[$i,tool]:-}" "${instr[$i,guard]:-}")"
  done
fi

echo
echo "most frequent system calls"
for i in "${!labels[@]}"; do
  echo "  ${labels[$i]}"
  for p in tool guard; do printf "    %-6s %s\n" "$p" "${kinds[$i,$p]:--}"; done
done

# What a menu file, a bad reference and the other files cost, from the
# differences between boards.
echo
echo "per unit (differences between boards)"
sizes=($SIZES)
if ((${#sizes[@]} >= 2)); then
  lo=${sizes[0]} hi=${sizes[-1]}
  a=${clean_at[$lo]} b=${clean_at[$hi]}
  for p in tool floor guard; do
    line="  a menu file ($lo to $hi menus), $p:"
    if num "${calls[$a,$p]:-}" && num "${calls[$b,$p]:-}"; then
      line+=" $(calc "printf \"%.2f\", (${calls[$b,$p]} - ${calls[$a,$p]}) / ($hi - $lo)") calls"
    fi
    if num "${med[$a,$p]:-}" && num "${med[$b,$p]:-}"; then
      line+=", $(calc "printf \"%.0f\", (${med[$b,$p]} - ${med[$a,$p]}) / ($hi - $lo)") us"
    fi
    ka=$(field "${mem[$a,$p]:-}" 1) kb=$(field "${mem[$b,$p]:-}" 1)
    if num "$ka" && num "$kb"; then
      line+=", $(calc "printf \"%.1f\", ($kb - $ka) / ($hi - $lo)") KiB of peak memory"
    fi
    echo "$line"
  done
fi
declare -A per_ref
for m in $SIZES; do
  a=${clean_at[$m]} b=${bad_at[$m]:-}
  [[ -n $b ]] || continue
  n=${reports[$b]:-0}
  if num "${calls[$a,tool]:-}" && num "${calls[$b,tool]:-}" && ((n > 0)); then
    per_ref[$m]=$(calc "printf \"%.2f\", (${calls[$b,tool]} - ${calls[$a,tool]}) / $n")
    line="  a bad reference ($m menus, $n reports), tool: ${per_ref[$m]} calls"
    if num "${med[$a,tool]:-}" && num "${med[$b,tool]:-}"; then
      line+=", $(calc "printf \"%.1f\", (${med[$b,tool]} - ${med[$a,tool]}) / $n") us"
    fi
    if num "${calls[$a,guard]:-}" && num "${calls[$b,guard]:-}"; then
      line+="; guard: $(calc "printf \"%.2f\", (${calls[$b,guard]} - ${calls[$a,guard]}) / $n") calls"
    fi
    echo "$line"
  fi
done
if [[ -n ${deep[bad,far]:-} ]]; then
  n=${deep[bad,reports]}
  for where in near far; do
    if num "${deep[clean,$where]}" && num "${deep[bad,$where]}" && ((n > 0)); then
      per_ref[$where]=$(calc "printf \"%.2f\", (${deep[bad,$where]} - ${deep[clean,$where]}) / $n")
    fi
  done
  echo "  a bad reference ($SMALL_MENUS menus, $n reports), tool, board folder $DEEP folders deeper:" \
       "${per_ref[near]:-?} calls as deep as the others, ${per_ref[far]:-?} calls deeper"
fi
if [[ -n $folder_at ]]; then
  a=$small_clean_at b=$folder_at
  line="  $OTHERS other files in the board folder, tool:"
  num "${calls[$a,tool]:-}" && num "${calls[$b,tool]:-}" &&
    line+=" $((${calls[$b,tool]} - ${calls[$a,tool]})) calls"
  num "${med[$b,twin]:-}" && num "${med[$b,tool]:-}" &&
    line+=", $(ms $((${med[$b,tool]%.*} - ${med[$b,twin]%.*}))) ms" &&
    line+=" (the clean board of the same rounds: $(ms "${med[$b,twin]}") ms, spread ${spr[$b,twin]}%)"
  echo "$line"
fi

# --- the targets -------------------------------------------------------------------
echo
held=1
verdict() {  # yes|no|unmeasured TEXT
  case $1 in
    yes) echo "  holds:          $2" ;;
    no)  echo "  DOES NOT HOLD:  $2"; held=0 ;;
    *)   echo "  NOT MEASURED:   $2"; held=0 ;;
  esac
}
compare() {  # VALUE OP LIMIT -> yes|no|unmeasured
  num "${1:-}" || { echo unmeasured; return; }
  calc "print (($1 $2 $3) ? \"yes\" : \"no\")"
}
suffix() { [[ $1 == bad ]] && echo ", bad refs"; }
echo "targets:"
# board_of M KIND -> the index of the board, or nothing; name_of M KIND -> its label.
board_of() { if [[ $2 == clean ]]; then echo "${clean_at[$1]:-}"; else echo "${bad_at[$1]:-}"; fi; }
name_of() { local i; i=$(board_of "$1" "$2"); if [[ -n $i ]]; then echo "${labels[$i]}"; else echo "$AREAS areas, $1 menus$(suffix "$2")"; fi; }
for m in 100 1000 10000; do
  for kind in clean bad; do
    i=$(board_of $m $kind) name=$(name_of $m $kind)
    if [[ -z $i ]] || ((RUNS < 15)); then
      verdict unmeasured "/C at most 1.1x the guarded floor's time, median of 15 or more paired rounds, $name"
      continue
    fi
    read -r pm plo phi <<<"${pair[$i,guard]:-- - -}"
    verdict "$(compare "$pm" "<=" 1.1)" \
      "/C at most 1.1x the guarded floor's time, median of $RUNS paired rounds, $name (${pm}x, quartiles $plo-$phi)"
  done
done
for m in 100 1000 10000; do
  for kind in clean bad; do
    i=$(board_of $m $kind) name=$(name_of $m $kind)
    if [[ -z $i || $INSTR != 1 ]]; then
      verdict unmeasured "/C at most 1.05x the guarded floor's user-space instructions, $name"
      continue
    fi
    r=$(ratio3 "${instr[$i,tool]:-}" "${instr[$i,guard]:-}")
    verdict "$(compare "$r" "<=" 1.05)" "/C at most 1.05x the guarded floor's user-space instructions, $name (${r}x)"
  done
done
for m in 100 1000 10000; do
  for kind in clean bad; do
    i=$(board_of $m $kind) name=$(name_of $m $kind)
    if [[ -z $i ]]; then
      verdict unmeasured "/C at most 1.10x the guarded floor's system calls, $name"
      continue
    fi
    r=$(ratio3 "${calls[$i,tool]:-}" "${calls[$i,guard]:-}")
    verdict "$(compare "$r" "<=" 1.10)" "/C at most 1.10x the guarded floor's system calls, $name (${r}x)"
  done
done
# As many flushes as the guarded floor, on every board.
unequal="" flushed_boards=0
for i in "${!labels[@]}"; do
  if num "${syncs[$i,tool]:-}" && num "${syncs[$i,guard]:-}" && num "${calls[$i,tool]:-}" && num "${calls[$i,guard]:-}"; then
    flushed_boards=$((flushed_boards + 1))
    [[ ${syncs[$i,tool]} == "${syncs[$i,guard]}" ]] ||
      unequal+="${unequal:+; }${labels[$i]}: ${syncs[$i,tool]} against ${syncs[$i,guard]}"
  else
    unequal+="${unequal:+; }${labels[$i]}: not counted"
  fi
done
if [[ -n $unequal ]]; then
  verdict "$( ((flushed_boards > 0)) && echo no || echo unmeasured)" "/C makes as many flush calls as the guarded floor on every board ($unequal)"
else
  verdict yes "/C makes as many flush calls as the guarded floor on every board ($flushed_boards boards)"
fi
i=${clean_at[10000]:-}
if [[ -n $i ]] && num "${undo[$i]:-}"; then
  verdict "$(compare "${undo[$i]}" "<=" 7750000)" \
    "the undo record at most 7.75 MB, ${labels[$i]} ($(megabytes "${undo[$i]}") MB)"
else
  verdict unmeasured "the undo record at most 7.75 MB, $AREAS areas, 10000 menus"
fi
for m in 1000 10000; do
  for kind in clean bad; do
    if [[ $kind == clean ]]; then i=${clean_at[$m]:-}; else i=${bad_at[$m]:-}; fi
    [[ -n $i ]] || { verdict unmeasured "/C below the durable copy, $AREAS areas, $m menus$(suffix "$kind")"; continue; }
    r=$(ratio "${med[$i,tool]:-}" "${med[$i,copy]:-}")
    verdict "$(compare "$r" "<" 1)" "/C below the durable copy, ${labels[$i]} (${r}x)"
  done
done
for kind in clean bad; do
  if [[ $kind == clean ]]; then i=${clean_at[10]:-}; else i=${bad_at[10]:-}; fi
  [[ -n $i ]] || { verdict unmeasured "/C with 10 menus makes fewer than 1,000 system calls$(suffix "$kind")"; continue; }
  c=${calls[$i,tool]:-}
  verdict "$(compare "$c" "<" 1000)" "/C makes fewer than 1,000 system calls, ${labels[$i]} (${c:-?})"
done
# Constant: the same number of calls for each bad reference on every board
# measured, and wherever the board folder lies.
vals=()
for k in "${!per_ref[@]}"; do vals+=("${per_ref[$k]}"); done
if ((${#vals[@]} >= 2)); then
  lo=$(printf '%s\n' "${vals[@]}" | sort -g | head -n 1) hi=$(printf '%s\n' "${vals[@]}" | sort -g | tail -n 1)
  verdict "$(compare "$(calc "print $hi - $lo")" "<=" 0.5)" \
    "a constant number of system calls per bad reference (from $lo to $hi over $((${#vals[@]})) boards)"
else
  verdict unmeasured "a constant number of system calls per bad reference (needs two boards with bad refs)"
fi
for kind in clean bad; do
  if [[ $kind == clean ]]; then i=${clean_at[10000]:-}; else i=${bad_at[10000]:-}; fi
  [[ -n $i ]] || { verdict unmeasured "peak memory under 32 MiB at 10,000 menus$(suffix "$kind")"; continue; }
  v=$(mib "${mem[$i,tool]:-}")
  verdict "$(compare "$v" "<" 32)" "peak memory under 32 MiB, ${labels[$i]} ($v MiB)"
done
if [[ -n $folder_at ]]; then
  r=$(ratio "${med[$folder_at,tool]:-}" "${med[$folder_at,twin]:-}")
  verdict "$(compare "$r" "<=" 1.5)" \
    "a board folder with $OTHERS other files costs at most 1.5x a clean one, $SMALL_MENUS menus (${r}x)"
else
  verdict unmeasured "a board folder with 10,000 other files costs at most 1.5x a clean one"
fi
if [[ -n $big_at ]]; then
  r=$(ratio "${med[$big_at,tool]:-}" "${med[$big_at,guard]:-}")
  verdict "$(compare "$r" "<=" 2)" "/C on $BIG_AREAS records at most 2x the guarded floor (${r}x)"
else
  verdict unmeasured "/C on 32,767 records at most 2x the guarded floor"
fi

if ((${#failures[@]})); then
  echo
  echo "failed runs:"
  printf '  %s\n' "${failures[@]}"
fi
if ((${#failures[@]})) || ((!held)); then exit 1; fi
exit 0
