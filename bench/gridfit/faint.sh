#!/bin/sh
# bench/gridfit/faint.sh [BUILD]: gridfit on faint spots, peaks of 2 to 6 noise deviations over a
# background of 60 (and of 1000 in 16 bits), gaussians and discs, two seeds each, beside the
# scripted numpy/scipy peer (bench/peer/gridpeer.py) when /usr/bin/python3 has numpy and scipy.
# One row per scan: gridfit's status, lines found of the true ones, worst and mean line error,
# bias and seconds, then the peer's lines, worst and mean. Noise alone and a single row must
# fail.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
peer=$top/bench/peer/gridpeer.py
cd "$work"
printf '%-34s %6s %9s %7s %7s %7s %7s   %-24s\n' case status lines worst mean bias seconds peer
row() {
  name=$1 width=$2 height=$3
  shift 3
  "$bin/spotgen" --width "$width" --height "$height" "$@" scan.pgm truth.txt
  "$bin/spotmask" scan.pgm masked.pgm 2> /dev/null
  start=$(date +%s.%N)
  status=0
  "$bin/gridfit" scan.pgm masked.pgm grid.txt spots.tsv lattice.txt 2> err.txt || status=$?
  end=$(date +%s.%N)
  if [ "$status" -eq 0 ]; then
    found=$("$build/bench/gridscore/gridscore" "$height" "$width" truth.txt grid.txt 2> /dev/null |
      awk '{ printf "%4d/%-4d %7.4f %7.4f %7.4f", $6, $2, $12, $14, $16 }')
  else
    found="$(printf '%9s %7s %7s %7s' - - - -)"
  fi
  peerscore=-
  if /usr/bin/python3 -c 'import numpy, scipy' 2> /dev/null &&
    /usr/bin/python3 "$peer" scan.pgm peer.txt 2> /dev/null; then
    peerscore=$("$build/bench/gridscore/gridscore" "$height" "$width" truth.txt peer.txt 2> /dev/null |
      awk '{ printf "%d/%d %.4f %.4f", $6, $2, $12, $14 }')
  fi
  printf '%-34s %6d %s %7.2f   %s\n' "$name" "$status" "$found" "$(echo "$end - $start" | bc)" \
    "$peerscore"
}
for seed in 1 2; do
  for shape in gauss disc; do
    row "$shape r3, peak 30, noise 10, s$seed" 512 512 --shape "$shape" --radius 3 --peak 30 \
      --noise 10 --background 60 --spread 0 --seed "$seed"
    row "$shape r2, peak 18, noise 6, s$seed" 512 512 --shape "$shape" --radius 2 --peak 18 \
      --noise 6 --background 60 --spread 0 --rowperiod 12 --colperiod 12 --seed "$seed"
    row "$shape r4, peak 60, noise 20, s$seed" 768 768 --shape "$shape" --radius 4 --peak 60 \
      --noise 20 --background 60 --spread 0 --rowperiod 20 --colperiod 20 --rotation 2 \
      --seed "$seed"
    row "$shape r3, peak 50, noise 10, s$seed" 1024 1024 --shape "$shape" --radius 3 --peak 50 \
      --noise 10 --background 60 --spread 0 --seed "$seed"
    row "16-bit $shape r3, peak 120, noise 40, s$seed" 512 512 --maxgrey 65535 --shape "$shape" \
      --radius 3 --peak 120 --noise 40 --background 1000 --spread 0 --seed "$seed"
    row "ramp $shape r4, peak 30, noise 10, s$seed" 1024 768 --shape "$shape" --radius 4 \
      --peak 30 --noise 10 --background 60 --ramp 104 --rampangle 260 --rowperiod 18 \
      --colperiod 20 --rotation 1.5 --seed "$seed"
  done
done
row "noise only" 512 512 --peak 0 --noise 10 --background 60
row "one row" 512 40 --rowperiod 30 --colperiod 16 --rowoffset 20 --noise 10
