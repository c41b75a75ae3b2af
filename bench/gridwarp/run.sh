#!/bin/sh
# Speed of `gridwarp resample` on spotgen scans of 2048 x 2048 and 4096 x 4096, straight and
# turned, measured side by side in one run:
#   1. the background level and the resampling in memory, by the plain formulations and by the
#      kernels (gridwarp-kernelbench), with a check that their values agree;
#   2. whole runs of gridwarp against the same driver built with the plain formulations
#      (gridwarp-reference): wall time and identical output files.
#
#   bench/gridwarp/run.sh [BUILD]    (default build, configured in Release; needs hyperfine)
. "$(dirname "$0")/../lib.sh"
bench=$build/bench

for tool in gridwarp-kernelbench gridwarp-reference; do
  [ -x "$bench/$tool" ] || { echo "run.sh: $bench/$tool is not built" >&2; exit 1; }
done

for side in 2048 4096; do
  for degrees in 0 7.3; do
    scan="$work/scan.pgm" lattice="$work/lattice.txt"
    "$build/bin/spotgen" --width "$side" --height "$side" --rowperiod 10 --colperiod 10 \
      --radius 2.5 --noise 5 --missing 0.05 --rotation "$degrees" "$scan" "$work/truth.txt"
    # The lattice as gridfind finds it: gridfit on the scan and its masked spots.
    "$build/bin/spotmask" "$scan" "$work/masked.pgm" 2> /dev/null
    (cd "$work" && "$build/bin/gridfit" scan.pgm masked.pgm grid.txt spots.tsv lattice.txt \
      2> /dev/null)
    echo "== $side x $side turned by $degrees degrees"
    "$bench/gridwarp-kernelbench" "$scan" "$lattice"
    comparetimes 5 \
      -n "plain (gridwarp-reference)" "$bench/gridwarp-reference resample $scan $lattice $work/plain.pgm" \
      -n "gridwarp" "$build/bin/gridwarp resample $scan $lattice $work/frame.pgm"
    if cmp -s "$work/plain.pgm" "$work/frame.pgm"; then
      echo "outputs: identical"
    else
      echo "outputs: DIFFERENT"
    fi
    echo
  done
done
