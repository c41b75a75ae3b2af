#!/bin/sh
# Read time of a 4096 x 4096 16-bit scan: the scan reader on TIFF (uncompressed, LZW, deflate)
# and PNG, side by side with the conversion to plain PGM text that gridfind ran before the
# programs read the scan (tifftopnm | pamtopnm | ppmtopgm | pamtopnm -plain), and with that
# conversion followed by the reading of the text. Also each reader's peak resident memory.
#
#   bench/imageread/run.sh [BUILD]    (default build; needs netpbm, hyperfine)
. "$(dirname "$0")/../lib.sh"

side=4096
"$build/bin/spotgen" --width "$side" --height "$side" "$work/scan.pgm" "$work/truth.txt"
# 16 bits with the low bits in use: each value times 257.
pamdepth 65535 < "$work/scan.pgm" > "$work/deep.pam"
pnmtotiff -none "$work/deep.pam" > "$work/deep.tif" 2>/dev/null
pnmtotiff -lzw "$work/deep.pam" > "$work/lzw.tif" 2>/dev/null
pnmtotiff -flate "$work/deep.pam" > "$work/flate.tif" 2>/dev/null
pnmtopng "$work/deep.pam" > "$work/deep.png"
convert="tifftopnm $work/deep.tif 2>/dev/null | pamtopnm | ppmtopgm | pamtopnm -plain > $work/text.pgm"
sh -c "$convert"
ls -l "$work"/deep.tif "$work"/lzw.tif "$work"/flate.tif "$work"/deep.png "$work"/text.pgm |
  awk '{ printf "%-12s %6.1f MB\n", $NF, $5 / 1e6 }' | sed "s|$work/||"
read="$build/bench/readscan"
comparetimes 5 \
  -n "netpbm conversion to text" "$convert" \
  -n "conversion, then reading the text" "$convert && $read $work/text.pgm" \
  -n "reading the text alone" "$read $work/text.pgm" \
  -n "reader: TIFF" "$read $work/deep.tif" \
  -n "reader: TIFF, LZW" "$read $work/lzw.tif" \
  -n "reader: TIFF, deflate" "$read $work/flate.tif" \
  -n "reader: PNG" "$read $work/deep.png"
for f in deep.tif lzw.tif deep.png text.pgm; do
  kib=$(peakkib "$read" "$work/$f")
  echo "$f: peak resident memory $kib KiB = $(bytesperpixel "$kib" "$side") bytes per pixel"
done
