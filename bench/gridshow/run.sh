#!/bin/sh
# Speed and memory of gridshow on spotgen images of 2048 x 2048 and 4096 x 4096 with their true
# gap lines, side by side with netpbm turning the same plain PGM into a binary PPM (ppmtoppm).
#
#   bench/gridshow/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 2048 4096; do
  image="$work/spots-$side.pgm"
  "$build/bin/spotgen" --width "$side" --height "$side" "$image" "$work/truth.txt"
  "$build/bin/spotmask" "$image" "$work/masked.pgm" 2>/dev/null
  "$build/bin/spotbox" "$work/masked.pgm" "$work/boxes.pgm" "$work/groups.txt" -nolimits 2>/dev/null
  echo "== $side x $side, $(grep -c '^[hv]' "$work/truth.txt") lines, $(wc -l < "$work/groups.txt") boxes"
  hyperfine --warmup 1 --runs 10 --style basic \
    -n "netpbm ppmtoppm" "ppmtoppm < $image > $work/netpbm.ppm" \
    -n "gridshow" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm 2>/dev/null" \
    -n "gridshow with boxes" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm $work/groups.txt 2>/dev/null" \
    --export-markdown "$work/times.md" > /dev/null
  cat "$work/times.md"
  kib=$( { /usr/bin/time -f %M "$build/bin/gridshow" "$image" "$work/truth.txt" "$work/grid.ppm" "$work/groups.txt" 2>&1 >/dev/null; } | tail -n 1)
  echo "gridshow peak resident memory: $kib KiB = $(echo "scale=2; $kib * 1024 / ($side * $side)" | bc) bytes per pixel"
done
