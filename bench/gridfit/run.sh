#!/bin/sh
# bench/gridfit/run.sh [BUILD]: gridfit on a 2048 x 2048 scan of 13.3 x 17.3 px spots turned
# 0.5 degrees, against the whole chain's cost there (tens of seconds): the fit should take well
# under a tenth of it. Prints the seconds and the peak memory of gridfit; then the seconds on a
# 2048 x 2048 scan of 42,000 spots of period 10, beside the figures measured there when the trim
# rounds, the medians and the neighbour walk were made faster.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
"$bin/spotgen" --width 2048 --height 2048 --rowperiod 13.3 --colperiod 17.3 --radius 3.5 \
  --noise 8 --rotation 0.5 --missing 0.02 "$work/scan.pgm" "$work/truth.txt"
"$bin/spotmask" "$work/scan.pgm" "$work/masked.pgm" 2>/dev/null
/usr/bin/time -f "gridfit: %e s, %M KiB peak" "$bin/gridfit" "$work/scan.pgm" "$work/masked.pgm" \
  "$work/grid.txt" "$work/spots.tsv" "$work/lattice.txt"

"$bin/spotgen" --width 2048 --height 2048 --rowperiod 10 --colperiod 10 --radius 2.5 --noise 5 \
  "$work/dense.pgm" "$work/densetruth.txt"
"$bin/spotmask" "$work/dense.pgm" "$work/densemasked.pgm" 2>/dev/null
cd "$work"
comparetimes 20 -N --command-name "gridfit, period 10" \
  "$bin/gridfit dense.pgm densemasked.pgm grid.txt spots.tsv lattice.txt"
echo "period 10, measured side by side (hyperfine, 30 runs): 287 ms before (user 231 ms)," \
  "192 ms after (user 137 ms), 1.49 times faster"
