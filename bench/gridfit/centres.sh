#!/bin/sh
# bench/gridfit/centres.sh [BUILD]: how far the spot centres lean with the sub-pixel phase. On an
# integer period every spot of a scan shares its phase, so the lines are off by the centre
# estimator's error there. For gaussian spots, discs (a pixel lit by its centre alone) and discs
# drawn by the share of each pixel they cover ("area", spotgen --coverage 16), of radius 1.5 to
# 6, noise 0 and 10, the lattice is put at phases 0, 0.1, ..., 0.9 of a pixel along both axes of
# a 300 x 300 scan,
# masked by spotmask and gridded by gridfit. One row per shape, radius and noise: the lines,
# the worst and mean line error over all phases, the largest bias (the mean signed error of
# one phase) and gridfit's seconds over the ten runs.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
cd "$work"
printf '%-22s %7s %7s %7s %7s %7s\n' case lines worst mean bias seconds
for shape in gauss disc area; do
  case $shape in
    area) drawn="--shape disc --coverage 16" ;;
    *) drawn="--shape $shape" ;;
  esac
  for radius in 1.5 2 3 4 6; do
    for noise in 0 10; do
      period=$(awk -v r="$radius" 'BEGIN { p = int(4 * r + 4); print p < 8 ? 8 : p }')
      rows=""
      seconds=0
      for phase in 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9; do
        offset=$(awk -v p="$period" -v f="$phase" 'BEGIN { print p / 2 + f }')
        "$bin/spotgen" --width 300 --height 300 --rowperiod "$period" --colperiod "$period" \
          --rowoffset "$offset" --coloffset "$offset" --radius "$radius" $drawn \
          --noise "$noise" scan.pgm truth.txt
        "$bin/spotmask" scan.pgm masked.pgm 2> /dev/null
        start=$(date +%s.%N)
        "$bin/gridfit" scan.pgm masked.pgm grid.txt spots.tsv lattice.txt 2> /dev/null
        end=$(date +%s.%N)
        seconds=$(echo "$seconds + $end - $start" | bc)
        rows="$rows$("$build/bench/gridscore/gridscore" 300 300 truth.txt grid.txt 2> /dev/null)
"
      done
      printf '%s' "$rows" | awk -v name="$shape r$radius noise $noise" -v s="$seconds" '
        { lines += $6; expected += $2; if ($12 > worst) worst = $12; sum += $14 * $6
          b = $16 < 0 ? -$16 : $16; if (b > bias) bias = b }
        END { printf "%-22s %3d/%-3d %7.4f %7.4f %7.4f %7.2f\n", name, lines, expected, worst,
              sum / lines, bias, s }'
    done
  done
done
