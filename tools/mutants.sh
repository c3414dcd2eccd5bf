#!/usr/bin/env bash
# Planted faults as a standing check. Each patch under tests/mutants/ plants one realistic fault
# (its name says which). For each one a tree gets the patch, is built and runs the test suite, the
# fault sweeps and the replay of every fuzz seed among it; a patch that passes all of them is a
# fault the checks let through, and fails the script.
#
#   tools/mutants.sh [--build DIR] [--counts] [--sample K [--seed S]] [PATCH ...]
#       PATCH        the patches to plant (default: every one in tests/mutants/)
#       --build DIR  the first slot plants its patches in this checkout itself and builds them
#                    in DIR, a build folder of the checkout configured as tools/build.sh does
#                    (build/ after tools/test.sh): one whole build fewer. Each patch is taken
#                    back after its run, also when the script is interrupted.
#       --counts     run every check on every patch and count the suite tests, fault sweeps and
#                    seed replays that caught it (the figures of docs/RELIABILITY.md). Without
#                    it a patch is judged caught at its first failing check: the checks the
#                    patch names on a "Caught-by: REGEX" line above its diff run first, built
#                    alone, and the whole suite (stopping at the first failure) only when they
#                    pass. The verdict is the same either way; only the time differs.
#       --sample K   plant only K of the patches, drawn by the seed S (default: the commit's
#                    hash); the report names the patches drawn and the seed.
#
# SLOTS (default: one per four processors, at least one) trees work side by side; each takes
# its share of the patches one after another, so that a patch costs only the rebuild of what it
# touches. JOBS (default: all processors) is shared out among the slots; a test that hangs (a
# planted deadlock) fails after 300 s. Scratch trees go below TMPDIR and are removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
Usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; }
in_place="" counts=false sample="" seed=""
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) Usage; exit 0 ;;
    --build) [ $# -ge 2 ] || { Usage >&2; exit 2; }; in_place=$(realpath "$2"); shift 2 ;;
    --counts) counts=true; shift ;;
    --sample) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { Usage >&2; exit 2; }; sample=$2; shift 2 ;;
    --seed) [ $# -ge 2 ] || { Usage >&2; exit 2; }; seed=$2; shift 2 ;;
    -*) echo "mutants: unknown option '$1'" >&2; Usage >&2; exit 2 ;;
    *) break ;;
  esac
done
patches=("$@")
[ ${#patches[@]} -gt 0 ] || patches=("$top"/tests/mutants/*.patch)
for i in "${!patches[@]}"; do
  [ -f "${patches[$i]}" ] || { echo "mutants: no patch ${patches[$i]}" >&2; exit 2; }
  patches[$i]=$(realpath "${patches[$i]}")
done
if [ -n "$in_place" ] && [ ! -f "$in_place/build.ninja" ]; then
  echo "mutants: $in_place is no Ninja build folder (tools/build.sh makes build/)" >&2
  exit 2
fi
if [ -n "$sample" ] && [ "$sample" -lt ${#patches[@]} ]; then
  [ -n "$seed" ] || seed=$(git -C "$top" rev-parse HEAD 2>/dev/null || echo 0)
  # shuf draws from the bytes of the seed, repeated: the same seed draws the same patches.
  mapfile -t patches < <(printf '%s\n' "${patches[@]}" |
    shuf -n "$sample" --random-source=<(yes "$seed") | LC_ALL=C sort)
  echo "== a share of the planted faults: ${#patches[@]} drawn by the seed $seed:" \
    "$(for patch in "${patches[@]}"; do basename "$patch" .patch; done | paste -sd ' ')"
fi
"$top/tools/setup.sh"
processors=${JOBS:-$(nproc)}
slots=${SLOTS:-$(( processors / 4 ))}
[ "$slots" -ge 1 ] || slots=1
[ "$slots" -le ${#patches[@]} ] || slots=${#patches[@]}
jobs=$(( processors / slots ))
[ "$jobs" -ge 1 ] || jobs=1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-mutants.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The programs a set of tests runs: every file of the build folder its commands name.
TestPrograms() {  # build, regex
  ctest --test-dir "$1" -N -V -R "$2" 2>/dev/null | sed -n 's/^.*Test command: //p' |
    tr -d '"' | tr ' ' '\n' | grep "^$1/" | sort -u | sed "s|^$1/||"
}

# The checks of one built and patched tree; prints the verdict of one patch.
Judge() {  # tree, build, name, patch
  local tree=$1 build=$2 name=$3 patch=$4 log="$scratch/$3.log" named programs
  if $counts; then
    cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1 ||
      { echo "ERROR $name: the patched tree does not build"; return; }
    if ctest --test-dir "$build" --parallel "$jobs" --timeout 300 >"$log" 2>&1; then
      echo "SURVIVED $name: every test passed"
      return
    fi
    # Which of the checks caught it: the suite's tests, the fault sweeps, the seed replays.
    local failed suite sweep seeds
    failed=$(sed -n '/tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log")
    sweep=$(grep -c '^fault_sweep\.' <<<"$failed" || true)
    seeds=$(grep -c -e '^fuzz_corpus\.' -e '^fault_seed\.' <<<"$failed" || true)
    suite=$(( $(wc -l <<<"$failed") - sweep - seeds ))
    echo "caught $name: $suite suite test(s), $sweep sweep(s), $seeds seed replay(s);" \
      "first: $(head -n 1 <<<"$failed")"
    return
  fi
  named=$(sed -n '/^diff --git/q;s/^Caught-by: //p' "$patch")
  if [ -n "$named" ]; then
    mapfile -t programs < <(TestPrograms "$build" "$named")
    if [ ${#programs[@]} -gt 0 ] && ninja -C "$build" -j "$jobs" "${programs[@]}" >>"$log" 2>&1 &&
      ! ctest --test-dir "$build" --parallel "$jobs" --timeout 300 -R "$named" >"$log.named" 2>&1; then
      echo "caught $name: by $(sed -n '/tests FAILED:/{n;s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p}' \
        "$log.named"), a check it names"
      return
    fi
  fi
  cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1 ||
    { echo "ERROR $name: the patched tree does not build"; return; }
  if ctest --test-dir "$build" --parallel "$jobs" --timeout 300 --stop-on-failure >"$log" 2>&1; then
    echo "SURVIVED $name: every test passed"
  else
    echo "caught $name: by $(sed -n '/tests FAILED:/{n;s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p}' \
      "$log")${named:+ (the checks it names, $named, passed: the line is out of date)}"
  fi
}

# The files a patch changes, as named on its "+++ b/" lines.
PatchedFiles() {  # patch
  sed -n 's|^+++ b/||p' "$1"
}

# Puts the files the slot's patch changed back as they were, and says when they are not.
PutBack() {
  [ -n "${slot_applied:-}" ] || return 0
  local file
  while IFS= read -r file; do
    cp "$slot_saved/$file" "$slot_tree/$file"
  done < <(PatchedFiles "$slot_applied")
  (cd "$slot_tree" && git apply --check "$slot_applied" 2>/dev/null) ||
    echo "ERROR $(basename "$slot_applied" .patch): its files were not put back as they were"
  slot_applied=""
}

# One slot: its tree and build, then its patches in turn. Prints one line per patch. Before a
# patch goes in, the files it changes are copied aside, and they are put back byte for byte
# however the slot ends (a reversed patch could land on a look-alike hunk elsewhere), with a new
# time, so that the build compiles them again.
Slot() {  # tree, build, patches...
  slot_tree=$1 slot_saved="$scratch/saved-$(basename "$1")" slot_applied=""
  local tree=$1 build=$2 log="$scratch/slot-$(basename "$1").log"
  shift 2
  trap 'PutBack' EXIT
  trap 'exit 1' INT TERM
  if [ ! -f "$build/build.ninja" ] &&
    ! cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVANE_WERROR=ON >"$log" 2>&1; then
    echo "ERROR slot $tree: the tree without a patch does not configure (see its log)"
    cat "$log" >&2
    return
  fi
  if ! cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1; then
    echo "ERROR slot $tree: the tree without a patch does not build (see its log)"
    cat "$log" >&2
    return
  fi
  local patch name file
  for patch in "$@"; do
    name=$(basename "$patch" .patch)
    rm -rf "$slot_saved" && mkdir -p "$slot_saved"
    while IFS= read -r file; do
      mkdir -p "$slot_saved/$(dirname "$file")" && cp "$tree/$file" "$slot_saved/$file"
    done < <(PatchedFiles "$patch")
    slot_applied=$patch
    if ! (cd "$tree" && git apply "$patch") >>"$log" 2>&1; then
      echo "ERROR $name: the patch does not apply"
      PutBack
      continue
    fi
    Judge "$tree" "$build" "$name" "$patch"
    PutBack
  done
  # A build folder of the checkout is left built from the checkout's own code.
  [ "$tree" != "$top" ] || cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1
}

echo "== ${#patches[@]} planted faults, $slots side by side, $jobs processor(s) each"
# Every scratch tree is copied before any slot starts: the first may plant in the checkout.
trees=() builds=()
for ((slot = 0; slot < slots; ++slot)); do
  if [ "$slot" -eq 0 ] && [ -n "$in_place" ]; then
    trees+=("$top") builds+=("$in_place")
    continue
  fi
  mkdir -p "$scratch/tree$slot"
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    (cd "$top" && tar -c --null -T - 2>/dev/null) | tar -x -C "$scratch/tree$slot"
  trees+=("$scratch/tree$slot") builds+=("$scratch/build$slot")
done
pids=()
for ((slot = 0; slot < slots; ++slot)); do
  share=()
  for ((i = slot; i < ${#patches[@]}; i += slots)); do share+=("${patches[$i]}"); done
  Slot "${trees[$slot]}" "${builds[$slot]}" "${share[@]}" >"$scratch/results$slot" &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$scratch"' EXIT
wait
trap 'rm -rf "$scratch"' EXIT
cat "$scratch"/results*
if grep -q -e '^SURVIVED' -e '^ERROR' "$scratch"/results*; then
  echo "mutants: a planted fault went through, or a patch did not apply or build" >&2
  exit 1
fi
[ "$(cat "$scratch"/results* | grep -c '^caught')" -eq ${#patches[@]} ] ||
  { echo "mutants: a slot ended before judging all of its patches" >&2; exit 1; }
echo "every planted fault caught"
