#!/bin/bash
# bench/gridfind/run.sh [BUILD [SIZE...]]: whole gridfind runs on spotgen scans of SIZE x SIZE
# pixels (default 2048 4096 8192), spots 10 pixels apart, all measured in this one run:
#   1. gridfind --keep --times: the seconds of every step at each size, and how each grows with
#      the pixel count (the exponent k of seconds ~ pixels^k between neighbouring sizes);
#   2. the whole run against its own pitchfold step, timed in the run, and the rows' fold alone
#      on the same image right after it;
#   3. gridfind without --keep: the disk use of OUTDIR against the scan's size.
# Prints the processors too: the batch and gridtrain use one process per processor.
set -eu -o pipefail
build=$(cd "${1:-build}" && pwd)
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2048 4096 8192)
bin=$build/bin
. "$(dirname "$0")/table.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "processors: $(nproc)"
for n in "${sizes[@]}"; do
  "$bin/spotgen" --width "$n" --height "$n" --rowperiod 10 --colperiod 10 --radius 2.5 \
    --noise 8 --missing 0.02 "$work/scan$n.pgm" "$work/truth$n.txt"
  "$bin/gridfind" --keep --times "$work/times$n.tsv" -- "$work/scan$n.pgm" "$work/keep$n" \
    2> "$work/keep$n.log" || { cat "$work/keep$n.log" >&2; exit 1; }
  # The rows' fold once more, alone on the machine, on the image and with the hint of that run.
  read -r -a plot < "$work/keep$n/work/plotargs.txt"
  /usr/bin/time -f "%e" -o "$work/alone$n.txt" "$bin/pitchfold" \
    "$work/keep$n/work/normal-masked.pgm" "$work/alone$n" "${plot[2]}" > /dev/null 2>&1
  rm -rf -- "$work/keep$n" "$work/alone$n"*.pgm
  "$bin/gridfind" --times "$work/lean$n.tsv" -- "$work/scan$n.pgm" "$work/lean$n" \
    2> "$work/lean$n.log" || { cat "$work/lean$n.log" >&2; exit 1; }
  du -s -B1 -- "$work/scan$n.pgm" "$work/lean$n" | cut -f 1 | paste -s > "$work/disk$n.tsv"
  ls -l "$work/lean$n" > "$work/files$n.txt"
  rm -rf -- "$work/lean$n"
done

# The whole run against its pitchfold step, at each size: the longer of the two folds, which
# run beside each other when the periods differ. Arguments as for table.
ratios() {
  awk -F '\t' '
    FNR == 1 { sizes[++columns] = size }
    $1 == "total" { total[size] = $2 }
    $1 ~ /^pitchfold/ && $2 > fold[size] { fold[size] = $2 }
    END {
      for (c = 1; c <= columns; ++c) {
        n = sizes[c]
        printf "%6s^2: whole run %8.3f s, pitchfold %8.3f s, whole / pitchfold %5.2f\n", n,
          total[n], fold[n], (fold[n] > 0 ? total[n] / fold[n] : 0)
      }
    }' "$@"
}

timesfiles=() leanfiles=()
for n in "${sizes[@]}"; do
  timesfiles+=("size=$n" "$work/times$n.tsv")
  leanfiles+=("size=$n" "$work/lean$n.tsv")
done
echo
echo "seconds per step, gridfind --keep (k: seconds grow as pixels^k)"
table "${timesfiles[@]}"
echo
echo "the whole run against its pitchfold steps, with --keep"
ratios "${timesfiles[@]}"
echo "and without --keep"
ratios "${leanfiles[@]}"
echo "the rows' fold alone, after the run with --keep, on its image"
for n in "${sizes[@]}"; do printf '%6s^2: pitchfold %8.3f s\n' "$n" "$(cat "$work/alone$n.txt")"; done
echo
echo "disk use of OUTDIR without --keep"
for n in "${sizes[@]}"; do
  read -r scanbytes outbytes < "$work/disk$n.tsv"
  awk -v n="$n" -v scan="$scanbytes" -v out="$outbytes" 'BEGIN {
    printf "%5s^2: scan %6.1f MB, OUTDIR %6.1f MB, OUTDIR / scan %5.2f\n", n, scan / 1e6,
      out / 1e6, out / scan }'
done
echo
echo "the largest files of OUTDIR without --keep, at ${sizes[-1]}^2"
sort -k 5 -n -r "$work/files${sizes[-1]}.txt" | head -n 6 | awk '{ printf "  %10d %s\n", $5, $9 }'
