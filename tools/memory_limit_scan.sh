#!/usr/bin/env bash
# The full address-space scan behind docs/RELIABILITY.md: both programs under every `ulimit -v`
# from the smallest at which the serial run completes up to 100 MiB, in steps of 128 KiB
# (Korvane on a CD folder and on its .iso image, Morlap on two movies), each limit run serially
# (on one processor) and with workers; prints, for each, how many limits it took and those at
# which the concurrent run's lines, status or files differ from the serial run's. The suite runs
# the same test on ten seeded limits of each scan (ProcessLimits in tests/faults).
#
#   tools/memory_limit_scan.sh     builds build/ first; takes several minutes
#
# Exits non-zero when any limit differs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
"$top/tools/build.sh" >/dev/null
KORVANE_MEMORY_SCAN=every "$top/build/tests/faults/fault_tests" \
  --gtest_filter='ProcessLimits.EveryAddressSpaceLimitGivesTheSerialRunsResult' |
  grep -e ' limits from ' -e '^\[  PASSED  \]' -e '^\[  FAILED  \]'
