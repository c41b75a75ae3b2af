#!/bin/bash
# bench/gridfind/large.sh [BUILD [SIZE...]]: gridfind on spotgen scans of SIZE x SIZE pixels
# (default 2048 4096 8192), spots 8 pixels apart (a million of them at 8192^2), all in one run:
#   1. the wall clock and CPU seconds of every step (gridfind --times) and how each grows with
#      the pixel count (k of seconds ~ pixels^k between neighbouring sizes);
#   2. the peak resident memory of every program the run starts (/usr/bin/time -f %M around
#      each; a program run many times counts with its largest run; setbands with its sidelabel
#      runs, gridfind alone with its own process);
#   3. the lines of grid.txt and grid-svm.txt scored against spotgen's truth.
set -eu -o pipefail
build=$(cd "${1:-build}" && pwd)
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2048 4096 8192)
period=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/table.sh"

# A copy of the programs in which each runs under /usr/bin/time, appending "NAME KIB SECONDS"
# to $memory: gridfind itself is copied, so that it finds the wrapped programs beside it.
memory=$work/memory.txt
wrapped=$work/bin
mkdir -p "$wrapped"
for program in "$build"/bin/*; do
  name=${program##*/}
  if [ "$name" = gridfind ]; then
    cp -- "$program" "$wrapped/$name"
  else
    printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s" -f "%s %%M %%e" "%s" "$@"\n' \
      "$memory" "$name" "$program" > "$wrapped/$name"
    chmod +x "$wrapped/$name"
  fi
done
trainer=$(command -v svm-train)
printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s" -f "svm-train %%M %%e" "%s" "$@"\n' \
  "$memory" "$trainer" > "$wrapped/svm-train"
chmod +x "$wrapped/svm-train"

echo "processors: $(nproc)"
timesfiles=()
for n in "${sizes[@]}"; do
  "$build/bin/spotgen" --width "$n" --height "$n" --rowperiod $period --colperiod $period \
    --radius 2 --noise 8 --missing 0.02 --rotation 0.7 "$work/scan$n.pgm" "$work/truth$n.txt"
  : > "$memory"
  /usr/bin/time -o "$work/whole$n.txt" -f "%e %U %S %M" env PATH="$wrapped:$PATH" \
    "$wrapped/gridfind" --times "$work/times$n.tsv" -- "$work/scan$n.pgm" "$work/out$n" \
    2> "$work/run$n.log" || { cat "$work/run$n.log" >&2; exit 1; }
  sort -k 1,1 -k 2,2nr "$memory" | awk '!seen[$1]++ { print $1 "\t" $2 }' > "$work/memory$n.tsv"
  read -r wall user system peak < "$work/whole$n.txt"
  printf 'gridfind\t%s\n' "$peak" >> "$work/memory$n.tsv"
  printf '%s\t%s\t%s\n' "$wall" "$user" "$system" > "$work/cpu$n.txt"
  for grid in grid grid-svm; do
    printf '%6s^2 %-9s %s\n' "$n" "$grid" "$("$build/bench/gridscore/gridscore" "$n" "$n" \
      "$work/truth$n.txt" "$work/out$n/$grid.txt" 2>&1 | paste -s -d " ")" >> "$work/scores.txt"
  done
  rm -rf -- "$work/out$n" "$work/scan$n.pgm"
  timesfiles+=("size=$n" "$work/times$n.tsv")
done

echo
echo "wall clock seconds per step, period $period (k: seconds grow as pixels^k)"
table "${timesfiles[@]}"
echo
echo "CPU seconds per step (user and system, the step's processes)"
field=3 table "${timesfiles[@]}"
echo
echo "the whole run (wall clock, user and system CPU seconds, under the memory probes)"
for n in "${sizes[@]}"; do
  read -r wall user system < "$work/cpu$n.txt"
  printf '%6s^2: wall %7.2f s, CPU %7.2f s\n' "$n" "$wall" "$(echo "$user + $system" | bc)"
done
echo
echo "peak resident memory of every program, MiB (k: memory grows as pixels^k)"
memoryfiles=()
for n in "${sizes[@]}"; do
  awk -F '\t' '{ printf "%s\t%.1f\n", $1, $2 / 1024 }' "$work/memory$n.tsv" > "$work/mib$n.tsv"
  memoryfiles+=("size=$n" "$work/mib$n.tsv")
done
table "${memoryfiles[@]}"
echo
echo "the lines against the truth"
cat "$work/scores.txt"
