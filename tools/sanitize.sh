#!/usr/bin/env bash
# Builds every program and test with sanitizers and runs the whole test suite there:
#
#   tools/sanitize.sh          AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   tools/sanitize.sh thread   ThreadSanitizer, in build-tsan/: the copy pool and the frame
#                              writers, in the programs and in the tests that call the libraries
#
# Any finding stops the program with an error. Some tests are left out: MorlapFailures.
# HugeSizeFieldsNeedLittleMemory runs Morlap under "ulimit -v 16384" to prove that huge size
# fields allocate nothing, and the two LongIndexLines tests run Korvane under the same limit to
# prove that a gigabyte index line needs little memory; both sanitizers reserve terabytes of
# address space for their shadow memory at start, so under that limit a sanitized program cannot
# even start. The ProcessLimits tests run both programs under such limits and under a dozen open
# files, which the sanitizers' own runtime needs for itself (UndefinedBehaviorSanitizer then
# reports a thread's start as a bad call). The normal build (tools/test.sh) runs them all.
# ThreadSanitizer leaves out the two fault sweeps too (below).
#
# JOBS (default: all processors) bounds the parallel compiles and tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -le 1 ] || { echo "sanitize.sh: at most one argument" >&2; exit 2; }
mode=${1:-address}
case "$mode" in
  address) build="$top/build-asan" options=(-DKORVANE_SANITIZE=ON) ;;
  thread) build="$top/build-tsan" options=(-DKORVANE_TSAN=ON) ;;
  -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  *) echo "sanitize.sh: unknown argument '$1'" >&2; exit 2 ;;
esac
"$top/tools/setup.sh"
# -O1 with line tables only (-g1): the reports need file and line, not variables, and the build
# takes about two thirds of the time of -O2 -g. No NDEBUG: the assertions are checked here.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" "${options[@]}" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
# Leaks and races are findings too. A report ends the program with status 99, which no test
# expects: the programs' own failures end with 1.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=99"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=99"
export TSAN_OPTIONS="halt_on_error=1:exitcode=99:second_deadlock_stack=1"
# Under ThreadSanitizer the fault sweeps are left out as well: on the in-memory host only one
# thread runs at a time, and their 50,000 runs take five minutes there; the corpus replays and the
# scheduler's own tests still run its threads under it.
excluded='HugeSizeFieldsNeedLittleMemory|LongIndexLines|ProcessLimits'
[ "$mode" != thread ] || excluded+='|fault_sweep'
ctest --test-dir "$build" --output-on-failure --parallel "${JOBS:-$(nproc)}" -E "$excluded"
