#!/bin/sh
# Output speed of sidelabel: 20,000 groups against a 100 x 100 segment grid (about four million
# data lines), side by side in one hyperfine run with writeloop, which writes as many bytes from
# one buffer in writes of a mebibyte and computes nothing. Both write to a file in one scratch
# directory; the figure is sidelabel's time over writeloop's.
#
#   bench/sidelabel/run.sh [BUILD-DIRECTORY]      (default: build)
. "$(dirname "$0")/../lib.sh"
runs=${RUNS:-60}

"$build/bench/groupgen" 20000 2000 2000 1 >"$work/groups.txt"
"$build/bin/latticeplot" 20 0 20 0 2000 2000 >"$work/lines.txt" 2>/dev/null
"$build/bin/sidelabel" "$work/groups.txt" "$work/lines.txt" >"$work/stream.txt" 2>/dev/null
echo "segments: $(wc -l <"$work/lines.txt"), groups: $(wc -l <"$work/groups.txt")," \
  "data lines: $(grep -vc -- '^----$' "$work/stream.txt"), bytes: $(wc -c <"$work/stream.txt")"

hyperfine -N --warmup 5 --runs "$runs" --output="$work/out.txt" --export-csv "$work/times.csv" \
  -n sidelabel "$build/bin/sidelabel $work/groups.txt $work/lines.txt" \
  -n writeloop "$build/bench/writeloop $work/stream.txt"

# Columns: command, mean, stddev, median, user, system, min, max.
awk -F, 'NR == 2 { mean = $2; median = $4; least = $7 }
         NR == 3 { printf "sidelabel / writeloop: mean %.2f, median %.2f, fastest %.2f\n",
                   mean / $2, median / $4, least / $7 }' "$work/times.csv"
