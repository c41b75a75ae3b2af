#!/bin/sh
# Speed and memory of spotbox on generated binary spot images, side by side with a netpbm round
# trip of the same file (pamtopnm -plain) and with OpenCV's connected components.
#
#   bench/spotbox/run.sh [BUILD]    (default build; needs netpbm, hyperfine, python3-opencv)
. "$(dirname "$0")/../lib.sh"

for side in 4000 8000; do
  image="$work/spots-$side.pgm"
  "$build/bench/discgrid" "$side" "$side" 10 3 > "$image"
  echo "== $side x $side, $(du -m "$image" | cut -f1) MB of text"
  comparetimes 5 \
    -n netpbm "pamtopnm -plain < $image > $work/round.pgm" \
    -n spotbox "$build/bin/spotbox $image $work/boxes.pgm $work/groups.txt 2>/dev/null"
  kib=$(peakkib "$build/bin/spotbox" "$image" "$work/boxes.pgm" "$work/groups.txt")
  echo "spotbox peak resident memory: $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
  echo "labelling and measuring in memory:"
  echo "  spotbox: $("$build/bench/spotbox_phases" "$image")"
  echo "  OpenCV:  $(/usr/bin/python3 "$top/bench/spotbox/connected.py" "$image")"
done
