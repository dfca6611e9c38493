#!/usr/bin/env bash
# Runs every benchmark built in the given build directory (default build/bench) and prints
# one table: figure, this program, the peer or baseline measured in the same run, their
# ratio, the goal, and whether it holds. Each benchmark's own output (with its details)
# scrolls by first and is kept in <dir>/bench-logs/.
#
# BENCH_QUICK=1 takes fewer repeats (a first look, not figures to quote).
# BENCH_TABLE_ONLY=1 runs nothing and prints the table from the kept outputs.
set -uo pipefail
dir="${1:-build/bench}"
logs="$dir/bench-logs"
mkdir -p "$logs"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

quick="${BENCH_QUICK:-0}"
declare -A args=(
  [bench_http]="$([ "$quick" = 1 ] && echo 100 || echo 500)"
  [bench_large_response]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_many_tabs]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_runner_window]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_response_tools]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_saved_tree]="$([ "$quick" = 1 ] && echo 5 || echo 15)"
  [bench_window]="$([ "$quick" = 1 ] && echo 2 || echo 5)"
  [bench_collection_import]="$([ "$quick" = 1 ] && echo 1 || echo 5)"
  [bench_variables]="$([ "$quick" = 1 ] && echo 200 || echo 2000)"
  [bench_snippets]="$([ "$quick" = 1 ] && echo 50 || echo 500)"
  [bench_openapi_import]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_transfers]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
  [bench_runner]="$([ "$quick" = 1 ] && echo 1 || echo 3)"
)
order=(bench_http bench_large_response bench_response_tools bench_many_tabs bench_saved_tree bench_window)
for b in "$dir"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name="$(basename "$b")"
  [[ " ${order[*]} " == *" $name "* ]] || order+=("$name")
done

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
found=0
failed=()
for name in "${order[@]}"; do
  b="$dir/bench/$name"
  [ -f "$b" ] && [ -x "$b" ] || continue
  found=1
  [ "${BENCH_TABLE_ONLY:-0}" = 1 ] && continue
  echo "== $name ${args[$name]:-}"
  # Only the window benchmark needs a display, and it starts its own X server.
  if [ "$name" = bench_window ]; then
    "$b" ${args[$name]:-} 2>&1 | tee "$logs/$name.txt"
  else
    QT_QPA_PLATFORM=offscreen "$b" ${args[$name]:-} 2>&1 | tee "$logs/$name.txt"
  fi
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$name")
  echo
done
if [ "$found" -eq 0 ]; then
  echo "no benchmarks in $dir/bench (configure with -DBRINDLEWICK_BENCH=ON)" >&2
  exit 1
fi

row() {  # figure ours peer ratio goal holds
  printf "%-44s %12s %26s %8s %14s %5s\n" "$@"
}
holds() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "yes" : "NO" }'; }

echo "=================================================================================================================="
echo "Benchmarks, one run on $(nproc) cores; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
row "figure" "this program" "peer / baseline" "ratio" "goal" "holds"
# The HTTP benchmark prints prose; its figures are taken from it here.
if [ -f "$logs/bench_http.txt" ]; then
  http="$logs/bench_http.txt"
  ours=$(awk -F: '/HttpService \(new client each\)/ { print $2+0 }' "$http")
  curl=$(awk -F: '/curl command line \(fresh connection\)/ { print $2+0 }' "$http")
  ratio=$(awk -F: '/ratio HttpService \/ curl/ { print $2+0 }' "$http")
  [ -n "$ratio" ] && row "exchange overhead: small GET, per exchange" "$ours ms" "$curl ms curl CLI" \
    "$ratio" "<= 1.5x" "$(holds "$ratio" 1.5)"
  ours=$(awk -F: '/^  HttpService:/ { print $2+0 }' "$http")
  plain=$(awk -F: '/plain libcurl into memory/ { print $2+0 }' "$http")
  ratio=$(awk -F: '/ratio HttpService \/ plain/ { print $2+0 }' "$http")
  [ -n "$ratio" ] && row "exchange: 100 MB body into memory" "$ours ms" "$plain ms libcurl" \
    "$ratio" "<= 1.1x" "$(holds "$ratio" 1.1)"
  cpu=$(awk -F: '/UI-thread CPU while it arrives/ { print $2+0 }' "$http")
  [ -n "$cpu" ] && row "100 MB body: UI-thread CPU while it arrives" "$cpu ms" "-" "-" \
    "<= 30 ms" "$(holds "$cpu" 30)"
fi
for name in "${order[@]}"; do
  [ "$name" = bench_http ] && continue
  [ -f "$logs/$name.txt" ] || continue
  # Rows are re-laid out into this table's columns (fields are set apart by 2+ blanks).
  grep -E ' (yes|NO|info)$' "$logs/$name.txt" | grep -v '^figure ' |
    awk -F '  +' -v large="$([ "$name" = bench_large_response ] && echo 1)" '{
      fig = $1; if (large) fig = "viewer: " fig
      printf "%-44s %12s %26s %8s %14s %5s\n", fig, $2, $3, $4, $5, $6 }'
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
