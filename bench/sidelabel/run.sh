#!/bin/sh
# Output speed of sidelabel: 20,000 groups against a 100 x 100 segment grid (about four million
# data lines), side by side in one hyperfine run with writeloop, which writes as many bytes from
# one buffer in writes of a mebibyte and computes nothing. Both write to a file in one scratch
# directory; the figure is sidelabel's time over writeloop's.
#
#   bench/sidelabel/run.sh [BUILD-DIRECTORY]      (default: build)
set -eu
build=${1:-build}
runs=${RUNS:-60}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$build/bench/groupgen" 20000 2000 2000 1 >"$dir/groups.txt"
"$build/bin/latticeplot" 20 0 20 0 2000 2000 >"$dir/lines.txt" 2>/dev/null
"$build/bin/sidelabel" "$dir/groups.txt" "$dir/lines.txt" >"$dir/stream.txt" 2>/dev/null
echo "segments: $(wc -l <"$dir/lines.txt"), groups: $(wc -l <"$dir/groups.txt")," \
  "data lines: $(grep -vc -- '^----$' "$dir/stream.txt"), bytes: $(wc -c <"$dir/stream.txt")"

hyperfine -N --warmup 5 --runs "$runs" --output="$dir/out.txt" --export-csv "$dir/times.csv" \
  -n sidelabel "$build/bin/sidelabel $dir/groups.txt $dir/lines.txt" \
  -n writeloop "$build/bench/writeloop $dir/stream.txt"

# Columns: command, mean, stddev, median, user, system, min, max.
awk -F, 'NR == 2 { mean = $2; median = $4; least = $7 }
         NR == 3 { printf "sidelabel / writeloop: mean %.2f, median %.2f, fastest %.2f\n",
                   mean / $2, median / $4, least / $7 }' "$dir/times.csv"
