#!/usr/bin/env bash
# Builds everything and runs every test: natively, then the 32-bit Windows build inside Wine.
# Each run's whole output goes to a log (build/test-native.log, build-win32/test-wine.log); the
# screen gets the builds' progress, the output of every failing test, one summary of both runs
# and, last, one line that says whether everything passed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
"$top/tools/build.sh"

# The counts of a ctest log: "PASSED FAILED TOTAL" (nothing when ctest never got to its summary).
Counts() {
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" |
    awk '{print $2 - $1, $1, $2}'
}
native_log="$top/build/test-native.log"
wine_log="$top/build-win32/test-wine.log"
native_status=0 wine_status=0
echo "== the tests of the native build (build/), output in $native_log"
ctest --test-dir "$top/build" --output-on-failure --parallel "$(nproc)" >"$native_log" 2>&1 ||
  native_status=$?
echo "== the Windows build and its tests under Wine (build-win32/), output in $wine_log"
mkdir -p "$top/build-win32"
"$top/tools/test_windows.sh" >"$wine_log" 2>&1 || wine_status=$?

failed_runs=0 total=0 failed=0
for run in native wine; do
  log="${run}_log" status="${run}_status"
  log=${!log} status=${!status}
  read -r run_passed run_failed run_total < <(Counts "$log"; echo)
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    echo "-- $run: failed (exit status $status); the failing tests' output:"
    # The log without the lines of tests that started and passed: the failures with their
    # output, and ctest's list of them; the build's errors when ctest never ran.
    grep -v -E '^[[:space:]]+Start +[0-9]+: |^[[:space:]]*[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' \
      "$log" | tail -n 400
  fi
  total=$((total + ${run_total:-0})) failed=$((failed + ${run_failed:-0}))
  label="Windows under Wine"
  [ "$run" != native ] || label=native
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  echo "   $label: ${run_passed:-?} passed (${skipped} of them skipped), ${run_failed:-?} failed," \
    "of ${run_total:-?} tests"
done
if [ "$failed_runs" -eq 0 ]; then
  echo "tools/test.sh: all $total tests passed (native and Windows under Wine)"
else
  echo "tools/test.sh: FAILED: $failed of $total tests failed, in $failed_runs of 2 runs" \
    "(logs: $native_log, $wine_log)" >&2
  exit 1
fi
