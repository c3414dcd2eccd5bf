#!/usr/bin/env bash
# Builds the packages into dist/ from fresh release builds of their own: the Debian package of
# the Linux build and the zip of the 32-bit Windows executables, then lists both in
# dist/SHA256SUMS. Two checkouts of one commit give byte-identical packages: every time stamp is
# the last commit's (SOURCE_DATE_EPOCH), the zip's entries are in a fixed order, and no build
# path reaches the programs.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/package.sh [deb|zip|all]
Builds dist/korvane_VERSION_amd64.deb (deb), dist/korvane-VERSION-win32.zip (zip) or both (all,
the default), and writes dist/SHA256SUMS for the packages in dist/. The .deb needs only the
native compiler; the zip needs the MinGW-w64 cross compiler (tools/setup.sh windows).
TEXT
}
what=all
case $# in
  0) ;;
  1) case $1 in
       deb | zip | all) what=$1 ;;
       -h | --help) usage; exit 0 ;;
       *) echo "package.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
     esac ;;
  *) echo "package.sh: at most one argument" >&2; usage >&2; exit 2 ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$top/VERSION")
dist="$top/dist"
umask 022
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
mkdir -p "$dist"

configure_and_build() {  # build dir, extra cmake arguments...
  local build=$1
  shift
  rm -rf "$build"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF \
    -DKORVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$build"
}

build_deb() {
  local build="$top/build-release"
  "$top/tools/setup.sh" packaging
  rm -f "$dist/korvane_${version}_amd64.deb"
  configure_and_build "$build"
  (cd "$build" && cpack -B "$build/packages" >/dev/null)
  cp "$build/packages/korvane_${version}_amd64.deb" "$dist/"
}

# The zip is made here rather than by CPack, whose entries come in the order the file system
# lists them: sorted names, fixed modes, every time stamp the commit's (zip keeps local time, so
# the time zone is UTC), and no extra fields with owners or times.
build_zip() {
  local build="$top/build-win32-release" name="korvane-${version}-win32"
  "$top/tools/setup.sh" windows
  rm -f "$dist/$name.zip"
  configure_and_build "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
  cmake --install "$build" --prefix "$build/zip-root/$name" --strip >/dev/null
  chmod 755 "$build/zip-root/$name" "$build/zip-root/$name"/*.exe
  chmod 644 "$build/zip-root/$name"/*.txt
  find "$build/zip-root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$build/zip-root" && find "$name" -type f | LC_ALL=C sort |
    TZ=UTC zip -X -9 -q -D "$dist/$name.zip" -@)
}

case $what in
  deb) build_deb ;;
  zip) build_zip ;;
  all) build_deb && build_zip ;;
esac
# The sums of the packages there, also one that an earlier run built alone.
(cd "$dist" && shopt -s nullglob && packages=(*.deb *.zip) && sha256sum -- "${packages[@]}" >SHA256SUMS)
cat "$dist/SHA256SUMS"
