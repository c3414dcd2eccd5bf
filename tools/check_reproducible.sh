#!/usr/bin/env bash
# Builds the packages of the last commit the two documented ways and checks that they are
# byte-identical: tools/package.sh in a fresh clone, and in a second fresh clone (a longer path,
# another umask and time zone) `dpkg-buildpackage -us -uc` alone for the .deb and
# tools/package.sh for the tarball and the zip. Uncommitted changes are not part of it.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/check_reproducible.sh [--reuse-dist] [deb|tarball|zip|all]
Clones the last commit into temporary folders, builds the packages there (deb, tarball, zip or
all, the default) and compares the results byte for byte.
  --reuse-dist  take the checkout's own dist/ as the first build instead of a clone's: it must
                have been built by tools/package.sh from the last commit, with no change in
                the work tree (CI, after its package step). One build fewer.
DEB_BUILD_OPTIONS (nocheck, say) reaches both builds.
TEXT
}
what=all reuse=false
for argument in "$@"; do
  case $argument in
    deb | tarball | zip | all) what=$argument ;;
    --reuse-dist) reuse=true ;;
    -h | --help) usage; exit 0 ;;
    *) echo "check_reproducible.sh: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

top=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$top/VERSION")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
commit=$(git -C "$top" rev-parse HEAD)
Clone() {  # folder
  git clone -q --no-checkout "$top" "$1"
  git -C "$1" checkout -q "$commit"
}
case $what in
  all) packages=("korvane_${version}_amd64.deb" "korvane-${version}-linux-$(uname -m).tar.gz"
         "korvane-${version}-win32.zip") ;;
  deb) packages=("korvane_${version}_amd64.deb") ;;
  tarball) packages=("korvane-${version}-linux-$(uname -m).tar.gz") ;;
  zip) packages=("korvane-${version}-win32.zip") ;;
esac

# The first build: tools/package.sh, in a clone or (--reuse-dist) in the checkout itself.
if $reuse; then
  [ -z "$(git -C "$top" status --porcelain --untracked-files=no)" ] ||
    { echo "check_reproducible.sh: --reuse-dist needs a work tree without changes" >&2; exit 2; }
  first="$top/dist"
  echo "== the first build: the checkout's dist/"
else
  echo "== the first build: tools/package.sh $what in a fresh clone"
  Clone "$scratch/first"
  (cd "$scratch/first" && tools/package.sh "$what" >"$scratch/first.log" 2>&1) ||
    { cat "$scratch/first.log" >&2; echo "FAIL: package.sh in the first clone" >&2; exit 1; }
  first="$scratch/first/dist"
fi

# The second: the way a Debian packager builds, somewhere else, with other settings of the
# process. dpkg-buildpackage writes its results beside the clone's folder.
second_top="$scratch/second-with-a-longer-path"
second="$second_top/korvane"
mkdir -p "$second_top"
Clone "$second"
echo "== the second build: dpkg-buildpackage -us -uc and tools/package.sh in another clone"
(
  cd "$second"
  umask 002
  export TZ=Pacific/Kiritimati
  unset SOURCE_DATE_EPOCH
  if [ "$what" = all ] || [ "$what" = deb ]; then
    dpkg-buildpackage -us -uc >"$scratch/second-deb.log" 2>&1 ||
      { cat "$scratch/second-deb.log" >&2; echo "FAIL: dpkg-buildpackage in the second clone" >&2
        exit 1; }
    mkdir -p dist && cp "../korvane_${version}_amd64.deb" dist/
  fi
  for kind in tarball zip; do
    [ "$what" = all ] || [ "$what" = "$kind" ] || continue
    tools/package.sh "$kind" >"$scratch/second-$kind.log" 2>&1 ||
      { cat "$scratch/second-$kind.log" >&2; echo "FAIL: package.sh $kind in the second clone" >&2
        exit 1; }
  done
)
failed=0
for package in "${packages[@]}"; do
  if cmp -s "$first/$package" "$second/dist/$package"; then
    echo "same: $package $(sha256sum <"$first/$package" | cut -d' ' -f1)"
  else
    echo "FAIL: $package differs between the two builds" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "ok: the two builds gave byte-identical packages"
