#!/bin/sh
# Speed and memory of spotgen on 2048 x 2048 and 4096 x 4096 images, side by side with netpbm
# making a noise image of the same size as plain PGM (pgmnoise | pamtopnm -plain).
#
#   bench/spotgen/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
. "$(dirname "$0")/../lib.sh"

for side in 2048 4096; do
  echo "== $side x $side"
  comparetimes 10 \
    -n netpbm "pgmnoise $side $side | pamtopnm -plain > $work/noise.pgm" \
    -n spotgen "$build/bin/spotgen --width $side --height $side $work/spots.pgm $work/truth.txt" \
    -n "spotgen --noise 0" "$build/bin/spotgen --width $side --height $side --noise 0 $work/spots.pgm $work/truth.txt"
  kib=$(peakkib "$build/bin/spotgen" --width "$side" --height "$side" "$work/spots.pgm" "$work/truth.txt")
  echo "spotgen peak resident memory: $kib KiB"
done
