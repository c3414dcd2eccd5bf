#!/usr/bin/env bash
# Builds both packages into dist/: the Debian package of the Linux build and the zip of the
# 32-bit Windows executables, both from release builds of their own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" windows
"$top/tools/setup.sh" packaging
dist="$top/dist"
rm -rf "$dist"
mkdir -p "$dist"

build_package() {  # build dir, extra cmake arguments...
  local build=$1
  shift
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF \
    -DKORVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$build"
  (cd "$build" && cpack -B "$build/packages" >/dev/null)
  find "$build/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) \
    -exec cp {} "$dist" \;
}

build_package "$top/build-release"
build_package "$top/build-win32-release" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
ls -1 "$dist"
