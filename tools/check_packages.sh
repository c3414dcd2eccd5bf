#!/usr/bin/env bash
# Checks the packages that tools/package.sh put into dist/: the .deb unpacks into a scratch root
# whose programs run the sample CD, installs with dpkg, runs, and removes cleanly; its manual
# pages render without warnings; the zip holds both executables and the readme; and every place
# that shows the version shows the one in VERSION.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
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
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version"
grep -q "Korvane $version\"" "$top/docs/korvane.1" || fail "korvane.1 does not carry $version"
grep -q "Morlap $version\"" "$top/docs/morlap.1" || fail "morlap.1 does not carry $version"
grep -q "version $version" "$top/README.md" || fail "README.md does not carry $version"
pass "one version, $version"

run_sample() {  # bin dir: extracts the sample CD's movies and expands them
  "$top/build-release/sample_cd/make_sample_cd" "$scratch/cd" >/dev/null
  rm -rf "$scratch/out" && mkdir "$scratch/out" && cd "$scratch/out"
  local printed
  "$1/Korvane" "$scratch/cd" /ROQ /RNR /ROL >"$scratch/korvane.txt"
  grep -aqx '4 files extracted' "$scratch/korvane.txt" || fail "$1/Korvane did not extract the movies"
  printed=$("$1/Morlap" '*.ROQ')
  grep -qx '  20 video frame(s) found' <<<"$printed" || fail "$1/Morlap on the movies"
  [ -s INTRO#0000.jpg ] && [ -s INTRO.wav ] || fail "$1/Morlap wrote no frames or sound"
  cd "$top"
}

dpkg-deb -x "$deb" "$scratch/root"
run_sample "$scratch/root/usr/bin"
pass "the unpacked package runs the sample CD"

for page in "$scratch"/root/usr/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
pass "the manual pages render without warnings"

if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  run_sample /usr/bin
  man -w korvane >/dev/null && man -w morlap >/dev/null || fail "man cannot find the pages"
  dpkg -r korvane >/dev/null
  [ ! -e /usr/bin/Korvane ] && [ ! -e /usr/share/man/man1/morlap.1 ] || fail "dpkg -r left files"
  pass "dpkg -i, a run of the sample CD, dpkg -r"
fi

[ -f "$zip" ] || fail "$zip is missing"
listing=$(unzip -Z1 "$zip")
for name in Korvane.exe Morlap.exe README.txt; do
  grep -qx "korvane-${version}-win32/$name" <<<"$listing" || fail "the zip lacks $name"
done
first_line=$(unzip -p "$zip" "korvane-${version}-win32/README.txt" | head -n 1)
[[ "$first_line" == *" $version "*$'\r' ]] || fail "README.txt lacks the version or CR LF line ends"
pass "the zip holds both executables and the readme"
echo "$passed passed, 0 failed"
