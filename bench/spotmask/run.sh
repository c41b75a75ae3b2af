#!/bin/sh
# Speed and memory of spotmask on spotgen images of 2048 x 2048 and 4096 x 4096, side by side
# with a netpbm round trip of the same file (pamtopnm -plain: read and write plain PGM) and with
# netpbm's own thresholding (pamthreshold -simple, which writes a bitmap).
#
#   bench/spotmask/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 2048 4096; do
  image="$work/spots-$side.pgm"
  "$build/bin/spotgen" --width "$side" --height "$side" "$image" "$work/truth.txt"
  echo "== $side x $side, $(du -m "$image" | cut -f1) MB of text"
  hyperfine --warmup 1 --runs 10 --style basic \
    -n "netpbm round trip" "pamtopnm -plain < $image > $work/round.pgm" \
    -n "netpbm pamthreshold" "pamthreshold -simple < $image > $work/mask.pbm" \
    -n "spotmask (Otsu)" "$build/bin/spotmask $image $work/masked.pgm 2>/dev/null" \
    -n "spotmask --threshold 80" "$build/bin/spotmask --threshold 80 $image $work/masked.pgm 2>/dev/null" \
    --export-markdown "$work/times.md" > /dev/null
  cat "$work/times.md"
  kib=$( { /usr/bin/time -f %M "$build/bin/spotmask" "$image" "$work/masked.pgm" 2>&1 >/dev/null; } | tail -n 1)
  echo "spotmask peak resident memory: $kib KiB = $(echo "scale=2; $kib * 1024 / ($side * $side)" | bc) bytes per pixel"
done
