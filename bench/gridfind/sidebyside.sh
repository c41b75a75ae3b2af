#!/bin/bash
# bench/gridfind/sidebyside.sh OLDBUILD NEWBUILD [ROUNDS [SIZE [PERIOD]]]: two builds of gridfind
# and the scripted peer on one spotgen scan of SIZE x SIZE pixels (default 4096), spots PERIOD
# pixels apart (default 10), in ROUNDS (default 3) rounds of old, new, peer in turn, so that a
# shared machine's load falls on all three alike:
#   1. CPU seconds (user + system) and wall clock of each, their means, and the new build's CPU
#      as a share of the old one's and of the peer's;
#   2. the CPU seconds of every step (gridfind --times), mean over the rounds, old beside new;
#   3. whether the two builds wrote the same bytes (grid, report, spot table, the chain's grid,
#      picture);
#   4. with CALLGRIND=N, the instructions of gridfit and gridshow of each build under callgrind on
#      a scan of N x N pixels (2048 is a few minutes);
#   5. with BATCH=N, a batch of N such scans (gridfind -j P --batch, P the processors, at most
#      15) by each build: scans per second and CPU seconds per scan.
set -eu -o pipefail
# Each build is named by its variable, which the rounds take by name: ${!build}.
# shellcheck disable=SC2034
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
rounds=${3:-3}
size=${4:-4096}
period=${5:-10}
top=$(cd "$(dirname "$0")/../.." && pwd)
peer=$top/bench/peer/gridpeer.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# scan SIZE NAME: a spotgen scan like batch.sh's, seeded by the rest of the name.
scan() {
  "$new/bin/spotgen" --width "$1" --height "$1" --rowperiod "$period" --colperiod "$period" \
    --radius "$(echo "$period / 4" | bc -l)" --noise 8 --missing 0.02 --rotation 0.3 \
    --seed "${3:-1}" "$2" "$work/truth.txt"
}

# timed NAME COMMAND...: appends "NAME wall cpu" to $work/whole.txt.
timed() {
  local name=$1
  shift
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" > /dev/null 2> "$work/$name.log" ||
    { cat "$work/$name.log" >&2; exit 1; }
  read -r wall user system < "$work/time.txt"
  echo "$name $wall $(echo "$user + $system" | bc)" >> "$work/whole.txt"
}

scan "$size" "$work/scan.pgm"
for round in $(seq 1 "$rounds"); do
  for build in old new; do
    dir=${!build}
    rm -rf "${work:?}/$build"
    timed "$build" "$dir/bin/gridfind" --times "$work/times-$build-$round.tsv" -- \
      "$work/scan.pgm" "$work/$build"
  done
  timed peer /usr/bin/python3 "$peer" "$work/scan.pgm" "$work/peer.txt"
done

echo "processors: $(nproc), load $(cut -d ' ' -f 1-3 /proc/loadavg), $rounds rounds, ${size}^2," \
  "period $period"
echo
echo "whole runs: mean wall clock and CPU seconds"
awk '{ wall[$1] += $2; cpu[$1] += $3; n[$1]++ }
  END {
    split("old new peer", order, " ")
    for (k = 1; k <= 3; ++k) {
      b = order[k]
      printf "  %-5s wall %7.2f s  CPU %7.2f s\n", b, wall[b] / n[b], cpu[b] / n[b]
    }
    printf "  new CPU / old %.3f, new CPU / peer %.3f\n", cpu["new"] / cpu["old"], \
      (cpu["new"] / n["new"]) / (cpu["peer"] / n["peer"])
  }' "$work/whole.txt"
echo
echo "CPU seconds per step, mean of the rounds"
for build in old new; do
  cat "$work"/times-"$build"-*.tsv | awk -F '\t' -v b="$build" '{ print b "\t" $1 "\t" $3 }'
done | awk -F '\t' -v rounds="$rounds" '
  !($2 in seen) { seen[$2] = 1; steps[++count] = $2 }
  { cpu[$1, $2] += $3 }
  END {
    printf "  %-28s %8s %8s\n", "step", "old", "new"
    for (k = 1; k <= count; ++k) {
      s = steps[k]
      printf "  %-28s %8.3f %8.3f\n", s, cpu["old", s] / rounds, cpu["new", s] / rounds
    }
  }'
echo
differ=""
for file in grid.txt grid.json spots.tsv grid-svm.txt grid.png; do
  cmp -s "$work/old/$file" "$work/new/$file" || differ="$differ $file"
done
echo "outputs of the two builds: ${differ:-the same bytes}"

if [ -n "${CALLGRIND:-}" ]; then
  echo
  echo "instructions under callgrind, ${CALLGRIND}^2"
  scan "$CALLGRIND" "$work/small.pgm"
  "$new/bin/spotmask" --binary -- "$work/small.pgm" "$work/small-masked.pgm" 2> /dev/null
  for build in old new; do
    dir=${!build}
    mkdir -p "$work/cg-$build"
    (
      cd "$work/cg-$build"
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$dir/bin/gridfit" \
        --summary row.tsv --curves curves.txt -- ../small.pgm ../small-masked.pgm grid.txt \
        spots.tsv lattice.txt > /dev/null 2> gridfit.cg
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$dir/bin/gridshow" --spots \
        spots.tsv --lattice lattice.txt --summary row.tsv --legend --curves curves.txt -- \
        ../small.pgm grid.txt picture.png > /dev/null 2> gridshow.cg
      for program in gridfit gridshow; do
        printf '  %-4s %-9s %s\n' "$build" "$program" \
          "$(awk '/refs:/ { print $NF }' "$program.cg")"
      done
    )
  done
fi

if [ -n "${BATCH:-}" ]; then
  parallel=$(nproc)
  [ "$parallel" -le 15 ] || parallel=15
  mkdir "$work/scans"
  for k in $(seq 1 "$BATCH"); do scan "$size" "$work/scans/scan$k.pgm" "$k"; done
  echo
  echo "a batch of $BATCH scans, -j $parallel"
  for build in old new; do
    dir=${!build}
    : > "$work/whole.txt"
    timed batch "$dir/bin/gridfind" -q -j "$parallel" --batch "$work/batch-$build" "$work/scans"
    read -r _ wall cpu < "$work/whole.txt"
    printf '  %-4s wall %7.2f s, %.3f scans per second, CPU %.2f s per scan, load %s\n' "$build" \
      "$wall" "$(echo "$BATCH / $wall" | bc -l)" "$(echo "$cpu / $BATCH" | bc -l)" \
      "$(cut -d ' ' -f 1 /proc/loadavg)"
  done
fi
