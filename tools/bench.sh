#!/usr/bin/env bash
# Times both programs against cp, a plain copy loop and memcpy, with peak memory, and on 1, 2, 4
# and 8 threads against cp -r and tar -xf of the same outputs; the runner and its report step live
# in bench/ (bench/run.sh, bench/report.cpp).
#
#   tools/bench.sh          the full run (about 10 minutes); writes the tables into
#                           docs/PERFORMANCE.md
#   tools/bench.sh --quick  small inputs: every run finished with the right outputs and within
#                           its memory, never its speed (CI runs this); leaves docs/ alone
#   tools/bench.sh --help
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
Usage() { sed -n 's/^#   //p' "$0"; }
case "$*" in
  "" | --quick) exec "$top/bench/run.sh" "$@" ;;
  -h | --help) Usage ;;
  *) Usage >&2; exit 2 ;;
esac
