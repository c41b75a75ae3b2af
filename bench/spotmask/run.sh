#!/bin/sh
# Speed and memory of spotmask on spotgen images of 2048 x 2048 and 4096 x 4096, side by side
# with a netpbm round trip of the same file (pamtopnm -plain: read and write plain PGM) and with
# netpbm's own thresholding (pamthreshold -simple, which writes a bitmap).
#
#   bench/spotmask/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
. "$(dirname "$0")/../lib.sh"

for side in 2048 4096; do
  image="$work/spots-$side.pgm"
  "$build/bin/spotgen" --width "$side" --height "$side" "$image" "$work/truth.txt"
  echo "== $side x $side, $(du -m "$image" | cut -f1) MB of text"
  comparetimes 10 \
    -n "netpbm round trip" "pamtopnm -plain < $image > $work/round.pgm" \
    -n "netpbm pamthreshold" "pamthreshold -simple < $image > $work/mask.pbm" \
    -n "spotmask (Otsu)" "$build/bin/spotmask $image $work/masked.pgm 2>/dev/null" \
    -n "spotmask --threshold 80" "$build/bin/spotmask --threshold 80 $image $work/masked.pgm 2>/dev/null"
  kib=$(peakkib "$build/bin/spotmask" "$image" "$work/masked.pgm")
  echo "spotmask peak resident memory: $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
done
