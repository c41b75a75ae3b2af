#!/bin/sh
# gridfind [-p PERIOD[,COLUMNPERIOD]] [IMAGE [OUTDIR]]
#
# Finds the grid lines between the rows and columns of spots of IMAGE, a plain PGM scan, by
# running the whole chain of the toolkit, and writes them to OUTDIR/grid.txt, one line each:
#   h|v  x y r  position
# where x * column + y * row + r = 0 is the line and position is the row at which an h line
# crosses the middle column, or the column at which a v line crosses the middle row. Every
# intermediate file stays in OUTDIR (default gridfind-out); OUTDIR/grid.ppm (and grid.png with
# netpbm) shows the lines over the image. Without IMAGE it runs on a sample made by spotgen.
# -p passes a period hint to pitchfold, which may settle on half the period of spots that lie
# more than about 20 pixels apart: one hint for both axes, or the row period and the column
# period apart, separated by a comma.
#
# Needs LIBSVM's svm-train (Debian package libsvm-tools) on the PATH.
set -u

usage() {
  echo "usage: gridfind [-p PERIOD[,COLUMNPERIOD]] [IMAGE [OUTDIR]]" >&2
  exit 1
}

hint=""
while getopts p: option; do
  case $option in
    p) hint=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 2 ] || usage

bin=$(cd "$(dirname "$0")" && pwd)
out=${2:-gridfind-out}

fail() {
  echo "gridfind: $*" >&2
  exit 1
}

step() {
  echo "gridfind: $*" >&2
}

# run NAME LOG COMMAND...: runs a program of the chain with its error stream in LOG; when it
# fails, shows what it said and stops.
run() {
  name=$1
  log=$2
  shift 2
  "$@" 2> "$log" || {
    status=$?
    echo "gridfind: $name failed with status $status" >&2
    grep -v '^[SD] - ' "$log" | sed 's/^/  /' >&2
    exit 1
  }
}

# A hint is one period of at least 1 pixel, or the row and the column period separated by a
# comma.
if [ -n "$hint" ] && ! echo "$hint" | awk -F, '
    function period(p) { return p ~ /^[0-9]+(\.[0-9]+)?$/ && p + 0 >= 1 }
    { exit !(NF <= 2 && period($1) && (NF == 1 || period($2))) }'; then
  fail "a period hint is a number of at least 1, or two separated by a comma: $hint"
fi
command -v svm-train > /dev/null || fail "svm-train not found: install LIBSVM (Debian package libsvm-tools)"
mkdir -p "$out" || fail "cannot create $out"

if [ $# -ge 1 ]; then
  image=$1
  [ -r "$image" ] || fail "cannot read $image"
else
  image=$out/sample.pgm
  step "making a sample image with spotgen: $image"
  run spotgen "$out/spotgen.log" "$bin/spotgen" --width 540 --height 384 --rowperiod 16 \
    --colperiod 18 --radius 4 --missing 0.05 --noise 8 "$image" "$out/sample-truth.txt"
fi

step "spotmask: setting the background to 0"
run spotmask "$out/spotmask.log" "$bin/spotmask" "$image" "$out/masked.pgm"
sed 's/^/  /' "$out/spotmask.log" >&2

step "spotbox: finding the spots"
run spotbox "$out/spotbox-all.log" "$bin/spotbox" "$out/masked.pgm" "$out/boxes-all.pgm" \
  "$out/groups-all.txt" -nolimits
size=$(sed -n 's/^Image is \([0-9]*\)x\([0-9]*\) .*/\1 \2/p' "$out/spotbox-all.log")
rows=${size% *}
columns=${size#* }
[ -n "$size" ] && [ "$rows" -gt 0 ] && [ "$columns" -gt 0 ] || fail "the image holds no pixels"
[ -s "$out/groups-all.txt" ] || fail "no spot found in $image"

step "sizefit: the size distribution of the spots"
run sizefit "$out/sizefit.log" "$bin/sizefit" < "$out/groups-all.txt" > "$out/sizes.txt"
# The spots kept are those within four deviations of the trimmed mean size, and at least one
# pixel step either way.
limits=$(awk 'NR == 1 { d = 4 * $2; if (d < 1) d = 1; lo = $1 - d; if (lo < 0) lo = 0;
                        printf "%f %f", lo, $1 + d }' "$out/sizes.txt")
step "  mean size and deviation: $(head -n 1 "$out/sizes.txt"); size limits $limits"

step "spotbox: keeping the spots of that size"
# shellcheck disable=SC2086 # the two limits are two words
run spotbox "$out/spotbox.log" "$bin/spotbox" "$out/masked.pgm" "$out/boxes.pgm" \
  "$out/groups.txt" $limits
[ -s "$out/groups.txt" ] || fail "no spot of the usual size"

step "pitchfold: the periods of the grid"
case $hint in
  "")
    run pitchfold "$out/pitchfold.log" "$bin/pitchfold" "$out/masked.pgm" "$out/fold" \
      > "$out/periods.txt"
    ;;
  *,*)
    # pitchfold takes one hint for both axes: one run for each, each giving its own axis.
    run pitchfold "$out/pitchfold-rows.log" "$bin/pitchfold" "$out/masked.pgm" "$out/fold" \
      "${hint%%,*}" > "$out/periods-rows.txt"
    run pitchfold "$out/pitchfold-columns.log" "$bin/pitchfold" "$out/masked.pgm" "$out/fold" \
      "${hint#*,}" > "$out/periods-columns.txt"
    { head -n 2 "$out/periods-rows.txt"; tail -n +3 "$out/periods-columns.txt"; } \
      > "$out/periods.txt"
    ;;
  *)
    run pitchfold "$out/pitchfold.log" "$bin/pitchfold" "$out/masked.pgm" "$out/fold" "$hint" \
      > "$out/periods.txt"
    ;;
esac
set -- $(cat "$out/periods.txt")
[ $# -eq 4 ] || fail "pitchfold printed no periods"
rowperiod=$1 colperiod=$3
step "  rows every $rowperiod pixels, columns every $colperiod pixels"

step "latticeplot: the rough grid"
# Where the rows and columns of spots lie within one period: the circular mean, over the kept
# spots, of their box centres taken modulo the period. pitchfold's offset is the brightest band
# of its folded image, which for flat-topped spots is their first row or column rather than their
# centre; the boxes give the centre to a fraction of a pixel.
offsets=$(awk -v rp="$rowperiod" -v cp="$colperiod" '
    function phase(sin_, cos_, period,   a) {
      a = atan2(sin_, cos_) * period / (2 * 3.141592653589793)
      if (a < 0) a += period
      return a < period ? a : 0  # a tiny negative angle may round up to the period itself
    }
    { r = ($2 + $4) / 2; c = ($3 + $5) / 2
      rs += sin(2 * 3.141592653589793 * r / rp); rc += cos(2 * 3.141592653589793 * r / rp)
      cs += sin(2 * 3.141592653589793 * c / cp); cc += cos(2 * 3.141592653589793 * c / cp) }
    END { printf "%f %f", phase(rs, rc, rp), phase(cs, cc, cp) }' "$out/groups.txt")
rowcentre=${offsets% *}
colcentre=${offsets#* }
step "  spot rows centred at $rowcentre, spot columns at $colcentre, modulo the periods"
# Each family starts half its own period past a row or column of spots; latticeplot pairs each
# spacing with the other family's half period, and takes whole offsets.
plot=$(awk -v rp="$rowperiod" -v ro="$rowcentre" -v cp="$colperiod" -v co="$colcentre" \
  -v w="$columns" -v h="$rows" '
    function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    BEGIN { printf "%s %d %s %d %d %d", cp, round(ro + (rp - cp) / 2), rp,
                   round(co + (cp - rp) / 2), w, h }')
# shellcheck disable=SC2086 # six arguments
run latticeplot "$out/latticeplot.log" "$bin/latticeplot" $plot > "$out/lines.txt"

step "sidelabel: a training set for every rough line"
run sidelabel "$out/sidelabel.log" "$bin/sidelabel" "$out/groups.txt" "$out/lines.txt" \
  > "$out/sets.txt"
horizontal=$(grep -c '^H - ' "$out/sidelabel.log")

step "setcut: one file per training set"
rm -rf "$out/sets"
mkdir "$out/sets" || fail "cannot create $out/sets"
run setcut "$out/setcut.log" "$bin/setcut" "$out/sets" < "$out/sets.txt"

step "svm-train and boundeq: the refined lines"
: > "$out/grid.txt"
blocks=$(grep -c '^----' "$out/sets.txt")
n=1
while [ "$n" -le "$blocks" ]; do
  set=$out/sets/list-$n.svm
  family=v
  [ "$n" -le "$horizontal" ] && family=h
  if [ ! -s "$set" ] || ! grep -q '^+1' "$set" || ! grep -q '^-1' "$set"; then
    step "  line $n ($family): one class only, skipped"
  elif ! svm-train -q -t 0 "$set" "$set.model" > "$set.log" 2>&1; then
    step "  line $n ($family): training failed, skipped"
  else
    run boundeq "$set.boundeq.log" "$bin/boundeq" < "$set.model" > "$set.line"
    awk -F= -v f="$family" -v w="$columns" -v h="$rows" '
      { v[$1] = $2 }
      END {
        if (f == "h" && v["y"] != 0) p = -(v["x"] * (w - 1) / 2 + v["r"]) / v["y"]
        else if (f == "v" && v["x"] != 0) p = -(v["y"] * (h - 1) / 2 + v["r"]) / v["x"]
        else exit 1
        printf "%s %s %s %s %f\n", f, v["x"], v["y"], v["r"], p
      }' "$set.line" >> "$out/grid.txt" || step "  line $n ($family): no position, skipped"
  fi
  n=$((n + 1))
done
step "  $(grep -c '^h' "$out/grid.txt") horizontal and $(grep -c '^v' "$out/grid.txt") vertical lines in $out/grid.txt"

step "gridshow: the picture"
run gridshow "$out/gridshow.log" "$bin/gridshow" "$image" "$out/grid.txt" "$out/grid.ppm" \
  "$out/groups.txt"
picture=$out/grid.ppm
if command -v pnmtopng > /dev/null && pnmtopng "$out/grid.ppm" > "$out/grid.png" 2> /dev/null; then
  picture=$out/grid.png
fi
if command -v gnuplot > /dev/null; then
  tail -n +2 "$out/sizes.txt" > "$out/sizes.dat"
  gnuplot -e "set terminal png size 800,500; set output '$out/sizes.png';
              set xlabel 'spot size (box diagonal, pixels)'; set ylabel 'share of the spots';
              set key left top;
              plot '$out/sizes.dat' using 1:2 with impulses lw 4 title 'sizes found',
                   '' using 1:4 with steps title 'cumulative share',
                   '' using 1:5 with lines lw 2 title 'fitted normal, cumulative'" 2> /dev/null &&
    step "  size histogram: $out/sizes.png"
fi
step "done: the grid is in $out/grid.txt, the picture in $picture"
