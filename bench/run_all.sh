#!/usr/bin/env bash
# Runs every benchmark built in the given build directory (default build/bench).
set -euo pipefail
dir="${1:-build/bench}"
found=0
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
if [ "$found" -eq 0 ]; then
  echo "no benchmarks in $dir/bench (configure with -DBRINDLEWICK_BENCH=ON)" >&2
  exit 1
fi
