#!/usr/bin/env bash
# The robustness checks, each printing its figures:
#   crash    the store killed with SIGKILL at random moments, read back after every kill
#   load     100 tabs sending, cancelled, closed and sent again at random (ASan + UBSan)
#   secrets  a scripted session, then every file and every printed line searched for the
#            clear passwords
#   fuzz     each libFuzzer target for a bounded time (clang)
#
#   scripts/robust.sh [--short] [crash] [load] [secrets] [fuzz]     (no part: all four)
#
# The full forms: 1,000 kills, 5 load rounds of 1,000 random actions, 60 s per fuzz
# target. --short runs the forms the test suite runs. The three tests are built in
# build/asan (the test build; TEST_DIR=... to use another), the fuzz targets with clang in
# build/fuzz (FUZZ_DIR=...); fuzz corpora
# grow in build/fuzz/corpus/<target>, inputs that break a target land in
# build/fuzz/artifacts/<target>/ (copy them to fuzz/regressions/<target>/ once mended).
#
# Also used by the test suite for one fuzz target:
#   scripts/robust.sh fuzz-run <fuzz build dir> <target> <seconds> <work dir>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

TARGETS=(fuzz_saved_tree fuzz_history fuzz_charset fuzz_request_builder fuzz_password
  fuzz_curl_import fuzz_postman_import fuzz_openapi_import fuzz_insomnia_import
  fuzz_har_import fuzz_postman_environment fuzz_import_format)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one fuzz target for $3 seconds; prints one line of figures; fails on a finding.
fuzz_run() {
  local build="$1" target="$2" seconds="$3" work="$4"
  local bin="$build/fuzz/$target"
  local corpus="$work/corpus/$target" artifacts="$work/artifacts/$target"
  [ -x "$bin" ] || { echo "$target: not built ($bin)" >&2; return 1; }
  mkdir -p "$corpus" "$artifacts"
  local log="$work/$target.log" rc=0 before
  before="$(find "$artifacts" -type f | wc -l)"
  # New inputs go to the first directory; the seeds are only read.
  "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$root/fuzz/seeds/$target" >"$log" 2>&1 || rc=$?
  local done_line runs cov corp execs findings
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)"
  runs="$(grep -oE '^stat::number_of_executed_units:[[:space:]]+[0-9]+' "$log" | awk '{print $2}' || true)"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$done_line")"
  execs="$(grep -oE '^stat::average_exec_per_sec:[[:space:]]+[0-9]+' "$log" | awk '{print $2}' || true)"
  findings=$(( $(find "$artifacts" -type f | wc -l) - before ))
  printf '  %-22s %4ss  runs %-9s exec/s %-6s coverage %-6s corpus %-5s findings %s\n' \
    "$target" "$seconds" "${runs:-?}" "${execs:-?}" "${cov:-?}" "${corp:-?}" "$findings"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "  $target: FAILED (exit $rc); log: $log" >&2
    grep -E 'PROPERTY BROKEN|ERROR|runtime error|SUMMARY' "$log" | head -5 >&2 || true
    return 1
  fi
}

if [ "${1:-}" = "fuzz-run" ]; then
  shift
  [ $# -eq 4 ] || { echo "usage: $0 fuzz-run <fuzz build dir> <target> <seconds> <work dir>" >&2; exit 2; }
  fuzz_run "$@"
  exit $?
fi

short=0
parts=()
for a in "$@"; do
  case "$a" in
    --short) short=1 ;;
    crash|load|secrets|fuzz) parts+=("$a") ;;
    *) echo "usage: $0 [--short] [crash] [load] [secrets] [fuzz]" >&2; exit 2 ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(crash load secrets fuzz)
want() { local p; for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

bash scripts/install-deps.sh
test_dir="${TEST_DIR:-build/asan}"
fuzz_dir="${FUZZ_DIR:-build/fuzz}"
if want crash || want load || want secrets; then
  cmake -S . -B "$test_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_SANITIZE=ON >/dev/null
  cmake --build "$test_dir" --target crash_driver crash_harness load_test secrets_session secrets_test
fi
if want fuzz; then
  cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBRINDLEWICK_FUZZ=ON \
    -DBRINDLEWICK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fuzz_dir" --target fuzzers
fi

robust="$test_dir/tests/robust"
failed=()
if want crash; then
  kills=1000; [ "$short" -eq 1 ] && kills=50
  echo; "$robust/crash_harness" --driver "$robust/crash_driver" --kills "$kills" \
    --keep "$test_dir/robust-artifacts" || failed+=(crash)
fi
if want load; then
  actions=1000 rounds=5; [ "$short" -eq 1 ] && actions=300 rounds=1
  echo; "$robust/load_test" --tabs 100 --actions "$actions" --rounds "$rounds" || failed+=(load)
fi
if want secrets; then
  echo; "$robust/secrets_test" --session "$robust/secrets_session" || failed+=(secrets)
fi
if want fuzz; then
  seconds=60; [ "$short" -eq 1 ] && seconds=5
  echo; echo "fuzzing (clang, libFuzzer + ASan + UBSan)"
  for t in "${TARGETS[@]}"; do
    fuzz_run "$fuzz_dir" "$t" "$seconds" "$fuzz_dir" || failed+=("fuzz:$t")
  done
fi

echo
if [ ${#failed[@]} -eq 0 ]; then
  echo "robustness: all passed (${parts[*]})"
else
  echo "robustness: FAILED: ${failed[*]}"
  exit 1
fi
