#!/usr/bin/env bash
# The lint steps, all of which must pass: clang-tidy with the checks of .clang-tidy (every
# finding an error) over the programs, the platform layer, the test kit and the sample-CD
# generator, reading the compile commands of a clang configuration in build-lint/; the include
# rule of docs/DESIGN.md (tools/include_rule.py); and clang-format --dry-run -Werror over every
# C++ file of the repository. The Windows-only sources
# (*_win32.cpp) have no compile commands on this host and are formatted, not tidied.
#
# JOBS (default: all processors) bounds the parallel clang-tidy runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
"$top/tools/setup.sh" lint
build="$top/build-lint"
cd "$top"

# Configuring is enough: clang-tidy compiles each file itself from its command.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t tidied < <(git ls-files 'extractor/*.cpp' 'expander/*.cpp' 'muxer/*.cpp' \
  'platform/*.cpp' 'testkit/*.cpp' 'sample_cd/*.cpp' | grep -v '_win32\.cpp$')
echo "== clang-tidy over ${#tidied[@]} files"
printf '%s\n' "${tidied[@]}" |
  xargs -P "${JOBS:-$(nproc)}" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null ||
  { echo "lint.sh: clang-tidy found the faults above" >&2; exit 1; }

echo "== the include rule (tools/include_rule.py)"
"$top/tools/include_rule.py" "$top" ||
  { echo "lint.sh: the includes above break the rule of docs/DESIGN.md" >&2; exit 1; }

mapfile -t formatted < <(git ls-files '*.cpp' '*.h')
echo "== clang-format over ${#formatted[@]} files"
clang-format --dry-run -Werror "${formatted[@]}" ||
  { echo "lint.sh: the files above are not formatted (clang-format -i FILE mends them)" >&2; exit 1; }
echo "lint clean"
