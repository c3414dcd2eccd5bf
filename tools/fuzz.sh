#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them side by side for a
# bounded time, each starting from its committed seed corpus. Any finding (a crash, a leak, a
# sanitizer report, a broken promise of a target, a hang) stops that target, leaves the input that
# caused it in build-fuzz/findings/ and makes the script exit non-zero.
#
#   tools/fuzz.sh [SECONDS] [TARGET ...]
#       SECONDS  how long each target runs (default 60); all of them run at once
#       TARGET   one of the targets listed in fuzz/CMakeLists.txt (default: every one)
#   tools/fuzz.sh --help
#
# New inputs found go to build-fuzz/corpus/<target>, never into the committed seeds, and the next
# run starts from them as well. JOBS (default: all processors) bounds the parallel compiles.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"

Usage() { sed -n 's/^#   //p' "$0"; }

seconds=60
case "${1:-}" in
  -h | --help) Usage; exit 0 ;;
  -*) Usage >&2; exit 2 ;;
  "") ;;
  *[!0-9]* | 0) echo "fuzz: not a number of seconds: $1" >&2; Usage >&2; exit 2 ;;
  *) seconds=$1; shift ;;
esac
targets=("$@")

"$top/tools/setup.sh" fuzz
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" >/dev/null
# The build folder holds the target list that fuzz/CMakeLists.txt keeps.
mapfile -t known <"$build/fuzz/targets.txt"
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  [[ " ${known[*]} " == *" $target "* ]] ||
    { echo "fuzz: no target '$target' (there are: ${known[*]})" >&2; exit 2; }
done
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Runs one target; its status says whether it found something.
Fuzz() {
  local target=$1 corpus="$build/corpus/$1"
  mkdir -p "$corpus" "$build/findings/$target"
  "$build/fuzz/fuzz_$target" "$corpus" "$top/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" >"$build/fuzz_$target.log" 2>&1
}

echo "== ${targets[*]} for ${seconds}s each, side by side"
pids=()
for target in "${targets[@]}"; do
  Fuzz "$target" &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}" || { failed+=("$target"); tail -n 40 "$build/fuzz_$target.log"; }
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$target.log")
  echo "   fuzz_$target: ${executions:-?} executions," \
    "corpus of $(find "$build/corpus/$target" -type f | wc -l) new inputs"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
echo "no findings"
