#!/bin/bash
# bench/gridfind/batch.sh [BUILD [SCANS [SIZE [PERIOD]]]]: the cost of whole scans, all measured
# in this one run on SCANS (default 20) spotgen scans of SIZE x SIZE pixels (default 4096),
# spots PERIOD pixels apart (default 10):
#   1. one scan, side by side: gridfind (one process per processor) and the scripted numpy/scipy
#      peer bench/peer/gridpeer.py, wall clock and CPU (user + system) of each, their lines
#      scored against the truth, and gridfind's steps with their wall clock and CPU;
#   2. the batch: gridfind -j P --batch over all the scans, P the processors (at most 15),
#      scans per second and CPU seconds per scan.
set -eu -o pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
scans=${2:-20}
size=${3:-4096}
period=${4:-10}
parallel=$(nproc)
[ "$parallel" -le 15 ] || parallel=15
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$build/bin
peer=$top/bench/peer/gridpeer.py

mkdir "$work/scans"
seq 1 "$scans" | xargs -P "$parallel" -I '{}' "$bin/spotgen" --width "$size" --height "$size" \
  --rowperiod "$period" --colperiod "$period" --radius "$(echo "$period / 4" | bc -l)" \
  --noise 8 --missing 0.02 --rotation 0.3 --seed '{}' "$work/scans/scan{}.pgm" \
  "$work/truth{}.txt"

# measure NAME COMMAND...: appends "NAME wall cpu" to $work/measured.txt.
measure() {
  local name=$1
  shift
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" 2> "$work/$name.log" > /dev/null ||
    { cat "$work/$name.log" >&2; exit 1; }
  read -r wall user system < "$work/time.txt"
  echo "$name $wall $(echo "$user + $system" | bc)" >> "$work/measured.txt"
}

measure gridfind "$bin/gridfind" --times "$work/times.tsv" -- "$work/scans/scan1.pgm" "$work/one"
measure peer "$peer" "$work/scans/scan1.pgm" "$work/peer.txt"
measure batch "$bin/gridfind" -j "$parallel" --batch "$work/batch" "$work/scans"

echo "processors: $(nproc), batch -j $parallel, $scans scans of ${size}^2, period $period"
echo
echo "one scan, side by side"
awk '$1 != "batch" { printf "  %-9s wall %7.2f s  CPU %7.2f s\n", $1, $2, $3; w[$1] = $2; c[$1] = $3 }
  END { printf "  gridfind / peer: wall %.2f, CPU %.2f\n", w["gridfind"] / w["peer"],
        c["gridfind"] / c["peer"] }' "$work/measured.txt"
for found in "gridfind $work/one/grid.txt" "gridfind-svm $work/one/grid-svm.txt" \
  "peer $work/peer.txt"; do
  set -- $found
  printf '  %-13s %s\n' "$1" "$("$build/bench/gridscore/gridscore" "$size" "$size" "$work/truth1.txt" "$2" 2>&1 |
    paste -s -d ' ')"
done
echo
echo "gridfind's steps on that scan: wall clock and CPU seconds"
awk -F '\t' '{ printf "  %-28s %8.3f %8.3f\n", $1, $2, $3 }' "$work/times.tsv"
echo
echo "the batch"
awk -v scans="$scans" '$1 == "batch" {
  printf "  wall %7.2f s, %.3f scans per second, CPU %.2f s per scan\n", $2, scans / $2, $3 / scans }' \
  "$work/measured.txt"
failed=$(awk -F '\t' 'NR > 1 && $2 != 0' "$work/batch/summary.tsv" | wc -l)
echo "  scans failed: $failed of $scans"
