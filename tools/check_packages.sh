#!/usr/bin/env bash
# Checks the packages that tools/package.sh put into dist/ without touching this host's package
# database: the sums in dist/SHA256SUMS; lintian finds nothing in the .deb; dpkg installs it into
# a scratch root (a package database of its own), its programs and their lower-case links run
# the sample CD there, man finds and renders its pages, and dpkg removes it without a trace; the
# zip holds both executables, the readme and the licence, the executables carry the version and
# import nothing newer than Windows XP; and every place that shows the version shows VERSION's.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/check_packages.sh [--install-on-host]
Checks dist/'s packages in a scratch root, leaving the host's package database alone.
  --install-on-host  also install the .deb on this host with dpkg (as root), run it and remove
                     it again; refused when a package korvane is installed already.
TEXT
}
on_host=false
for argument in "$@"; do
  case $argument in
    --install-on-host) on_host=true ;;
    -h | --help) usage; exit 0 ;;
    *) echo "check_packages.sh: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" packaging
dist="$top/dist"
version=$(head -n 1 "$top/VERSION")
deb="$dist/korvane_${version}_amd64.deb"
zip="$dist/korvane-${version}-win32.zip"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }

[ -f "$deb" ] || fail "$deb is missing"
[ -f "$zip" ] || fail "$zip is missing"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match"
grep -q " korvane_${version}_amd64.deb$" "$dist/SHA256SUMS" &&
  grep -q " korvane-${version}-win32.zip$" "$dist/SHA256SUMS" || fail "SHA256SUMS lacks a package"
pass "dist/SHA256SUMS lists and matches both packages"

# Errors and warnings fail; information (I:) and pedantic (P:) tags are shown and let through.
lintian -EvIL +pedantic --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian.txt")"
pass "lintian -EvIL +pedantic: no error, no warning"

month=$(LC_ALL=C date -u -d "@$(git -C "$top" log -1 --format=%ct)" '+%B %Y')
dpkg-deb -x "$deb" "$scratch/unpacked"
man1="$scratch/unpacked/usr/share/man/man1"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version"
for program in Korvane Morlap; do
  header=$(zcat "$man1/$program.1.gz" | head -n 1)
  [[ $header == *"\"$month\" \"$program $version\""* ]] ||
    fail "$program.1 says '$header', not $version of $month"
done
zcat "$scratch/unpacked/usr/share/doc/korvane/changelog.gz" | head -n 1 |
  grep -qx "korvane ($version) unstable; urgency=medium" || fail "the changelog's newest entry"
grep -q "version $version" "$top/README.md" || fail "README.md does not carry $version"
pass "one version, $version, and the commit's month in the manual pages"

run_sample() {  # bin dir, Korvane's name, Morlap's name: extracts and expands the sample CD
  "$top/build-release/sample_cd/make_sample_cd" "$scratch/cd" >/dev/null
  rm -rf "$scratch/out" && mkdir "$scratch/out" && cd "$scratch/out"
  local printed
  "$1/$2" "$scratch/cd" /ROQ /RNR /ROL >"$scratch/korvane.txt"
  grep -aqx '4 files extracted' "$scratch/korvane.txt" || fail "$1/$2 did not extract the movies"
  printed=$("$1/$3" '*.ROQ')
  grep -qx '  20 video frame(s) found' <<<"$printed" || fail "$1/$3 on the movies"
  [ -s INTRO#0000.jpg ] && [ -s INTRO.wav ] || fail "$1/$3 wrote no frames or sound"
  cd "$top"
}

# A root with a package database of its own; the package's dependencies live on the host.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless "$@"; }
# Its dependencies are the host's, which this root's database does not know: dpkg says so.
in_root -i "$deb" >"$scratch/dpkg.txt" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.txt")"
run_sample "$root/usr/bin" Korvane Morlap
run_sample "$root/usr/bin" korvane morlap
for page in korvane morlap Korvane Morlap; do
  man -M "$root/usr/share/man" -w "$page" >/dev/null || fail "man cannot find $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -M "$root/usr/share/man" "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1): $warnings"
done
in_root -r korvane >"$scratch/dpkg.txt" 2>&1 || fail "dpkg -r: $(cat "$scratch/dpkg.txt")"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "dpkg -r left $left"
pass "dpkg into a scratch root, both names of both programs on the sample CD, man, dpkg -r"

if $on_host; then
  [ "$(id -u)" -eq 0 ] || fail "--install-on-host needs root"
  # A korvane the user installed is theirs: it is neither replaced nor removed.
  if dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q 'installed'; then
    fail "korvane is installed on this host already; --install-on-host leaves it alone"
  fi
  dpkg -i "$deb" >/dev/null
  run_sample /usr/bin korvane morlap
  man -w korvane >/dev/null && man -w Morlap >/dev/null || fail "man cannot find the pages"
  dpkg -r korvane >/dev/null
  [ ! -e /usr/bin/Korvane ] && [ ! -e /usr/share/man/man1/Morlap.1.gz ] || fail "dpkg -r left files"
  pass "dpkg -i on the host, a run of the sample CD, dpkg -r"
fi

listing=$(unzip -Z1 "$zip")
expected=$(printf "korvane-$version-win32/%s\n" Korvane.exe LICENSE.txt Morlap.exe README.txt)
[ "$listing" = "$expected" ] || fail "the zip holds, in this order: $listing"
unzip -q "$zip" -d "$scratch/zip"
files="$scratch/zip/korvane-${version}-win32"
first_line=$(head -n 1 "$files/README.txt")
[[ "$first_line" == *" $version "*$'\r' ]] || fail "README.txt lacks the version or CR LF line ends"
grep -q $'^MIT License\r$' "$files/LICENSE.txt" || fail "LICENSE.txt is not the licence in CR LF"
pass "the zip holds both executables, the readme and the licence, in name order"

for exe in "$files"/*.exe; do
  strings -el "$exe" | grep -qx "$version" || fail "$(basename "$exe") has no version $version"
done
"$top/tests/windows/check_imports.sh" i686-w64-mingw32-objdump "$files"/*.exe >/dev/null ||
  fail "an executable imports what Windows XP lacks"
pass "the executables carry version $version and import nothing newer than Windows XP"
echo "$passed passed, 0 failed"
