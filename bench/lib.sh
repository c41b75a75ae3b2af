# Sourced by each bench/*/run.sh, which keeps its arguments: sets $top, the top of the tree;
# $build, the build folder (the first argument, by default build/ at the top) made absolute;
# and $work, a scratch folder removed when the run ends.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# comparetimes RUNS HYPERFINE-ARGUMENTS...: hyperfine's table of the named commands, each run
# RUNS times after one warm-up.
comparetimes() {
  runs=$1
  shift
  hyperfine --warmup 1 --runs "$runs" --style basic "$@" --export-markdown "$work/times.md" > /dev/null
  cat "$work/times.md"
}

# peakkib PROGRAM ARGUMENTS...: the peak resident memory in KiB of one run, outputs discarded.
peakkib() {
  { /usr/bin/time -f %M "$@" 2>&1 >/dev/null; } | tail -n 1
}

# bytesperpixel KIB SIDE: KIB over the pixels of a SIDE x SIDE image, in bytes, two decimals.
bytesperpixel() {
  echo "scale=2; $1 * 1024 / ($2 * $2)" | bc
}
