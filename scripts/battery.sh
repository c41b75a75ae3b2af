#!/bin/sh
# The accuracy battery: makes a table of scans with spotgen, runs a grid finder on each, scores
# what it found against the truth with gridscore and prints one row per case: the case, the
# lines matched once of those expected, missing and extra, the worst and mean error in pixels,
# the status of the score and the run time.
#
#   scripts/battery.sh [-b BUILD] [-w WORKDIR] [-k] [COMMAND [ARGUMENT]...]
#
# COMMAND is run as COMMAND ARGUMENT... IMAGE OUTDIR and must leave OUTDIR/grid.txt (default
# BUILD/bin/gridfind; BUILD defaults to build). Every case works in WORKDIR/CASE (default a
# temporary folder, removed at the end unless -k). Exits with 1 when a case fails its bounds:
# every gap line between two spot rows (columns) that show a spot found once, no other line,
# worst error at most 0.15 pixel and mean at most 0.05.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
work=
keep=no
while getopts b:w:k flag; do
  case $flag in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=yes ;;
    *) echo "battery: usage: battery.sh [-b BUILD] [-w WORKDIR] [-k] [COMMAND [ARGUMENT]...]" >&2
       exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "$build" && pwd)
[ $# -gt 0 ] || set -- "$build/bin/gridfind"
if [ -z "$work" ]; then
  work=$(mktemp -d)
  [ "$keep" = yes ] || trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# name, then the spotgen options of the case.
cases() {
  cat <<'CASES'
period6          --width 256 --height 256 --rowperiod 6 --colperiod 6 --radius 1.5
period13.3       --width 512 --height 384 --rowperiod 13.3 --colperiod 13.3 --radius 3
period40         --width 640 --height 640 --rowperiod 40 --colperiod 40 --radius 9
unequal16x18     --width 540 --height 384 --rowperiod 16 --colperiod 18 --radius 4
unequal24x32     --width 512 --height 512 --rowperiod 24 --colperiod 32 --radius 6
unequal7x11.5    --width 400 --height 300 --rowperiod 7 --colperiod 11.5 --radius 2
rotation1        --width 512 --height 512 --rowperiod 16 --colperiod 16 --rotation 1
rotation3        --width 512 --height 512 --rowperiod 17.3 --colperiod 15 --rotation -3
noise15          --width 512 --height 512 --noise 15
missing10        --width 512 --height 512 --missing 0.1
missing20        --width 512 --height 512 --missing 0.2 --seed 5
aspect0.6        --width 512 --height 512 --rowperiod 16 --colperiod 20 --radius 5 --aspect 0.6
ramp3x           --width 512 --height 512 --peak 40 --ramp 120 --rampangle 30 --noise 3
borderscut       --width 501 --height 371 --rowperiod 16 --colperiod 18 --rowoffset 3 --coloffset -2.5
sizes+blur+salt  --width 512 --height 512 --sizespread 0.2 --blur 1.2 --salt 0.005 --radius 3.5
everything       --width 600 --height 500 --rowperiod 14 --colperiod 19 --rotation 2 --noise 8 --missing 0.15 --aspect 0.6 --radius 5 --rowoffset 1
big13.3          --width 2048 --height 2048 --rowperiod 13.3 --colperiod 13.3 --radius 3
big17.3          --width 2048 --height 2048 --rowperiod 17.3 --colperiod 17.3 --radius 4 --rotation 0.5
CASES
}

# The value of option $1 among the remaining arguments, or $2 when it is not there.
optionvalue() {
  name=$1 value=$2
  shift 2
  while [ $# -gt 1 ]; do
    [ "$1" = "$name" ] && value=$2
    shift
  done
  printf '%s\n' "$value"
}

now() { date +%s.%N; }

printf '%-16s %-9s %7s %5s %8s %8s %6s %7s\n' case lines missing extra worst mean score seconds
cases | while read -r name options; do
  dir=$work/$name
  mkdir -p "$dir"
  # The options are words of this script's own table, split on purpose.
  # shellcheck disable=SC2086
  rows=$(optionvalue --height 512 $options)
  # shellcheck disable=SC2086
  columns=$(optionvalue --width 512 $options)
  # shellcheck disable=SC2086
  "$build/bin/spotgen" $options "$dir/scan.pgm" "$dir/truth.txt"
  start=$(now)
  "$@" "$dir/scan.pgm" "$dir/found" > "$dir/run.log" 2>&1 || true
  end=$(now)
  found=$dir/found/grid.txt
  if [ ! -f "$found" ]; then
    found=$dir/nothing.txt  # a run that found no grid found no line
    : > "$found"
  fi
  status=0
  # expected E found F matched M missing S extra X worst W mean A
  line=$("$build/bench/gridscore/gridscore" --worst 0.15 --mean 0.05 "$rows" "$columns" "$dir/truth.txt" \
    "$found" 2> "$dir/score.log") || status=$?
  awk -v name="$name" -v line="$line" -v status="$status" -v start="$start" -v end="$end" \
    'BEGIN { split(line, w, " ");
             printf "%-16s %-9s %7s %5s %8s %8s %6s %7.2f\n", name, w[6] "/" w[2], w[8],
                    w[10], w[12], w[14], status == 0 ? "ok" : "FAIL", end - start }'
  [ "$status" -eq 0 ] || echo "$name" >> "$work/failed"
done
[ ! -s "$work/failed" ]
