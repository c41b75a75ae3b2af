#!/bin/sh
# Speed and memory of gridshow on spotgen images of 2048 x 2048 and 4096 x 4096: the plain
# picture of the true gap lines, side by side with netpbm turning the same plain PGM into a
# binary PPM (ppmtoppm), and the picture gridfind draws (gridfit's spots, lattice and summary,
# a second grid, PNG), with its CPU seconds.
#
#   bench/gridshow/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
. "$(dirname "$0")/../lib.sh"

for side in 2048 4096; do
  image="$work/spots-$side.pgm"
  "$build/bin/spotgen" --width "$side" --height "$side" --rowperiod 10 --colperiod 10 --radius 2.5 \
    --missing 0.02 --rotation 0.7 "$image" "$work/truth.txt"
  "$build/bin/spotmask" "$image" "$work/masked.pgm" 2>/dev/null
  "$build/bin/spotbox" "$work/masked.pgm" "$work/boxes.pgm" "$work/groups.txt" -nolimits 2>/dev/null
  (cd "$work" && "$build/bin/gridfit" --summary row.tsv -- "$image" masked.pgm grid.txt spots.tsv \
    lattice.txt 2>/dev/null)
  echo "== $side x $side, $(grep -c '^[hv]' "$work/truth.txt") lines, $(wc -l < "$work/groups.txt") boxes"
  judged="$build/bin/gridshow --spots $work/spots.tsv --lattice $work/lattice.txt --summary $work/row.tsv --reference $work/truth.txt --legend $image $work/grid.txt $work/grid.png"
  comparetimes 10 \
    -n "netpbm ppmtoppm" "ppmtoppm < $image > $work/netpbm.ppm" \
    -n "gridshow" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm 2>/dev/null" \
    -n "gridshow with boxes" "$build/bin/gridshow $image $work/truth.txt $work/grid.ppm $work/groups.txt 2>/dev/null" \
    -n "gridshow, gridfind's picture" "$judged 2>/dev/null"
  # shellcheck disable=SC2086 # one word per argument
  cpu=$({ /usr/bin/time -f "%U %S" $judged 2>&1 >/dev/null; } | tail -n 1)
  echo "gridfind's picture: $(echo "$cpu" | awk '{ printf "%.2f", $1 + $2 }') CPU seconds (user + system)"
  kib=$(peakkib "$build/bin/gridshow" "$image" "$work/truth.txt" "$work/grid.ppm" "$work/groups.txt")
  echo "gridshow peak resident memory: $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
  # shellcheck disable=SC2086
  kib=$(peakkib $judged)
  echo "gridfind's picture peak resident memory: $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
done
