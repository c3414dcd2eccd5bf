#!/usr/bin/env bash
# Builds the 32-bit Windows executables and every test with the MinGW-w64 cross compiler, and
# runs the tests inside Wine, in a private Wine prefix that is removed afterwards. A scratch
# folder is mapped to the drive D: so that drive-letter cases run for real.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
"$top/tools/setup.sh" windows
build="$top/build-win32"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DKORVANE_WERROR=ON -DKORVANE_TESTS=ON >/dev/null
cmake --build "$build"

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# A server that stays up and one program run first keep Wine's start-up out of the tests' time.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1
mkdir -p "$scratch/drive-d"
ln -sfn "$scratch/drive-d" "$WINEPREFIX/dosdevices/d:"
# Tests that use the drive make a folder of their own on it: several run at once.
export TEST_DRIVE=D:
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
