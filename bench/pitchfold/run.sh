#!/bin/sh
# Speed, memory and accuracy of pitchfold on generated grey spot-grid images, measured side by
# side in one run:
#   1. one fold by the per-sample reference and by the production kernel on the baseline
#      instructions (SSE2), AVX2 and AVX-512, nanoseconds per sample for each axis (foldbench);
#   2. whole runs of pitchfold, without and with a period hint, against the same driver built
#      with the reference fold (pitchfold-reference): wall time, identical output (standard
#      output, error stream and both folded images), peak resident memory per pixel;
#   3. true periods and offsets against the printed ones, on images of known grids.
#
#   bench/pitchfold/run.sh [BUILD_DIR] [SIZES]
#
# BUILD_DIR defaults to build (configured in Release); SIZES to "2048 4096". Single-threaded;
# the reference runs take minutes (about five for an unhinted 4096 x 4096 run).
. "$(dirname "$0")/../lib.sh"
sizes=${2:-2048 4096}
bench=$build/bench

for tool in gaussgrid foldbench pitchfold-reference; do
  [ -x "$bench/$tool" ] || { echo "run.sh: $bench/$tool is not built" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "run.sh: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

# The benchmark grid: unequal fractional periods, spots of deviation 1/5 of the period. The
# hinted runs are given 20, within reach of neither period's fine scan, as a wrong guess.
hint=20
for n in $sizes; do
  "$bench/gaussgrid" "$n" "$n" 23.5 17.25 7 3 > "$work/spots$n.pgm"
done

echo "## One fold: per-sample reference against the production kernel on each instruction set"
for n in $sizes; do
  echo
  echo "### $n x $n"
  "$bench/foldbench" "$work/spots$n.pgm"
done

# Runs a driver on an image in its own directory, with the prefix "fold" and the given
# arguments after it; prints "seconds peak-kilobytes".
timed() {
  driver=$1 image=$2 dir=$3
  shift 3
  mkdir -p "$dir"
  (cd "$dir" && /usr/bin/time -f "%e %M" -o time.txt "$driver" "$image" fold "$@" > out.txt 2> err.txt)
  cat "$dir/time.txt"
}

echo
echo "## Whole runs: pitchfold against the driver built with the reference fold"
echo
printf "%-11s %-6s %12s %12s %8s %14s %14s %10s %s\n" image hint "production s" "reference s" \
  ratio "prod. peak KB" "ref. peak KB" "B/pixel" output
for n in $sizes; do
  for h in none $hint; do
    set --
    [ "$h" = none ] || set -- "$h"
    best="" peak=""
    for k in 1 2 3; do
      result=$(timed "$build/bin/pitchfold" "$work/spots$n.pgm" "$work/prod$n-$h" "$@")
      seconds=${result% *}
      if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$seconds peak=${result#* }
      fi
    done
    result=$(timed "$bench/pitchfold-reference" "$work/spots$n.pgm" "$work/ref$n-$h" "$@")
    refseconds=${result% *} refpeak=${result#* }
    same=identical
    for f in out.txt err.txt $(cd "$work/prod$n-$h" && ls fold-*.pgm); do
      cmp -s "$work/prod$n-$h/$f" "$work/ref$n-$h/$f" || same="DIFFERENT ($f)"
    done
    printf "%-11s %-6s %12s %12s %8.1f %14s %14s %10.2f %s\n" "${n}x$n" "$h" "$best" \
      "$refseconds" "$(awk -v a="$refseconds" -v b="$best" 'BEGIN { print a / b }')" "$peak" \
      "$refpeak" "$(awk -v p="$peak" -v n="$n" 'BEGIN { print p * 1024 / (n * n) }')" "$same"
  done
done
echo
echo "## Known grids: true periods and offsets against printed"
echo
printf "%-9s %-28s %-30s %s\n" size "true (row period, offset)" "printed (row period, offset)" \
  "columns: true / printed"
# width height rowperiod columnperiod rowoffset columnoffset
while read -r w h pr pc orow ocol; do
  "$bench/gaussgrid" "$w" "$h" "$pr" "$pc" "$orow" "$ocol" > "$work/known.pgm"
  if "$build/bin/pitchfold" "$work/known.pgm" > "$work/known.txt" 2> /dev/null; then
    set -- $(cat "$work/known.txt")
  else
    set -- "(status $?)" - - -
  fi
  printf "%-9s %-28s %-30s %s\n" "${w}x$h" "$pr, $orow" "$1, $2" "$pc, $ocol / $3, $4"
done << 'EOF'
512 512 6 6 2 4
512 512 8 13 5 11
512 512 12 12 0 6
512 512 12.5 12.5 3.25 9.5
640 480 17.25 23.75 9 2.5
512 512 20 33.3 14 30
512 512 31.7 9.4 20.2 1.3
512 512 40 40 37 12
512 512 7.5 38 6 33
512 512 25.6 25.6 0.5 25
1024 768 15 15 7 7
1024 1024 29.125 10.375 28 4.5
2048 2048 40 40 37 12
2048 2048 31.7 9.4 20.2 1.3
2048 2048 7.5 38 6 33
EOF
