#!/bin/sh
# Peak resident memory and wall time of a few bytes that claim a huge image, where no file
# length can refuse them: on a pipe (the scan reader: every Netpbm kind, one row of 300 M pixels
# or 46340 x 46340) and through a FIFO (the toolkit's reader in spotbox and pitchfold). Each
# should cost what the bytes hold, a few MB, not what the header claims (GB).
#
#   bench/faults/claims.sh [BUILD]    (default build)
. "$(dirname "$0")/../lib.sh"

bin="$build/bin"
row="300000000 1"
square="46340 46340"
echo "| claim | program | peak resident KiB | seconds | last line |"
echo "|---|---|---|---|---|"
# claim HEADER PROGRAM ARGUMENTS...: the header and three pixels on standard input.
claim() {
  header=$1
  shift
  printf '%s\n1 2 3 ' "$header" > "$work/in"
  "$work/measure" "$work/in" "$@" > "$work/line"
  echo "| $header | $(basename "$1") | $(cat "$work/line") |"
}
# measure INPUT PROGRAM ARGUMENTS...: runs the program on INPUT through a pipe and prints
# "KiB | seconds | last line of its error stream".
cat > "$work/measure" <<'SCRIPT'
#!/bin/sh
input=$1
shift
/usr/bin/time -f '%M | %e' -o "${input}.time" "$@" < "$input" > /dev/null 2> "${input}.err" || true
printf '%s | %s\n' "$(cat "${input}.time" | tail -n 1)" "$(tail -n 1 "${input}.err")"
SCRIPT
chmod +x "$work/measure"
for kind in "P2 $row 255" "P3 $row 255" "P5 $row 255" "P6 $row 65535" "P1 $row" "P4 $row" \
  "P7 WIDTH 300000000 HEIGHT 1 DEPTH 4 MAXVAL 255 ENDHDR" "P2 $square 255" "P5 $square 255"; do
  claim "$kind" "$bin/spotmask" - "$work/out.pgm"
done
claim "P3 $row 255" "$bin/gridshow" - /dev/null /dev/null
# The toolkit programs take a path: a FIFO has no length either.
for program in spotbox pitchfold; do
  mkfifo "$work/fifo"
  printf 'P2 %s 255\n1 2 3 ' "$square" > "$work/fifo" &
  if [ "$program" = spotbox ]; then set -- "$work/fifo" /dev/null /dev/null; else set -- "$work/fifo"; fi
  /usr/bin/time -f '%M | %e' -o "$work/time" "$bin/$program" "$@" > /dev/null 2> "$work/err" || true
  wait
  echo "| P2 $square 255 (a FIFO) | $program | $(tail -n 1 "$work/time") | $(tail -n 1 "$work/err") |"
  rm -f "$work/fifo"
done
# A decompression bomb that is a true image: 8000 x 8000 zeros in 62 KB of PNG, at deflate's
# 1032 to 1, run through the whole of gridfind, which must find it blank at the cost of reading
# it (before gridfit knew a blank scan, its detection took 34 s and 2 GB).
/usr/bin/python3 - "$work/zeros.png" <<'PNG'
import struct, sys, zlib
side = 8000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
packer = zlib.compressobj(9)
rows = b"".join(packer.compress(b"\0" * (side + 1)) for _ in range(side)) + packer.flush()
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)) +
              chunk(b"IDAT", rows) + chunk(b"IEND", b""))
PNG
/usr/bin/time -f '%M | %e' -o "$work/time" "$bin/gridfind" -q "$work/zeros.png" "$work/zeros" \
  2> "$work/err" || true
echo "| PNG of 8000 x 8000 zeros, $(wc -c < "$work/zeros.png") bytes | gridfind | $(tail -n 1 "$work/time") | $(tail -n 1 "$work/err") |"
