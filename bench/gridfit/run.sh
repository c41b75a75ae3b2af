#!/bin/sh
# bench/gridfit/run.sh [BUILD [BEFORE]]: gridfit on a 2048 x 2048 scan of 13.3 x 17.3 px spots
# turned 0.5 degrees, against the whole chain's cost there (tens of seconds): the fit should take
# well under a tenth of it. Prints the seconds and the peak memory of gridfit; then the seconds on
# scans of period 10 (42,000 spots at 2048 x 2048, 160,000 at 4096 x 4096), where gridfit is on
# the chain's critical path, beside the figures measured there when it was made faster. BEFORE,
# a gridfit of an earlier build, is timed side by side with it there, and its outputs must be the
# same bytes.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
before=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
"$bin/spotgen" --width 2048 --height 2048 --rowperiod 13.3 --colperiod 17.3 --radius 3.5 \
  --noise 8 --rotation 0.5 --missing 0.02 "$work/scan.pgm" "$work/truth.txt"
"$bin/spotmask" "$work/scan.pgm" "$work/masked.pgm" 2>/dev/null
/usr/bin/time -f "gridfit: %e s, %M KiB peak" "$bin/gridfit" "$work/scan.pgm" "$work/masked.pgm" \
  "$work/grid.txt" "$work/spots.tsv" "$work/lattice.txt"

cd "$work"
for side in 2048 4096; do
  "$bin/spotgen" --width "$side" --height "$side" --rowperiod 10 --colperiod 10 --radius 2.5 \
    --noise 5 --missing 0.05 "dense$side.pgm" "densetruth$side.txt"
  "$bin/spotmask" "dense$side.pgm" "densemasked$side.pgm" 2>/dev/null
  operands="dense$side.pgm densemasked$side.pgm grid.txt spots.tsv lattice.txt"
  echo "== period 10, $side x $side: peak $(peakkib "$bin/gridfit" $operands) KiB"
  if [ -n "$before" ]; then
    mkdir -p old
    (cd old && "$before" "../dense$side.pgm" "../densemasked$side.pgm" grid.txt spots.tsv \
      lattice.txt 2> stderr.txt)
    mkdir -p new
    (cd new && "$bin/gridfit" "../dense$side.pgm" "../densemasked$side.pgm" grid.txt spots.tsv \
      lattice.txt 2> stderr.txt)
    for f in grid.txt grid.json spots.tsv lattice.txt stderr.txt; do cmp "old/$f" "new/$f"; done
    echo "before: peak $(peakkib "$before" $operands) KiB; the outputs are the same bytes"
    comparetimes 20 -N -n before "$before $operands" -n after "$bin/gridfit $operands"
  else
    comparetimes 20 -N --command-name "gridfit, period 10, $side x $side" "$bin/gridfit $operands"
  fi
done
echo "period 10, 2048 x 2048, measured side by side (hyperfine, 30 runs) when the trim rounds," \
  "the medians and the neighbour walk were made faster: 287 ms before (user 231 ms)," \
  "192 ms after (user 137 ms), 1.49 times faster"
