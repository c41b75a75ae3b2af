#!/bin/sh
# bench/gridfit/run.sh [BUILD]: gridfit on a 2048 x 2048 scan of 13.3 x 17.3 px spots turned
# 0.5 degrees, against the whole chain's cost there (tens of seconds): the fit should take well
# under a tenth of it. Prints the seconds and the peak memory of gridfit.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
"$bin/spotgen" --width 2048 --height 2048 --rowperiod 13.3 --colperiod 17.3 --radius 3.5 \
  --noise 8 --rotation 0.5 --missing 0.02 "$work/scan.pgm" "$work/truth.txt"
"$bin/spotmask" "$work/scan.pgm" "$work/masked.pgm" 2>/dev/null
/usr/bin/time -f "gridfit: %e s, %M KiB peak" "$bin/gridfit" "$work/scan.pgm" "$work/masked.pgm" \
  "$work/grid.txt" "$work/spots.tsv" "$work/lattice.txt"
