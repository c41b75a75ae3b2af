#!/bin/bash
# gridfind [OPTION]... [IMAGE [OUTDIR]]
# gridfind [OPTION]... --batch ROOT SCAN|FOLDER...
#
# Finds the grid lines between the rows and columns of spots of a scan and writes them to
# OUTDIR/grid.txt, with the spot table, a report and a picture. The grid comes from sub-pixel
# spot centres and a robust lattice fit (gridfit); the toolkit's own chain then runs on the scan
# resampled so that its lattice is axis-parallel and its spots round, as the reference, and its
# lines, mapped back, are compared with the fitted ones. This script is a list of program calls:
# every number and decision is made by the programs it runs.
set -u -o pipefail

readonly usage="usage: gridfind [-p PERIOD[,COLUMNPERIOD]] [-j N] [--keep] [--threshold T] [--invert] [--times FILE] [--] [IMAGE [OUTDIR]]
       gridfind [OPTION]... --batch ROOT SCAN|FOLDER..."

# The local background's window half side, for scans whose background is uneven: larger than a
# spot of the largest period gridfind is made for, small beside a ramp.
readonly backgroundradius=32

bin=$(cd "$(dirname -- "$0")" && pwd) || exit 1
program=gridfind

say() { printf '%s: %s\n' "$program" "$*" >&2; }

# A failure message; in a batch job also the scan's row of the summary.
fail() {
  say "$*"
  [ -n "${rowfile:-}" ] && endofscan 1 "$*"
  exit 1
}

# The wall clock in microseconds, whatever the locale's decimal point.
microseconds() { printf -v "$1" '%s' "${EPOCHREALTIME//[!0-9]/}"; }

# seconds VARIABLE SINCE: VARIABLE becomes the seconds since SINCE (see microseconds), to the
# millisecond.
seconds() {
  local now
  microseconds now
  local elapsed=$(((now - $2) / 1000))
  printf -v "$1" '%d.%03d' $((elapsed / 1000)) $((elapsed % 1000))
}

# record STEP SINCE: appends "STEP<TAB>seconds" to the --times file.
record() {
  [ -n "$times" ] || return 0
  local took
  seconds took "$2"
  printf '%s\t%s\n' "$1" "$took" >> "$times" || { times=""; fail "cannot append to the times file"; }
}

help() {
  cat <<EOT
$usage
Finds the grid of spots of IMAGE (plain or binary PGM/PNM, PNG or TIFF, 8 or 16 bits; - reads
standard input; without IMAGE a sample that spotgen makes) and writes into OUTDIR (default
gridfind-out):
  grid.txt      the gap lines, "h|v x y r position": x * column + y * row + r = 0
  grid.json     periods, rotation, origin, every line with its quality
  spots.tsv     every spot and every empty grid cell
  grid-svm.txt  the lines of the toolkit's own chain, for comparison
  grid.png      the lines over the scan, sizes.png the spot sizes
  *.log         what each program said
Options:
  -p P[,Q]        expected row period P and column period Q, in pixels; spots that
                  contradict it are an error
  -j N            run the trainings and bands of a scan, or the scans of a batch, N at
                  a time (default: one per processor)
  --keep          keep every intermediate file in OUTDIR/work
  --threshold T   spot pixels are those at or above T (default: Otsu's threshold)
  --invert        dark spots on a light background
  --times FILE    append "step<TAB>seconds" to FILE for every step, and "total"
  --batch ROOT    find the grid of every SCAN (or every image in FOLDER) into ROOT/NAME,
                  N scans at a time, skipping those already done; ROOT/summary.tsv has a
                  row per scan
  --help, --version
Exit status: 0 a grid was found, 1 no credible grid or a failure (the message says why).
EOT
}

hint=""
jobs=""
keep=""
threshold=""
thresholdgiven=""
invert=""
batch=""
rowfile=""
summary=""
times=""
while [ $# -gt 0 ]; do
  case $1 in
    -p) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; hint=$2; hintgiven=1; shift 2 ;;
    -j) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; jobs=$2; jobsgiven=1; shift 2 ;;
    --keep) keep=1; shift ;;
    --threshold) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; threshold=$2; thresholdgiven=1; shift 2 ;;
    --invert) invert=1; shift ;;
    --batch) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; batch=$2; shift 2 ;;
    --row) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; rowfile=$2; shift 2 ;;
    --summary) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; summary=$2; shift 2 ;;
    --times) [ $# -ge 2 ] && [ -n "$2" ] || { echo "$usage" >&2; exit 1; }; times=$2; shift 2 ;;
    --help) help; exit 0 ;;
    --version) echo "gridfind @PROJECT_VERSION@"; exit 0 ;;
    --) shift; break ;;
    -?*) echo "$usage" >&2; exit 1 ;;
    *) break ;;
  esac
done

if [ -z "${jobsgiven:-}" ]; then
  jobs=$(nproc 2> /dev/null || echo 1)
elif ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  fail "-j takes a whole number of at least 1: $jobs"
fi

# A hint is one period of at least 1 pixel, or the row and the column period separated by a
# comma; the whole argument must be that, line feeds and all.
period='[0-9]+(\.[0-9]+)?'
if [ -n "${hintgiven:-}" ] && { ! [[ $hint =~ ^$period(,$period)?$ ]] || [[ $hint =~ (^|,)0*(\.[0-9]+)?(,|$) ]]; }; then
  fail "a period hint is a number of at least 1, or two separated by a comma: $hint"
fi
if [ -n "$thresholdgiven" ] && ! [[ $threshold =~ ^[0-9]+$ ]]; then
  fail "a threshold is a whole number of at least 0: $threshold"
fi

# The files a run leaves in OUTDIR are listed here, so that the next run removes them, and only
# them, before it starts.
readonly manifest=.gridfind-files

# stopped NAME STATUS: when STATUS is not 0, shows what program NAME said in WORK/NAME.log, its
# progress lines left out, and stops.
stopped() {
  [ "$2" -ne 0 ] || return 0
  say "$1 failed with status $2"
  grep -v '^[SD] - ' "$work/$1.log" | sed 's/^/  /' >&2
  fail "stopped at $1"
}

# run NAME COMMAND...: runs one program with its error stream in WORK/NAME.log; when it fails,
# shows what it said and stops.
run() {
  local name=$1 since
  shift
  microseconds since
  "$@" 2> "$work/$name.log"
  local status=$?
  record "$name" "$since"
  stopped "$name" "$status"
}

# begin NAME COMMAND...: starts a program as run does, but in the background, so that steps that
# do not wait for each other overlap; finish NAME waits for it, and stops as run does when it
# failed. The step's own time is recorded when it ends, by a shell around the program that
# passes a stop on to it.
declare -A background=()
begin() {
  local name=$1
  shift
  (
    child=""
    trap '[ -n "$child" ] && kill "$child" 2> /dev/null; exit 143' TERM
    microseconds since
    "$@" &
    child=$!
    wait "$child"
    status=$?
    record "$name" "$since"
    exit "$status"
  ) 2> "$work/$name.log" &
  background[$name]=$!
}
finish() {
  local name=$1 status
  wait "${background[$name]}"
  status=$?
  unset "background[$name]"
  stopped "$name" "$status"
}

# plainscan INPUT OUTPUT LABEL: the scan as plain PGM: a plain PGM without comments is used as
# it is, anything else netpbm can read is converted with its own converters. LABEL is what the
# messages call INPUT.
plainscan() {
  local input=$1 output=$2 label=$3 magic
  magic=$(od -An -N4 -tx1 -- "$input" | tr -d ' \n')
  if [ "${magic:0:4}" = 5032 ] && ! head -c 4096 -- "$input" | grep -q '#'; then
    ln -s -- "$(realpath -- "$input")" "$output" || fail "cannot use $label"
    return
  fi
  command -v pamtopnm > /dev/null ||
    fail "$label is not a plain PGM image without comments; converting it needs netpbm (Debian package netpbm)"
  local decode
  case $magic in
    89504e47) decode=pngtopnm ;;
    49492a00 | 4d4d002a) decode=tifftopnm ;;
    503[1-7]*) decode=cat ;;
    *) fail "$label is neither a PNM, PNG nor TIFF image" ;;
  esac
  "$decode" -- "$input" 2> "$work/convert.log" | pamtopnm 2>> "$work/convert.log" |
    ppmtopgm 2>> "$work/convert.log" | pamtopnm -plain > "$output" 2>> "$work/convert.log" || {
    sed 's/^/  /' "$work/convert.log" >&2
    fail "cannot convert $label to plain PGM"
  }
}

# Removes what the previous run into OUTDIR left there, as its manifest lists it; a name that is
# not a plain name of OUTDIR is never touched, nor is a list that is a symbolic link (gridfind
# never makes one) ever read.
removeprevious() {
  local name
  [ -f "$out/$manifest" ] && ! [ -L "$out/$manifest" ] || return 0
  while IFS= read -r name; do
    case $name in
      "" | . | .. | */*) continue ;;
      work) [ -d "$out/work" ] && ! [ -L "$out/work" ] && rm -rf -- "$out/work" ;;
      *) rm -f -- "$out/$name" ;;
    esac
  done < "$out/$manifest"
  rm -f -- "$out/$manifest"
}

# Moves the results from the work folder into OUTDIR, each by a rename that replaces whatever
# stands at its name (a symbolic link included) and never writes through it; grid.txt comes
# last, so that its presence means a complete run. The manifest comes first, so that a run
# stopped halfway leaves nothing the next run does not remove.
publish() {
  local name made=() movework=""
  for name in "$@" grid.txt; do
    [ -e "$work/$name" ] && made+=("$name")
  done
  if [ -n "$keep" ]; then
    if [ -e "$out/work" ] || [ -L "$out/work" ]; then
      say "kept the intermediate files in $work: $out/work is not gridfind's"
      workkept=1
    else
      movework=1
      made+=(work)
    fi
  fi
  { printf '%s\n' "${made[@]}" > "$work.files" && mv -f -T -- "$work.files" "$out/$manifest"; } ||
    fail "cannot write $out/$manifest"
  for name in "${made[@]}"; do
    [ "$name" = work ] || mv -f -T -- "$work/$name" "$out/$name" || fail "cannot write $out/$name"
  done
  [ -z "$movework" ] || mv -T -- "$work" "$out/work" || fail "cannot move $work to $out/work"
}

# Removes the work folder, unless the intermediate files were kept in it, and puts a batch
# job's log in place.
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2> /dev/null; done
  [ -n "${work:-}" ] && [ -d "$work" ] && [ -z "${workkept:-}" ] && rm -rf -- "$work"
  [ -n "${work:-}" ] && rm -f -- "$work.files"
  if [ -n "${joblog:-}" ]; then
    if [ -n "${locked:-}" ]; then
      mv -f -T -- "$joblog" "$out/gridfind.log"
    else
      rm -f -- "$joblog"
    fi
  fi
}

# The toolkit's own chain on the scan in the normalised frame of its lattice, as the reference:
# its lines, carried back into the scan, go to grid-svm.txt and are compared with gridfit's.
referencechain() {
  say "gridwarp: the scan turned and scaled so that its spot lattice is axis-parallel, its spots round"
  # The normalised scan is only masked: it streams from gridwarp into spotmask.
  local since
  microseconds since
  "$bin/gridwarp" resample "$scan" "$work/lattice.txt" - 2> "$work/gridwarp-resample.log" |
    "$bin/spotmask" "${maskoptions[@]}" -- - "$work/normal-masked.pgm" \
      2> "$work/spotmask-normal.log"
  local statuses=("${PIPESTATUS[@]}")
  record gridwarp-resample-spotmask "$since"
  stopped gridwarp-resample "${statuses[0]}"
  stopped spotmask-normal "${statuses[1]}"

  run plotargs "$bin/gridwarp" plotargs "$work/lattice.txt" > "$work/plotargs.txt"
  read -r -a plot < "$work/plotargs.txt"
  # pitchfold takes one hint for both axes: one run for each when the periods differ. The rough
  # grid comes from the lattice, so the folds run beside every later step up to the picture.
  say "pitchfold: the periods of the normalised scan, around the lattice's"
  begin pitchfold-rows "$bin/pitchfold" "$work/normal-masked.pgm" "$work/fold" "${plot[2]}" \
    > "$work/periods-rows.txt"
  if [ "${plot[0]}" != "${plot[2]}" ]; then
    begin pitchfold-columns "$bin/pitchfold" "$work/normal-masked.pgm" "$work/fold" "${plot[0]}" \
      > "$work/periods-columns.txt"
  fi

  say "spotbox and sizefit: the spots of the normalised scan and their sizes"
  run spotbox-all "$bin/spotbox" "$work/normal-masked.pgm" "$work/boxes-all.pgm" \
    "$work/groups-all.txt" -nolimits
  run sizefit "$bin/sizefit" < "$work/groups-all.txt" > "$work/sizes.txt"
  run sizelimits "$bin/gridwarp" sizelimits "$work/sizes.txt" > "$work/sizelimits.txt"
  read -r -a limits < "$work/sizelimits.txt"
  beginsizeplot
  run spotbox "$bin/spotbox" "$work/normal-masked.pgm" "$work/boxes.pgm" "$work/groups.txt" \
    "${limits[@]}"

  say "latticeplot, setbands and setcut: a training set for each rough line"
  run latticeplot "$bin/latticeplot" "${plot[@]}" > "$work/lines.txt"
  mkdir -- "$work/sets" || fail "cannot create $work/sets"
  microseconds since
  "$bin/setbands" -j "$jobs" "$work/groups.txt" "$work/lines.txt" 2> "$work/setbands.log" |
    "$bin/setcut" "$work/sets" 2> "$work/setcut.log"
  statuses=("${PIPESTATUS[@]}")
  record setbands-setcut "$since"
  stopped setbands "${statuses[0]}"
  stopped setcut "${statuses[1]}"

  say "svm-train and boundeq: the line of each training set"
  microseconds since
  "$bin/gridtrain" -j "$jobs" "$work/lines.txt" "$work/sets" "$work/normal-masked.pgm" \
    "$work/grid-svm-normal.txt" || fail "stopped at gridtrain"
  record gridtrain "$since"
  run gridwarp-back "$bin/gridwarp" back "$work/lattice.txt" "$work/grid-svm-normal.txt" \
    > "$work/grid-svm.txt"
  say "gridwarp: the chain's lines against gridfit's"
  microseconds since
  (cd -- "$work" && "$bin/gridwarp" compare lattice.txt grid-svm.txt grid.txt disagreements.txt) ||
    fail "cannot compare the chain's lines with gridfit's"
  record gridwarp-compare "$since"
}

# The gnuplot script of the size plot: a fixed text, to which the names and numbers come as
# arguments.
sizeplot() {
  cat <<'EOT'
# gnuplot -c SCRIPT DATA OUTPUT [LOW HIGH]: the size distribution of the spots, as sizefit
# reports it (DATA is its table without the summary line), with the size limits used. The file
# names and limits arrive as arguments and are used as values only.
data = ARG1
set terminal pngcairo size 800,500 noenhanced
set output ARG2
set xlabel 'spot size (box diagonal, pixels)'
set ylabel 'share of the spots'
set y2label 'cumulative share'
set ytics nomirror
set y2tics
set y2range [0:1]
set key left top box opaque
if (ARGC >= 4) {
  low = real(ARG3)
  high = real(ARG4)
  set arrow 1 from first low, graph 0 to first low, graph 1 nohead dashtype 2 lc rgb '#b02020'
  set arrow 2 from first high, graph 0 to first high, graph 1 nohead dashtype 2 lc rgb '#b02020'
  set label 1 'size limits' at first high, graph 0.95 right offset -1,0 tc rgb '#b02020'
  set xrange [0:high + 1]
}
plot data using 1:2 with impulses lw 4 lc rgb '#4060c0' title 'sizes found', \
     '' using 1:4 axes x1y2 with steps lw 2 lc rgb '#208040' title 'cumulative share found', \
     '' using 1:5 axes x1y2 with lines lw 2 dashtype 3 lc rgb '#d08000' title 'fitted normal, cumulative'
EOT
}

# The plot of the spot sizes, when gnuplot is there, in the background: sizeplotted waits for
# it. A plot that fails is told, and the run goes on.
beginsizeplot() {
  command -v gnuplot > /dev/null || return 0
  tail -n +2 "$work/sizes.txt" > "$work/sizes.dat"
  sizeplot > "$work/sizes.gp"
  begin gnuplot gnuplot -c "$work/sizes.gp" "$work/sizes.dat" "$work/sizes.png" "${limits[@]}"
}
sizeplotted() {
  [ -n "${background[gnuplot]:-}" ] || return 0
  wait "${background[gnuplot]}" || say "the size plot failed: see gnuplot.log"
  unset "background[gnuplot]"
}

# The picture of the grid over the scan, drawn in the background as soon as gridfit is done;
# picturedone waits for it, and draws it again with the chain's lines dotted over gridfit's
# when the two disagree anywhere.
beginpicture() {
  say "gridshow: the picture, in the background"
  picture=("$bin/gridshow" --spots "$work/spots.tsv" --lattice "$work/lattice.txt" --legend)
  begin gridshow "${picture[@]}" -- "$shown" "$work/grid.txt" "$work/grid.png"
}
picturedone() {
  finish gridshow
  [ -s "$work/disagreements.txt" ] || return 0
  say "gridshow: the picture again, with the chain's lines, which disagree with gridfit's"
  run gridshow-reference "${picture[@]}" --reference "$work/grid-svm.txt" -- "$shown" \
    "$work/grid.txt" "$work/grid.png"
}

# maskandfit: the scan masked by spotmask, streamed into gridfit (the command line in fit);
# stops when spotmask fails, and leaves gridfit's status in status.
maskandfit() {
  local since
  microseconds since
  "$bin/spotmask" "${maskoptions[@]}" -- "$scan" - 2> "$work/spotmask.log" |
    (cd -- "$work" && exec "${fit[@]}") 2> "$work/gridfit.log"
  local statuses=("${PIPESTATUS[@]}")
  record spotmask-gridfit "$since"
  stopped spotmask "${statuses[0]}"
  status=${statuses[1]}
}

# findgrid IMAGE OUTDIR: the whole chain for one scan.
findgrid() {
  local image=$1 label=$1
  out=$2
  local made
  made=$(mkdir -p -- "$out" 2>&1) || fail "cannot create $out: ${made##*: }"
  # One run at a time into a folder: the lock is held on the folder itself, so that no file in it
  # is opened for it.
  exec 9< "$out" || fail "cannot open $out"
  flock -n 9 || fail "another gridfind is writing into $out"
  locked=1
  removeprevious
  # The work folder is named before it is made, the traps being set, so that a signal at any
  # moment leaves no work folder behind. Under the lock no other run writes here: a folder of
  # this name is one a stopped run left.
  work=$out/.gridfind.$$
  # The programs and svm-train would take a path beginning with - for an option.
  case $work in -*) work=./$work ;; esac
  rm -rf -- "$work" && mkdir -- "$work" || fail "cannot create a work folder in $out"
  local started=$SECONDS since wholerun
  microseconds wholerun

  local results=()
  if [ -z "$image" ]; then
    say "making a sample scan with spotgen: $out/sample.pgm"
    run spotgen "$bin/spotgen" --width 540 --height 384 --rowperiod 16 --colperiod 18 \
      --radius 4 --missing 0.05 --noise 8 "$work/sample.pgm" "$work/sample-truth.txt"
    image=$work/sample.pgm
    label=sample.pgm
    results+=(sample.pgm sample-truth.txt)
  elif [ "$image" = - ]; then
    cat > "$work/input" || fail "cannot read standard input"
    image=$work/input
    label="standard input"
  else
    [ -f "$image" ] && [ -r "$image" ] || fail "cannot read $image"
  fi
  microseconds since
  plainscan "$image" "$work/scan.pgm" "$label"
  record plainscan "$since"
  local scan=$work/scan.pgm shown=$work/scan.pgm limits=() plot=()
  # gridfit weighs each spot pixel by its grey value above the background, so dark spots are
  # made bright once, for every step but the picture.
  if [ -n "$invert" ]; then
    run invert "$bin/spotmask" --invert --threshold 0 -- "$shown" "$work/inverted.pgm"
    scan=$work/inverted.pgm
  fi
  local maskoptions=()
  [ -n "$threshold" ] && maskoptions+=(--threshold "$threshold")

  say "spotmask: setting the background to 0"
  say "gridfit: the lattice of the spot centres and the grid lines"
  # gridfit runs in the work folder, so that grid.json names the spot table as it lies beside it.
  local fit=("$bin/gridfit")
  [ -n "$hint" ] && fit+=(--hint "$hint")
  fit+=(--summary gridfit-row.tsv -- "${scan##*/}" - grid.txt spots.tsv lattice.txt)
  local status
  maskandfit
  if [ "$status" -eq 5 ]; then
    say "spotmask: the background is uneven, setting it to 0 with a local background"
    maskoptions+=(--background "$backgroundradius")
    maskandfit
  fi
  sed 's/^/  /' "$work/gridfit.log" >&2
  case $status in
    0) ;;
    4 | 5) fail "no credible grid in $label" ;;
    *) fail "gridfit failed with status $status" ;;
  esac
  results+=(grid.json spots.tsv lattice.txt gridfit-row.tsv)

  local picture=()
  beginpicture
  referencechain
  results+=(grid-svm.txt)

  picturedone
  sizeplotted
  results+=(grid.png sizes.png)
  finish pitchfold-rows
  [ -n "${background[pitchfold-columns]:-}" ] && finish pitchfold-columns

  # The logs of the programs that said something.
  local log
  for log in "$work"/*.log; do [ -s "$log" ] && results+=("${log##*/}"); done
  microseconds since
  publish "${results[@]}"
  record publish "$since"
  record total "$wholerun"
  [ -n "$rowfile" ] && endofscan 0 ""
  say "done in $((SECONDS - started)) s: the grid is in $out/grid.txt"
}

# endofscan STATUS MESSAGE: a batch job's row of the summary, and its last word, on the
# batch's error stream. A job that ends before it has a scan (a wrong command line) has no row.
endofscan() {
  [ -n "${scanname:-}" ] || return 0
  writerow "$rowfile" "$1" "$2"
  printf '%s: %s: %s\n' "$program" "$scanname" "${2:-done}" >&3
}

# The header of the summary table, and one row of it: the scan, how its run ended, and what
# gridfit measured (empty when it did not get that far).
readonly rowheader="scan	status	message	seconds	rowperiod	columnperiod	rotation	lines	residual"
writerow() {
  local file=$1 status=$2 message=$3 measured="				" took
  seconds took "$scanstart"
  if [ "$status" -eq 0 ] && [ -f "$out/gridfit-row.tsv" ]; then
    IFS= read -r measured < "$out/gridfit-row.tsv"
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$scanname" "$status" "${message//$'\t'/ }" \
    "$took" "$measured" > "$file.new" && mv -f -T -- "$file.new" "$file"
}

# batchrun SCAN|FOLDER...: every scan into BATCHROOT/NAME, several at a time, then the summary.
batchrun() {
  [ $# -ge 1 ] || { echo "$usage" >&2; exit 1; }
  mkdir -p -- "$batch" || fail "cannot create $batch"
  local scans=() arg file name
  for arg in "$@"; do
    if [ -d "$arg" ]; then
      for file in "$arg"/*; do
        case ${file,,} in *.pgm | *.pnm | *.ppm | *.pam | *.png | *.tif | *.tiff) scans+=("$file") ;; esac
      done
    else
      scans+=("$arg")
    fi
  done
  [ ${#scans[@]} -gt 0 ] || fail "no scan to find a grid in"
  local -A seen=()
  local todo=() rows=()
  for file in "${scans[@]}"; do
    name=${file##*/}
    name=${name%.*}
    [ -n "$name" ] || fail "a scan needs a name: $file"
    if [ -n "${seen[$name]:-}" ]; then
      [ "${seen[$name]}" -ef "$file" ] && fail "$file is given twice"
      fail "two scans would share $batch/$name: ${seen[$name]} and $file"
    fi
    seen[$name]=$file
    rows+=("$batch/$name/row.tsv")
    [ -f "$batch/$name/row.tsv" ] || todo+=("$batch/$name/row.tsv" -- "$file" "$batch/$name")
  done
  local total=$(( ${#todo[@]} / 4 )) skipped=$(( ${#scans[@]} - ${#todo[@]} / 4 ))
  [ "$skipped" -eq 0 ] || say "$skipped of ${#scans[@]} scans already done, skipped"
  # As many scans at a time as there are processes to run, each with its share of them.
  local parallel=$jobs per=1
  [ "$total" -ge 1 ] && [ "$total" -lt "$parallel" ] && parallel=$total && per=$((jobs / total))
  local options=(-j "$per")
  [ -n "$hint" ] && options+=(-p "$hint")
  [ -n "$keep" ] && options+=(--keep)
  [ -n "$threshold" ] && options+=(--threshold "$threshold")
  [ -n "$invert" ] && options+=(--invert)
  if [ "$total" -gt 0 ]; then
    say "finding the grids of $total scans, $parallel at a time"
    printf '%s\0' "${todo[@]}" | xargs -0 -n 4 -P "$parallel" "$0" "${options[@]}" --row
  fi
  writesummary "$batch/summary.tsv" "${rows[@]}"
  say "summary of ${#scans[@]} scans in $batch/summary.tsv"
  local failed
  failed=$(tail -n +2 -- "$batch/summary.tsv" | cut -f 2 | grep -vc '^0$')
  [ "$failed" -eq 0 ] || { say "$failed of ${#scans[@]} scans without a grid"; exit 1; }
}

# writesummary SUMMARY ROW...: the table of a batch, the rows in the order given; a scan whose
# row is missing (its run was interrupted) gets a row saying so.
writesummary() {
  local file=$1 row
  shift
  {
    printf '%s\n' "$rowheader"
    for row in "$@"; do
      if [ -f "$row" ]; then
        cat -- "$row"
      else
        printf '%s\t\t%s\t\t\t\t\t\t\n' "$(basename -- "$(dirname -- "$row")")" "not run"
      fi
    done
  } > "$file.new" && mv -f -T -- "$file.new" "$file" || fail "cannot write $file"
}

if [ -n "$batch" ]; then
  [ -z "$times" ] || fail "--times times the steps of one scan, not of a batch"
  batchrun "$@"
  exit
fi
if [ -n "$summary" ]; then
  writesummary "$summary" "$@"
  exit
fi
[ $# -le 2 ] || { echo "$usage" >&2; exit 1; }
trap cleanup EXIT
trap 'cleanup; exit 129' HUP
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
if [ -n "$rowfile" ]; then
  # One scan of a batch: its messages go to its own log, its end to the batch's error stream.
  # The log is a new file of this run, which becomes OUTDIR/gridfind.log once the run holds
  # the folder (see cleanup): a run locked out of it leaves the running one's log alone.
  scanname=${1##*/}
  microseconds scanstart
  mkdir -p -- "$2" 2> /dev/null
  joblog=$2/.gridfind.$$.log
  exec 3>&2
  set -o noclobber
  exec 2> "$joblog" || joblog=""
  set +o noclobber
fi
findgrid "${1:-}" "${2:-gridfind-out}"
