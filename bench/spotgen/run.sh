#!/bin/sh
# Speed and memory of spotgen on 2048 x 2048 and 4096 x 4096 images, side by side with netpbm
# making a noise image of the same size as plain PGM (pgmnoise | pamtopnm -plain).
#
#   bench/spotgen/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 2048 4096; do
  echo "== $side x $side"
  hyperfine --warmup 1 --runs 10 --style basic \
    -n netpbm "pgmnoise $side $side | pamtopnm -plain > $work/noise.pgm" \
    -n spotgen "$build/bin/spotgen --width $side --height $side $work/spots.pgm $work/truth.txt" \
    -n "spotgen --noise 0" "$build/bin/spotgen --width $side --height $side --noise 0 $work/spots.pgm $work/truth.txt" \
    --export-markdown "$work/times.md" > /dev/null
  cat "$work/times.md"
  kib=$( { /usr/bin/time -f %M "$build/bin/spotgen" --width "$side" --height "$side" "$work/spots.pgm" "$work/truth.txt" 2>&1 >/dev/null; } | tail -n 1)
  echo "spotgen peak resident memory: $kib KiB"
done
