#!/usr/bin/env bash
# Builds the packages into dist/ from fresh release builds of their own: the Debian package
# (dpkg-buildpackage on a copy of the checkout, which leaves the source package, the .changes
# and the debug symbols in build-deb/), the static Linux tarball, the zip of the 32-bit Windows
# executables, then lists them in dist/SHA256SUMS. Two checkouts of one commit give
# byte-identical packages: every time stamp is the newest debian/changelog entry's
# (SOURCE_DATE_EPOCH, as dpkg-buildpackage takes it), the
# archives' entries are in a fixed order with fixed owners, and no build path reaches the
# programs.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/package.sh [deb|tarball|zip|all]
Builds dist/korvane_VERSION_amd64.deb (deb), dist/korvane-VERSION-linux-x86_64.tar.gz
(tarball), dist/korvane-VERSION-win32.zip (zip) or all three (all, the default), and writes
dist/SHA256SUMS for the packages in dist/. The .deb and the tarball need the native compiler
and the Debian packaging tools (tools/setup.sh packaging); the zip needs the MinGW-w64 cross
compiler (tools/setup.sh windows).
TEXT
}
what=all
case $# in
  0) ;;
  1) case $1 in
       deb | tarball | zip | all) what=$1 ;;
       -h | --help) usage; exit 0 ;;
       *) echo "package.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
     esac ;;
  *) echo "package.sh: at most one argument" >&2; usage >&2; exit 2 ;;
esac

top=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$top/VERSION")
dist="$top/dist"
umask 022
# Every time stamp is that of the newest entry of debian/changelog, as dpkg-buildpackage takes
# it, so that the .deb built here and one built by dpkg-buildpackage alone are the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$("$top/tools/changelog_epoch.sh")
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

# dpkg-buildpackage writes next to the source folder: it builds a copy of the checkout's files
# (committed or not, ignored ones left out, as a fresh clone would have them) in build-deb/.
build_deb() {
  local build="$top/build-deb" source="$top/build-deb/korvane-$version"
  "$top/tools/setup.sh" packaging
  rm -rf "$build" "$dist/korvane_${version}_amd64.deb"
  mkdir -p "$source"
  (cd "$top" && git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$source"
  # Every file as old as the commit, as in a fresh clone (whose files are newer and clamped to
  # it): the copyright and other files debhelper copies keep their times in the package.
  find "$source" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$source" && dpkg-buildpackage -us -uc >"$build/dpkg-buildpackage.log" 2>&1) || {
    cat "$build/dpkg-buildpackage.log" >&2
    echo "package.sh: dpkg-buildpackage failed (its output is above)" >&2
    exit 1
  }
  cp "$build/korvane_${version}_amd64.deb" "$dist/"
}

# Both programs linked statically and position-independent (-static-pie: no library of the
# system is needed, and the kernel still loads them at a random address), with the manual pages and the documents of `cmake --install`,
# laid out to unpack into a prefix (bin/, share/man/man1/, share/doc/korvane/). The compiler
# gets the .deb's hardening flags from dpkg-buildflags. The entries are sorted, owned by 0 and
# no newer than the commit.
build_tarball() {
  local build="$top/build-static" name
  name="korvane-${version}-linux-$(uname -m)"
  "$top/tools/setup.sh" packaging
  rm -f "$dist/$name.tar.gz"
  DEB_BUILD_MAINT_OPTIONS=hardening=+all \
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -static-pie" configure_and_build "$build"
  rm -rf "$build/tar-root"
  cmake --install "$build" --prefix "$build/tar-root" --strip >/dev/null
  # The install keeps the documents' times from the checkout: they become the commit's too.
  find "$build/tar-root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -C "$build/tar-root" bin share |
    gzip -9n >"$dist/$name.tar.gz"
}

# The zip of the Windows install, made so that two builds give the same bytes: sorted names,
# fixed modes, every time stamp the commit's (zip keeps local time, so the time zone is UTC),
# and no extra fields with owners or times.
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
  tarball) build_tarball ;;
  zip) build_zip ;;
  all) build_deb && build_tarball && build_zip ;;
esac
# The sums of the packages there, also one that an earlier run built alone.
(cd "$dist" && shopt -s nullglob && packages=(*.deb *.tar.gz *.zip) && sha256sum -- "${packages[@]}" >SHA256SUMS)
cat "$dist/SHA256SUMS"
