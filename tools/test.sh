#!/usr/bin/env bash
# Builds everything and runs every test: natively, then the 32-bit Windows build inside Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
"$top/tools/build.sh"
ctest --test-dir "$top/build" --output-on-failure --parallel "$(nproc)"
"$top/tools/test_windows.sh"
