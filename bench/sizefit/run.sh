#!/bin/sh
# Times sizefit on two generated group lists, side by side with the same fit read through the
# plain fscanf loop, and measures its peak memory.
#
#   bench/sizefit/run.sh [BUILD_DIR]     (default: build; build it first)
#
# The lists: 1,000,000 records with sizes rounded to hundredths (about 5,000 distinct sizes),
# and 100,000 records whose sizes are all distinct.
. "$(dirname "$0")/../lib.sh"

"$build/bench/grouplist" 1000000 0.01 >"$work/repeated.txt"
"$build/bench/grouplist" 100000 0 >"$work/distinct.txt"

for list in repeated distinct; do
  file="$work/$list.txt"
  echo "== $list: $(wc -l <"$file") records, $(cut -d' ' -f8 "$file" | sort -u | wc -l) distinct sizes, $(wc -c <"$file") bytes"
  /usr/bin/time -v "$build/bin/sizefit" <"$file" >/dev/null 2>"$work/time"
  grep -E 'Elapsed|Maximum resident' "$work/time"
  hyperfine --warmup 2 --runs 10 \
    "$build/bin/sizefit <$file" \
    "$build/bench/sizefitread scanner <$file" \
    "$build/bench/sizefitread fscanf <$file"
done
