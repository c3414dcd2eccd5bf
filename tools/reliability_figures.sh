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
#
# Each part replaces the lines between "<!-- figures:NAME -->" and "<!-- /figures:NAME -->".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
page="$top/docs/RELIABILITY.md"
mutants=false
fuzz=false
case "${1:-}" in
  "") ;;
  --mutants) mutants=true ;;
  --fuzz) fuzz=true ;;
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
echo "figures written into docs/RELIABILITY.md"
