#!/bin/sh
# bench/blocks/run.sh [BUILD]: the accuracy battery of arrays printed as blocks. Each case is
# drawn by spotgen (layout, spots a block side, gap in periods, period, shift, turn, rotation,
# noise, missing spots, seed), masked by spotmask and gridded by gridfit, then scored by gridscore
# block by block: every true line found once in its block, no other line, worst and mean error
# over the block's spots. Prints one Markdown row per case: the case, the blocks found of the
# blocks drawn, the lines matched once of those expected (and extra), the worst and mean error in
# pixels, gridfit's seconds; then gridfind's whole run (-j JOBS, 4 by default): the chain's lines
# of every block against gridfit's (lines within 1 px, blocks with a warning) and against the
# truth (worst and mean), the seconds of the chain on the blocks (the crops, the chains, their
# lines carried back) and of the whole run. Ends with status 1 when a case misses a line, finds
# an extra one or is worse than 0.10 px.
. "$(dirname "$0")/../lib.sh"
bin=$build/bin
jobs=${JOBS:-4}
cd "$work"
failed=0
echo "| case | blocks | lines | worst px | mean px | gridfit s | chain agrees | blocks warned | chain worst px | chain mean px | chain on blocks s | gridfind s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
# layout spots gap period radius shift turn rotation noise missing seed
while read -r layout spots gap period radius shift turn rotation noise missing seed; do
  brows=${layout%x*}
  bcols=${layout#*x}
  # The image holds the blocks with half a period and a margin around them.
  size=$(echo "$brows $bcols $spots $gap $period" | awk '{
    rows = ($1 * ($3 - 1 + $4) - $4 + 1) * $5 + 2 * $5
    cols = ($2 * ($3 - 1 + $4) - $4 + 1) * $5 + 2 * $5
    printf "%d %d", rows, cols }')
  height=${size% *}
  width=${size#* }
  name="$layout of $spots, gap $gap, period $period, shift $shift, turn $turn, rotation $rotation, noise $noise, missing $missing, seed $seed"
  "$bin/spotgen" --width "$width" --height "$height" --rowperiod "$period" --colperiod "$period" \
    --rowoffset "$period" --coloffset "$period" --radius "$radius" --noise "$noise" --missing "$missing" \
    --blockrows "$brows" --blockcols "$bcols" --blockspotrows "$spots" --blockspotcols "$spots" \
    --blockgap "$gap" --blockshift "$shift" --blockturn "$turn" --rotation "$rotation" \
    --seed "$seed" scan.pgm truth.txt
  "$bin/spotmask" scan.pgm masked.pgm 2>/dev/null
  start=$(date +%s.%N)
  if ! "$bin/gridfit" scan.pgm masked.pgm grid.txt spots.tsv lattice.txt 2> gridfit.txt; then
    echo "| $name (${width} x ${height}) | failed: $(cat gridfit.txt) | | | | |"
    failed=1
    continue
  fi
  seconds=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.2f", $2 - $1 }')
  found=$(grep -o '"blockrows": [0-9]*, "blockcolumns": [0-9]*' grid.json |
    awk '{ print $2 * $4 }' | tr -d ,)
  score=$("$build/bench/gridscore/gridscore" --worst 0.1 "$height" "$width" truth.txt grid.txt) || failed=1
  rm -rf out times.tsv
  if "$bin/gridfind" -j "$jobs" --times times.tsv scan.pgm out 2> gridfind.txt; then
    agrees=$(sed -n 's/^gridcompare: \([0-9]* of [0-9]*\) lines of the chain.*/\1/p' gridfind.txt)
    warned=$(grep -o '^gridcompare: warning: block [0-9]*' gridfind.txt | sort -u | wc -l)
    chain=$("$build/bench/gridscore/gridscore" "$height" "$width" truth.txt out/grid-svm.txt |
      awk '{ print $12, $14 }')
    times=$(awk -F '\t' '$1 == "blockcut" || $1 == "blocks" || $1 == "blockcut-join" { b += $2 }
      $1 == "total" { t = $2 } END { printf "%.2f %.2f", b, t }' times.tsv)
  else
    agrees="failed: $(tail -n 1 gridfind.txt)"
    warned=- chain="- -" times="- -"
  fi
  echo "$score" | awk -v name="$name ($width x $height)" -v found="${found:-1}" \
    -v drawn=$((brows * bcols)) -v seconds="$seconds" -v agrees="$agrees" -v warned="$warned" \
    -v chain="$chain" -v times="$times" '{
    split(chain, c, " "); split(times, t, " ")
    printf "| %s | %s of %s | %s of %s (%s extra) | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
      name, found, drawn, $6, $2, $10, $12, $14, seconds, agrees, warned, c[1], c[2], t[1], t[2] }'
done <<'CASES'
2x2 10 1.5 12 3 0.5 0 0 6 0 1
2x2 20 3 12 3 0.5 1 0 6 0 2
3x4 12 2.5 12 3 0.5 0 0 6 0 3
3x4 12 2 12 3 0.5 0.5 0 6 0 4
3x4 15 1.5 8 2 0.5 0.5 0 6 0 5
4x12 10 2 10 2.5 0.5 0 0 6 0 6
4x12 10 1.5 8 2 0.5 0.5 0 6 0 7
4x12 12 3 6 1.5 0.5 0 0 6 0 8
2x6 16 2.5 20 5 0.5 1 2 6 0 9
2x3 10 3 40 9 0.5 0.5 -3 6 0 10
4x4 20 2 16 4 0.5 0.5 1 6 0 11
3x3 14 1.5 24 6 0.5 1 0 6 0 12
4x12 20 2.5 8 2 0.5 0.3 0 6 0 13
3x4 12 2 12 3 0.5 0.5 0 12 0.1 14
4x12 20 2 16 4 0.5 0.5 0 6 0.05 15
4x4 20 3 40 9 0.5 1 -2 10 0.05 16
2x2 15 1.5 10 2.5 0.5 0 5 20 0 17
4x12 15 2.5 12 3 0.5 0.3 0 8 0.02 18
3x4 10 3 12 3 0.5 10 0 6 0 19
3x4 10 2 12 3 0.5 5 -4 6 0.05 20
CASES
exit "$failed"
