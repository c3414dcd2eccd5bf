#!/usr/bin/env bash
# Builds every program and test with AddressSanitizer and UndefinedBehaviorSanitizer (any finding
# stops the program with an error) into build-asan/ and runs the whole test suite there.
#
# Three tests are left out: MorlapFailures.HugeSizeFieldsNeedLittleMemory runs Morlap under
# "ulimit -v 16384" to prove that huge size fields allocate nothing, and the two LongIndexLines
# tests run Korvane under the same limit to prove that a gigabyte index line needs little memory;
# AddressSanitizer reserves terabytes of address space for its shadow memory at start, so under
# that limit a sanitized program cannot even start. The normal build (tools/test.sh) runs them.
#
# JOBS (default: all processors) bounds the parallel compiles and tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
build="$top/build-asan"
"$top/tools/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON \
  -DKORVANE_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
# Leaks are findings too. A report ends the program with status 99, which no test expects: the
# programs' own failures end with 1.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=99"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=99"
ctest --test-dir "$build" --output-on-failure --parallel "${JOBS:-$(nproc)}" \
  -E 'HugeSizeFieldsNeedLittleMemory|LongIndexLines'
