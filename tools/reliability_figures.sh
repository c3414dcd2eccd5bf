#!/usr/bin/env bash
# Measures the figures that docs/RELIABILITY.md gives for the fault sweep and the planted faults
# and writes them into it, between its "figures" markers, so that no figure there is typed by
# hand:
#
#   tools/reliability_figures.sh             the sweep (builds build/ first): calls and runs
#   tools/reliability_figures.sh --mutants   and the planted faults (tools/mutants.sh, minutes)
#   tools/reliability_figures.sh --fuzz      and the whole-run fuzzers' executions per second:
#                                            one process each, 30 s from the committed seeds,
#                                            with the sanitizers of tools/fuzz.sh, one at a time
#   tools/reliability_figures.sh --coverage  and the line coverage of the ordered run and the
#                                            programs' concurrent steps, from the corpus replays
#                                            and the sweeps built with clang's source coverage in
#                                            build-coverage/ (at most 8 compiles and runs at once)
#
# Each part replaces the lines between "<!-- figures:NAME -->" and "<!-- /figures:NAME -->".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
page="$top/docs/RELIABILITY.md"
mutants=false
fuzz=false
coverage=false
case "${1:-}" in
  "") ;;
  --mutants) mutants=true ;;
  --fuzz) fuzz=true ;;
  --coverage) coverage=true ;;
  -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  *) echo "reliability_figures.sh: unknown argument '$1'" >&2; exit 2 ;;
esac
"$top/tools/build.sh" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Replaces the part NAME of the page by the file given.
Replace() {
  local name=$1 body=$2
  grep -q "^<!-- figures:$name -->\$" "$page" ||
    { echo "reliability_figures.sh: no figures:$name marker in $page" >&2; exit 1; }
  awk -v name="$name" -v body="$body" '
    $0 == "<!-- figures:" name " -->" { print; while ((getline line < body) > 0) print line; skip = 1; next }
    $0 == "<!-- /figures:" name " -->" { skip = 0 }
    !skip { print }' "$page" >"$scratch/page"
  cp "$scratch/page" "$page"
}

# The sweep: each target's command as ctest has it, timed, its report turned into a table row.
{
  echo "| Target | Inputs | Failable calls swept (serial / 2 / 4 / 8 processors) | Runs with a fault | of them with two | Time |"
  echo "|---|---|---|---|---|---|"
  for target in directory_walk movie_blocks; do
    read -r -a arguments < <(ctest --test-dir "$top/build" -N -V -R "^fault_sweep\.$target\$" |
      sed -n 's/^[0-9]*: Test command: //p' | tr -d '"')
    [ ${#arguments[@]} -gt 2 ] || { echo "reliability_figures.sh: no sweep of $target in ctest" >&2; exit 1; }
    start=$SECONDS
    "${arguments[@]}" >"$scratch/$target.out"
    seconds=$((SECONDS - start))
    inputs=$((${#arguments[@]} - 2))
    calls=$(awk -F': ' '/calls swept$/ {
        split($1, where, " on "); split(where[2], p, " "); n[p[1]] += $2 + 0 }
      END { printf "%d / %d / %d / %d", n[1], n[2], n[4], n[8] }' "$scratch/$target.out")
    runs=$(sed -n 's/^\([0-9]*\) runs with a fault (\([0-9]*\) of them.*/\1 \2/p' "$scratch/$target.out")
    printf '| `%s` | %d | %s | %s | %s | %d s |\n' "$target" "$inputs" "$calls" \
      "${runs% *}" "${runs#* }" "$seconds"
  done
  echo
  echo "Measured by \`tools/reliability_figures.sh\` on $(nproc) processors, $(date -u +%Y-%m-%d)."
} >"$scratch/sweep"
Replace sweep "$scratch/sweep"

if $mutants; then
  "$top/tools/mutants.sh" >"$scratch/mutants.out" || true
  {
    echo "| Planted fault (\`tests/mutants/\`) | Caught by |"
    echo "|---|---|"
    sed -n 's/^caught \([^:]*\): \(.*\); first: .*/| `\1` | \2 |/p; s/^SURVIVED \([^:]*\):.*/| `\1` | **nothing** |/p' \
      "$scratch/mutants.out"
    echo
    echo "Measured by \`tools/reliability_figures.sh --mutants\`, $(date -u +%Y-%m-%d)."
  } >"$scratch/mutants"
  Replace mutants "$scratch/mutants"
fi
if $fuzz; then
  # tools/fuzz.sh builds the targets; a run of one second is enough for that.
  "$top/tools/fuzz.sh" 1 directory_walk movie_blocks >/dev/null
  {
    echo "| Target | Executions per second | Edges covered at the end |"
    echo "|---|---|---|"
    for target in directory_walk movie_blocks; do
      mkdir -p "$scratch/corpus-$target"
      ASAN_OPTIONS=detect_leaks=1 "$top/build-fuzz/fuzz/fuzz_$target" "$scratch/corpus-$target" \
        "$top/fuzz/corpus/$target" -max_total_time=30 -max_len=4096 -print_final_stats=1 \
        >"$scratch/fuzz-$target.out" 2>&1
      sed -n 's/.*DONE *cov: \([0-9]*\).*exec\/s: \([0-9]*\).*/| `'"$target"'` | \2 | \1 |/p' \
        "$scratch/fuzz-$target.out"
    done
    echo
    echo "Measured by \`tools/reliability_figures.sh --fuzz\` on $(nproc) processors (load" \
      "$(cut -d' ' -f1 /proc/loadavg)), $(date -u +%Y-%m-%d)."
  } >"$scratch/fuzz"
  Replace fuzz "$scratch/fuzz"
fi
if $coverage; then
  # The whole-run targets, the program each one runs and the files of its concurrent paths.
  targets=(directory_walk disc_image movie_blocks)
  declare -A runs=([directory_walk]=Korvane [disc_image]=Korvane [movie_blocks]=Morlap)
  shared="ordered/ordered_run.h platform/memory_schedule.cpp"
  declare -A files=(
    [Korvane]="$shared extractor/record_job.cpp extractor/record_steps.cpp"
    [Morlap]="$shared expander/block_stream.cpp expander/image_frames.cpp expander/sound.cpp")
  command -v clang++ >/dev/null ||
    { echo "reliability_figures.sh: --coverage needs clang++ (tools/setup.sh fuzz)" >&2; exit 1; }
  version=$(clang++ -dumpversion)
  # An LLVM tool of the clang++ in use (llvm-cov-14 beside clang 14), else the plain name.
  LlvmTool() {
    if command -v "$1-${version%%.*}" >/dev/null; then
      echo "$1-${version%%.*}"
    elif command -v "$1" >/dev/null; then
      echo "$1"
    else
      echo "reliability_figures.sh: neither $1-${version%%.*} nor $1 is installed" >&2
      exit 1
    fi
  }
  profdata=$(LlvmTool llvm-profdata)
  cov=$(LlvmTool llvm-cov)
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
  build="$top/build-coverage"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_TESTS=ON \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
  programs=()
  for target in "${targets[@]}"; do programs+=("replay_$target" "fault_sweep_$target"); done
  cmake --build "$build" --parallel "$jobs" --target "${programs[@]}" >/dev/null

  # Runs ctest's command of the test TEST.TARGET, its profiles going to a folder of that name.
  Profiled() {
    local test=$1 target=$2 folder="$scratch/coverage/$1.$2" arguments
    read -r -a arguments < <(ctest --test-dir "$build" -N -V -R "^$test\.$target\$" |
      sed -n 's/^[0-9]*: Test command: //p' | tr -d '"')
    [ ${#arguments[@]} -ge 2 ] ||
      { echo "reliability_figures.sh: no test $test.$target in ctest" >&2; exit 1; }
    mkdir -p "$folder"
    LLVM_PROFILE_FILE="$folder/%p.profraw" "${arguments[@]}" >"$folder.out" 2>&1 ||
      { tail -n 20 "$folder.out" >&2; echo "reliability_figures.sh: $test.$target failed" >&2
        exit 1; }
    "$profdata" merge -sparse "$folder"/*.profraw -o "$folder.profdata"
  }
  # The corpus replays and the sweeps, at most as many at once as there are jobs.
  pids=()
  start=$SECONDS
  for target in "${targets[@]}"; do
    for test in fuzz_corpus fault_sweep; do
      Profiled "$test" "$target" &
      pids+=($!)
      [ ${#pids[@]} -lt "$jobs" ] || { wait "${pids[0]}"; pids=("${pids[@]:1}"); }
    done
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  seconds=$((SECONDS - start))
  # Prints the lines of FILE with code in PROGRAM and, of them, the lines the runs of TEST reached.
  # The build writes source paths relative to the top (cmake/release.cmake): they are read so.
  Covered() {
    local test=$1 program=$2 file=$3
    "$cov" report "$build/fuzz/$program" -instr-profile="$scratch/coverage/$test.profdata" \
      -compilation-dir="$top" "$top/$file" | awk '$1 == "TOTAL" { print $8, $8 - $9 }'
  }
  Percent() { awk -v n="$1" -v of="$2" 'BEGIN { printf "%d (%.1f%%)", n, 100 * n / of }'; }
  {
    echo "| Target (program) | File | Lines with code | Reached by the corpus replay | Reached by the sweep |"
    echo "|---|---|---|---|---|"
    for target in "${targets[@]}"; do
      for file in ${files[${runs[$target]}]}; do
        replay=$(Covered "fuzz_corpus.$target" "replay_$target" "$file")
        sweep=$(Covered "fault_sweep.$target" "fault_sweep_$target" "$file")
        lines=${replay% *}
        if [ -z "$replay" ] || [ "$lines" -eq 0 ]; then
          echo "reliability_figures.sh: no lines of $file in replay_$target" >&2
          exit 1
        fi
        [ "${sweep% *}" = "$lines" ] || { echo "reliability_figures.sh: $file has $lines lines" \
          "with code in replay_$target but '${sweep% *}' in fault_sweep_$target" >&2; exit 1; }
        printf '| `%s` (%s) | `%s` | %d | %s | %s |\n' "$target" "${runs[$target]}" "$file" \
          "$lines" "$(Percent "${replay#* }" "$lines")" "$(Percent "${sweep#* }" "$lines")"
      done
    done
    echo
    echo "Measured by \`tools/reliability_figures.sh --coverage\` (clang $version, the six runs in" \
      "$seconds s on $jobs jobs), $(date -u +%Y-%m-%d)."
  } >"$scratch/coverage.md"
  Replace coverage "$scratch/coverage.md"
fi
echo "figures written into docs/RELIABILITY.md"
