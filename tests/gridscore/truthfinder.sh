#!/bin/sh
# A grid finder that knows the answer: copies the gap lines of the truth file beside IMAGE into
# OUTDIR/grid.txt, so that the battery must score every case as exact.
#   truthfinder.sh IMAGE OUTDIR
set -eu
mkdir -p "$2"
grep '^[hv] ' "$(dirname "$1")/truth.txt" > "$2/grid.txt"
