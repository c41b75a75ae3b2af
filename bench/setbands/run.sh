#!/bin/bash
# bench/setbands/run.sh [BUILD [SIZE...]]: setbands against sidelabel piped through settrim, side
# by side in one hyperfine run per size, on spotgen scans of SIZE x SIZE pixels (default 2048
# 4096), spots 10 pixels apart, through spotmask and spotbox, with the rough grid midway between
# the spots. Both write to a file; the outputs are compared byte for byte first.
set -eu -o pipefail
build=$(cd "${1:-build}" && pwd)
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2048 4096)
bin=$build/bin
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The pipe's program text is fixed; the programs' folder and the files come as its arguments.
readonly pipe='"$1/sidelabel" "$2" "$3" 2> /dev/null | "$1/settrim" "$3"'

echo "processors: $(nproc)"
for n in "${sizes[@]}"; do
  "$bin/spotgen" --width "$n" --height "$n" --rowperiod 10 --colperiod 10 --radius 2.5 \
    --noise 8 --missing 0.02 "$work/scan.pgm" "$work/truth.txt"
  "$bin/spotmask" "$work/scan.pgm" "$work/masked.pgm" 2> /dev/null
  "$bin/spotbox" "$work/masked.pgm" "$work/boxes.pgm" "$work/groups.txt" -nolimits 2> /dev/null
  "$bin/latticeplot" 10 5 10 5 "$n" "$n" > "$work/lines.txt" 2> /dev/null
  bash -c "$pipe" pipe "$bin" "$work/groups.txt" "$work/lines.txt" > "$work/piped.txt"
  "$bin/setbands" "$work/groups.txt" "$work/lines.txt" > "$work/banded.txt"
  cmp -- "$work/piped.txt" "$work/banded.txt"
  echo "${n}^2: segments $(wc -l < "$work/lines.txt"), groups $(wc -l < "$work/groups.txt")," \
    "trimmed stream $(wc -c < "$work/piped.txt") bytes, the same from both"
  rm -f -- "$work/piped.txt" "$work/banded.txt" "$work/scan.pgm" "$work/masked.pgm" "$work/boxes.pgm"

  hyperfine -N --warmup 1 --runs "$runs" --output="$work/out.txt" --export-csv "$work/times.csv" \
    -n pipe "bash -c '$pipe' pipe $bin $work/groups.txt $work/lines.txt" \
    -n setbands "$bin/setbands $work/groups.txt $work/lines.txt" > /dev/null
  # Columns: command, mean, stddev, median, user, system, min, max.
  awk -F, -v size="$n" '
    NR > 1 { name[NR] = $1; mean[NR] = $2; least[NR] = $7 }
    END {
      for (i = 2; i <= NR; i++)
        printf "%s^2  %-14s mean %7.3f s  fastest %7.3f s  pipe / this %5.2f\n", size, name[i],
               mean[i], least[i], mean[2] / mean[i]
    }' "$work/times.csv"
done
