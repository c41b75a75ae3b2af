#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time, all at once, each from a copy
# of its seed corpus, and prints one line per target: executions, executions per second and the
# coverage reached. Fails when any target finds a crash, a leak or a timeout; the input that
# found it is kept in FINDINGS and belongs in tests/fuzz/corpus/<target>/ once the fault is mended.
#
#   scripts/fuzz.sh BUILD [SECONDS] [FINDINGS]    (defaults: 30 seconds, ./fuzz-findings)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
findings=${3:-fuzz-findings}
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzzone() {
  name=$1
  mkdir -p "$work/$name"
  cp "$top/tests/fuzz/corpus/$name/"* "$work/$name/"
  if "$build/fuzz/fuzz_$name" "$work/$name" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="$3/$name-" \
       > "$work/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n 1 | cut -d' ' -f2)
    echo "$name: $runs executions, $((runs / $2)) per second, coverage $cov"
  else
    echo "$name: FAILED, see below"
    tail -n 40 "$work/$name.log"
    return 1
  fi
}

status=0
pids=""
for exe in "$build"/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  fuzzone "$name" "$seconds" "$findings" > "$work/$name.out" &
  pids="$pids $!"
done
for pid in $pids; do
  wait "$pid" || status=1
done
cat "$work"/*.out
exit $status
