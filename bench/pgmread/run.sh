#!/bin/sh
# Read time of plain PGM images of 4096 x 4096 through the reader with the plain number scanner
# and with the fast one, side by side in one run: a spotgen scan, the same scan masked by
# spotmask (mostly "0\n"), and the scan at 16 bits (each value times 257).
#
#   bench/pgmread/run.sh [BUILD]    (default build; build it first)
. "$(dirname "$0")/../lib.sh"

"$build/bin/spotgen" --width 4096 --height 4096 "$work/scan.pgm" "$work/truth.txt"
"$build/bin/spotmask" "$work/scan.pgm" "$work/masked.pgm" 2>/dev/null
awk 'NR == 3 { print 65535; next } NR > 3 { print $1 * 257; next } { print }' \
  "$work/scan.pgm" >"$work/deep.pgm"
cd "$work"
"$build/bench/readbench" 7 scan.pgm masked.pgm deep.pgm
