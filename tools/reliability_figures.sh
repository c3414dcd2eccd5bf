#!/usr/bin/env bash
# Measures the figures that docs/RELIABILITY.md gives for the fault sweep, the planted faults and
# the fuzzers and writes them into it, between its "figures" markers, so that no figure there is
# typed by hand:
#
#   tools/reliability_figures.sh             the sweep (builds build/ first): calls, runs, time
#   tools/reliability_figures.sh --mutants   and the planted faults (tools/mutants.sh, minutes)
#   tools/reliability_figures.sh --fuzz      and every fuzz target's executions per second: one
#                                            process each, 30 s from the committed seeds, with
#                                            the sanitizers of tools/fuzz.sh, one at a time
#   tools/reliability_figures.sh --campaign  and a campaign of every target: CAMPAIGN_SECONDS
#                                            (default 1800) on CAMPAIGN_JOBS processes (default
#                                            3, libFuzzer's -fork) each from its seeds, one
#                                            target after the other, in build-fuzz/campaign/
#   tools/reliability_figures.sh --coverage  and the line coverage of the ordered run and the
#                                            programs' concurrent steps, from the corpus replays
#                                            and the sweeps built with clang's source coverage in
#                                            build-coverage/ (at most 8 compiles and runs at once)
#
# With --against REVISION as well, the sweep and (with --fuzz) the fuzzers of that revision are
# built from `git archive` into build-against/ and measured in the same session, one after the
# other with the code of the tree, each from its own seeds and inputs; their tables then have a
# column for it, so that a change of speed is shown by the script and not by hand.
#
# Each part replaces the lines between "<!-- figures:NAME -->" and "<!-- /figures:NAME -->".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
page="$top/docs/RELIABILITY.md"
mutants=false
fuzz=false
coverage=false
campaign=false
against=
Usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --mutants) mutants=true ;;
    --fuzz) fuzz=true ;;
    --coverage) coverage=true ;;
    --campaign) campaign=true ;;
    --against)
      [ $# -ge 2 ] || { echo "reliability_figures.sh: --against needs a revision" >&2; exit 2; }
      against=$(git -C "$top" rev-parse --short "$2^{commit}") ||
        { echo "reliability_figures.sh: no revision '$2'" >&2; exit 2; }
      shift ;;
    -h | --help) Usage; exit 0 ;;
    *) echo "reliability_figures.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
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

# The tree of REVISION, built into build-against/: the sweeps (as build/ builds them) and, when
# asked, the fuzz targets (as tools/fuzz.sh builds them).
AgainstTree() {
  local tree="$top/build-against/src"
  rm -rf "$tree"
  mkdir -p "$tree"
  # -m: the files get the time of their extraction, so that a build folder made from another
  # revision builds them again instead of finding its objects newer.
  git -C "$top" archive "$against" | tar -x -m -C "$tree"
  cmake -S "$tree" -B "$top/build-against/tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >/dev/null
  cmake --build "$top/build-against/tests" --parallel "${JOBS:-$(nproc)}" \
    --target fault_sweep_directory_walk fault_sweep_movie_blocks >/dev/null
}
[ -z "$against" ] || AgainstTree

# The command ctest runs for TEST in the build folder BUILD, one word a line.
TestCommand() {
  ctest --test-dir "$1" -N -V -R "^$2\$" | sed -n 's/^[0-9]*: Test command: //p' | tr -d '"' |
    tr ' ' '\n'
}
# Runs the sweep of TARGET as ctest has it in BUILD, its report into FILE and the count of its
# inputs and its seconds into FILE.time.
TimedSweep() {
  local build=$1 target=$2 out=$3 arguments start
  mapfile -t arguments < <(TestCommand "$build" "fault_sweep.$target")
  [ ${#arguments[@]} -gt 2 ] || { echo "reliability_figures.sh: no sweep of $target in $build" >&2; exit 1; }
  start=$(date +%s.%N)
  "${arguments[@]}" >"$out"
  echo "$((${#arguments[@]} - 2)) $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')" \
    >"$out.time"
}

# The sweep: each target's command as ctest has it, timed, its report turned into a table row.
{
  if [ -n "$against" ]; then
    echo "| Target | Inputs | Failable calls swept (serial / 2 / 4 / 8 processors) | Runs with a fault | of them with two | Time | Time of \`$against\` (its own inputs) |"
    echo "|---|---|---|---|---|---|---|"
  else
    echo "| Target | Inputs | Failable calls swept (serial / 2 / 4 / 8 processors) | Runs with a fault | of them with two | Time |"
    echo "|---|---|---|---|---|---|"
  fi
  for target in directory_walk movie_blocks; do
    TimedSweep "$top/build" "$target" "$scratch/$target.out"
    read -r inputs seconds <"$scratch/$target.out.time"
    calls=$(awk -F': ' '/calls swept$/ {
        split($1, where, " on "); split(where[2], p, " "); n[p[1]] += $2 + 0 }
      END { printf "%d / %d / %d / %d", n[1], n[2], n[4], n[8] }' "$scratch/$target.out")
    runs=$(sed -n 's/^\([0-9]*\) runs with a fault (\([0-9]*\) of them.*/\1 \2/p' "$scratch/$target.out")
    before=
    if [ -n "$against" ]; then
      TimedSweep "$top/build-against/tests" "$target" "$scratch/$target.against.out"
      read -r before_inputs before_seconds <"$scratch/$target.against.out.time"
      before_runs=$(sed -n 's/^\([0-9]*\) runs with a fault.*/\1/p' "$scratch/$target.against.out")
      before=" $before_seconds s ($before_inputs inputs, $before_runs runs with a fault) |"
    fi
    printf '| `%s` | %d | %s | %s | %s | %s s |%s\n' "$target" "$inputs" "$calls" \
      "${runs% *}" "${runs#* }" "$seconds" "$before"
  done
  echo
  echo "Measured by \`tools/reliability_figures.sh${against:+ --against $against}\` on" \
    "$(nproc) processors (load $(cut -d' ' -f1 /proc/loadavg)), $(date -u +%Y-%m-%d)."
} >"$scratch/sweep"
Replace sweep "$scratch/sweep"

if $mutants; then
  "$top/tools/mutants.sh" --counts >"$scratch/mutants.out" || true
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
# The fuzz targets' names, from the build folder that tools/fuzz.sh made.
FuzzTargets() { cat "$top/build-fuzz/fuzz/targets.txt"; }
# Runs the fuzzer BINARY for SECONDS from the seeds in CORPUS, one process, into a fresh folder;
# its output into FILE.
FuzzRun() {
  local binary=$1 corpus=$2 seconds=$3 out=$4 fresh
  fresh=$(mktemp -d "$scratch/corpus.XXXXXX")
  ASAN_OPTIONS=detect_leaks=1 "$binary" "$fresh" "$corpus" -max_total_time="$seconds" \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$scratch/" >"$out" 2>&1 ||
    { tail -n 30 "$out" >&2; echo "reliability_figures.sh: $binary found something" >&2; exit 1; }
}
Rate() { sed -n 's/.*DONE *cov: \([0-9]*\).*exec\/s: \([0-9]*\).*/\2 \1/p' "$1"; }
if $fuzz || $campaign; then
  # tools/fuzz.sh builds the targets; a run of one second is enough for that.
  "$top/tools/fuzz.sh" 1 >/dev/null
fi
if $fuzz; then
  if [ -n "$against" ]; then
    sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
    cmake -S "$top/build-against/src" -B "$top/build-against/fuzz" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON \
      -DKORVANE_TESTS=OFF -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" >/dev/null
    cmake --build "$top/build-against/fuzz" --parallel "${JOBS:-$(nproc)}" >/dev/null
  fi
  {
    if [ -n "$against" ]; then
      echo "| Target | Executions per second | Edges covered at the end | Executions per second of \`$against\` | Edges |"
      echo "|---|---|---|---|---|"
    else
      echo "| Target | Executions per second | Edges covered at the end |"
      echo "|---|---|---|"
    fi
    while read -r target; do
      FuzzRun "$top/build-fuzz/fuzz/fuzz_$target" "$top/fuzz/corpus/$target" 30 \
        "$scratch/fuzz-$target.out"
      read -r rate edges < <(Rate "$scratch/fuzz-$target.out")
      before=
      if [ -n "$against" ] && [ -x "$top/build-against/fuzz/fuzz/fuzz_$target" ]; then
        FuzzRun "$top/build-against/fuzz/fuzz/fuzz_$target" "$top/build-against/src/fuzz/corpus/$target" \
          30 "$scratch/fuzz-$target.against.out"
        read -r before_rate before_edges < <(Rate "$scratch/fuzz-$target.against.out")
        before=" $before_rate | $before_edges |"
      elif [ -n "$against" ]; then
        before=" - | - |"
      fi
      printf '| `%s` | %s | %s |%s\n' "$target" "$rate" "$edges" "$before"
    done < <(FuzzTargets)
    echo
    echo "Measured by \`tools/reliability_figures.sh --fuzz${against:+ --against $against}\` on" \
      "$(nproc) processors (load $(cut -d' ' -f1 /proc/loadavg)), $(date -u +%Y-%m-%d)."
  } >"$scratch/fuzz"
  Replace fuzz "$scratch/fuzz"
fi
if $campaign; then
  seconds=${CAMPAIGN_SECONDS:-1800}
  processes=${CAMPAIGN_JOBS:-3}
  {
    echo "| Target | Executions | Processes x time | Per process | Corpus at the end | Findings |"
    echo "|---|---|---|---|---|---|"
    while read -r target; do
      folder="$top/build-fuzz/campaign/$target"
      rm -rf "$folder"
      mkdir -p "$folder/corpus" "$folder/findings"
      # A finding does not end the campaign: it is counted, its input kept in findings/.
      ASAN_OPTIONS=detect_leaks=1 "$top/build-fuzz/fuzz/fuzz_$target" "$folder/corpus" \
        "$top/fuzz/corpus/$target" -fork="$processes" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$folder/findings/" >"$folder/log" 2>&1 || true
      # -fork prints its running totals; the last line says where it ended.
      executions=$(sed -n 's/^#\([0-9]*\): cov: .*/\1/p' "$folder/log" | tail -n 1)
      [ -n "$executions" ] ||
        { tail -n 20 "$folder/log" >&2; echo "reliability_figures.sh: no campaign of $target" >&2; exit 1; }
      inputs=$(find "$folder/corpus" -type f | wc -l)
      kilobytes=$(find "$folder/corpus" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n / 1024 }')
      findings=$(find "$folder/findings" -type f | wc -l)
      printf '| `%s` | %s | %d x %d s | about %d/s | %d inputs, %d KB | %s |\n' "$target" \
        "$executions" "$processes" "$seconds" $((executions / processes / seconds)) "$inputs" \
        "$kilobytes" "$([ "$findings" -eq 0 ] && echo none || echo "$findings (in build-fuzz/campaign/$target/findings/)")"
    done < <(FuzzTargets)
    echo
    echo "Measured by \`CAMPAIGN_SECONDS=$seconds CAMPAIGN_JOBS=$processes" \
      "tools/reliability_figures.sh --campaign\` (clang $(clang++ -dumpversion), ASan and UBSan) on" \
      "$(nproc) processors (load $(cut -d' ' -f1 /proc/loadavg)), $(date -u +%Y-%m-%d)."
  } >"$scratch/campaign"
  Replace campaign "$scratch/campaign"
fi
if $coverage; then
  # The whole-run targets, the program each one runs and the files of its concurrent paths.
  targets=(directory_walk disc_image movie_blocks)
  declare -A runs=([directory_walk]=Korvane [disc_image]=Korvane [movie_blocks]=Morlap)
  shared="ordered/ordered_run.h platform/memory_schedule.cpp"
  declare -A files=(
    [Korvane]="$shared extractor/record_job.cpp"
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
