#!/bin/sh
# bench/gridfit/phasebias.sh [BUILD [NOISE]]: the bias of gridfit's lines at each sub-pixel phase
# 0, 0.1, ..., 0.9 (the lattice put there along both axes of a 300 x 300 scan, as
# centres.sh does), for discs drawn by the share of each pixel they cover (spotgen --coverage 16)
# and for gaussians, of radius 1.5 to 6 and a few radii between, with noise NOISE (0). One row
# per shape and radius: the mean signed error of the lines at each phase, in pixels.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
noise=${2:-0}
cd "$work"
printf '%-11s' case
for f in 0 1 2 3 4 5 6 7 8 9; do printf ' %7s' "0.$f"; done
echo
for shape in disc gauss; do
  for radius in 1.5 2 2.5 2.76 3 3.5 3.85 4 6; do
    period=$(awk -v r="$radius" 'BEGIN { p = int(4 * r + 4); print p < 8 ? 8 : p }')
    printf '%-11s' "$shape r$radius"
    for f in 0 1 2 3 4 5 6 7 8 9; do
      offset=$(awk -v p="$period" -v f="0.$f" 'BEGIN { print p / 2 + f }')
      "$bin/spotgen" --width 300 --height 300 --rowperiod "$period" --colperiod "$period" \
        --rowoffset "$offset" --coloffset "$offset" --radius "$radius" --shape "$shape" \
        --coverage 16 --noise "$noise" scan.pgm truth.txt
      "$bin/spotmask" scan.pgm masked.pgm 2> /dev/null
      "$bin/gridfit" scan.pgm masked.pgm grid.txt spots.tsv lattice.txt 2> /dev/null
      "$build/bench/gridscore/gridscore" 300 300 truth.txt grid.txt 2> /dev/null |
        awk '{ printf " %+7.4f", $16 }'
    done
    echo
  done
done
