#!/bin/sh
# Speed and memory of spotbox on generated binary spot images, side by side with a netpbm round
# trip of the same file (pamtopnm -plain) and with OpenCV's connected components.
#
#   bench/spotbox/run.sh [BUILD]    (default build; needs netpbm, hyperfine, python3-opencv)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 4000 8000; do
  image="$work/spots-$side.pgm"
  "$build/bench/discgrid" "$side" "$side" 10 3 > "$image"
  echo "== $side x $side, $(du -m "$image" | cut -f1) MB of text"
  hyperfine --warmup 1 --runs 5 --style basic \
    -n netpbm "pamtopnm -plain < $image > $work/round.pgm" \
    -n spotbox "$build/bin/spotbox $image $work/boxes.pgm $work/groups.txt 2>/dev/null" \
    --export-markdown "$work/times.md" > /dev/null
  cat "$work/times.md"
  kib=$( { /usr/bin/time -f %M "$build/bin/spotbox" "$image" "$work/boxes.pgm" "$work/groups.txt" 2>&1 >/dev/null; } | tail -n 1)
  echo "spotbox peak resident memory: $kib KiB = $(echo "scale=2; $kib * 1024 / ($side * $side)" | bc) bytes per pixel"
  echo "labelling and measuring in memory:"
  echo "  spotbox: $("$build/bench/spotbox_phases" "$image")"
  echo "  OpenCV:  $(/usr/bin/python3 "$top/bench/spotbox/connected.py" "$image")"
done
