#!/usr/bin/env bash
# Planted faults as a standing check. Each patch under tests/mutants/ plants one realistic fault
# (its name says which). For each one a scratch copy of the working tree gets the patch, is built
# and runs the test suite, the fault sweeps and the replay of every fuzz seed among it; a patch
# that passes all of them is a fault the checks let through, and fails the script.
#
#   tools/mutants.sh [PATCH ...]    the given patches (default: every one in tests/mutants/)
#
# SLOTS (default 4) scratch trees work side by side: each is built once, then takes its share of
# the patches one after another, so that a patch costs only the rebuild of what it touches. Each
# line of the report says how many suite tests, fault sweeps and seed replays caught the patch.
# JOBS (default: all processors) is shared out among the slots; a test that hangs (a planted
# deadlock) fails after 300 s. Scratch trees go below TMPDIR and are removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
patches=("$@")
[ ${#patches[@]} -gt 0 ] || patches=("$top"/tests/mutants/*.patch)
for i in "${!patches[@]}"; do
  [ -f "${patches[$i]}" ] || { echo "mutants: no patch ${patches[$i]}" >&2; exit 2; }
  patches[$i]=$(realpath "${patches[$i]}")
done
"$top/tools/setup.sh"
slots=${SLOTS:-4}
[ "$slots" -le ${#patches[@]} ] || slots=${#patches[@]}
jobs=$(( ${JOBS:-$(nproc)} / slots ))
[ "$jobs" -ge 1 ] || jobs=1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-mutants.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One slot: its tree, its build, then its patches in turn. Prints one line per patch.
Slot() {
  local slot=$1 tree="$scratch/tree$1" build="$scratch/build$1" log="$scratch/slot$1.log"
  shift
  mkdir -p "$tree"
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    (cd "$top" && tar -c --null -T - 2>/dev/null) | tar -x -C "$tree"
  if ! { cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DKORVANE_WERROR=ON && cmake --build "$build" --parallel "$jobs"; } >"$log" 2>&1; then
    echo "ERROR slot $slot: the tree without a patch does not build (see its log)"
    cat "$log" >&2
    return
  fi
  local patch name
  for patch in "$@"; do
    name=$(basename "$patch" .patch)
    if ! (cd "$tree" && git apply "$patch") >>"$log" 2>&1; then
      echo "ERROR $name: the patch does not apply"
      continue
    fi
    if ! cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1; then
      echo "ERROR $name: the patched tree does not build"
    elif ctest --test-dir "$build" --parallel "$jobs" --timeout 300 >"$scratch/$name.log" 2>&1; then
      echo "SURVIVED $name: every test passed"
    else
      # Which of the checks caught it: the suite's tests, the fault sweeps, the seed replays.
      local failed suite sweep seeds
      failed=$(sed -n '/tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$scratch/$name.log")
      sweep=$(grep -c '^fault_sweep\.' <<<"$failed" || true)
      seeds=$(grep -c -e '^fuzz_corpus\.' -e '^fault_seed\.' <<<"$failed" || true)
      suite=$(( $(wc -l <<<"$failed") - sweep - seeds ))
      echo "caught $name: $suite suite test(s), $sweep sweep(s), $seeds seed replay(s);" \
        "first: $(head -n 1 <<<"$failed")"
    fi
    (cd "$tree" && git apply -R "$patch") >>"$log" 2>&1
  done
}

echo "== ${#patches[@]} planted faults, $slots side by side"
for ((slot = 0; slot < slots; ++slot)); do
  share=()
  for ((i = slot; i < ${#patches[@]}; i += slots)); do share+=("${patches[$i]}"); done
  Slot "$slot" "${share[@]}" >"$scratch/results$slot" &
done
wait
cat "$scratch"/results*
if grep -q -e '^SURVIVED' -e '^ERROR' "$scratch"/results*; then
  echo "mutants: a planted fault went through, or a patch did not apply or build" >&2
  exit 1
fi
echo "every planted fault caught"
