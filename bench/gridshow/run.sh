#!/bin/sh
# Speed and memory of gridshow on spotgen images of 2048 x 2048 and 4096 x 4096 with their true
# gap lines, side by side with netpbm turning the same plain PGM into a binary PPM (ppmtoppm).
#
#   bench/gridshow/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
. "$(dirname "$0")/../lib.sh"

for side in 2048 4096; do
  image="$work/spots-$side.pgm"
  "$build/bin/spotgen" --width "$side" --height "$side" "$image" "$work/truth.txt"
  "$build/bin/spotmask" "$image" "$work/masked.pgm" 2>/dev/null
  "$build/bin/spotbox" "$work/masked.pgm" "$work/boxes.pgm" "$work/groups.txt" -nolimits 2>/dev/null
  echo "== $side x $side, $(grep -c '^[hv]' "$work/truth.txt") lines, $(wc -l < "$work/groups.txt") boxes"
  comparetimes 10 \
    -n "netpbm ppmtoppm" "ppmtoppm < $image > $work/netpbm.ppm" \
    -n "gridshow" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm 2>/dev/null" \
    -n "gridshow with boxes" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm $work/groups.txt 2>/dev/null"
  kib=$(peakkib "$build/bin/gridshow" "$image" "$work/truth.txt" "$work/grid.ppm" "$work/groups.txt")
  echo "gridshow peak resident memory: $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
done
