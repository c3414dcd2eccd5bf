#!/usr/bin/env bash
# Checks the packages that tools/package.sh put into dist/ without touching this host's package
# database: the sums in dist/SHA256SUMS; lintian finds nothing in the .changes (source package
# and .deb) and the build had the hardening flags; dpkg installs the .deb into a scratch root (a
# package database of its own), its programs and their lower-case links run the sample CD
# there, man finds and renders its pages, and dpkg removes it without a trace; the static
# tarball unpacks into a prefix, its programs need no library and give, with an empty
# environment, what the .deb's give; the zip holds the three executables, the readme and the
# licence, the executables carry the version and import nothing newer than Windows XP, and the
# Windows commands of the documents work under Wine as written; and every place that shows the
# version shows VERSION's.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/check_packages.sh [--install-on-host] [--autopkgtest]
Checks dist/'s packages in a scratch root, leaving the host's package database alone.
  --install-on-host  also install the .deb on this host with dpkg (as root), run it and remove
                     it again; refused when a package korvane is installed already.
  --autopkgtest      also run the package's own test (debian/tests) under autopkgtest with the
                     null virtualisation server: it installs the .deb and the test's
                     dependencies on this host (as root) and the .deb is removed again
                     afterwards; refused when a package korvane is installed already.
TEXT
}
on_host=false autopkgtest=false
for argument in "$@"; do
  case $argument in
    --install-on-host) on_host=true ;;
    --autopkgtest) autopkgtest=true ;;
    -h | --help) usage; exit 0 ;;
    *) echo "check_packages.sh: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done

top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" packaging
"$top/tools/setup.sh" windows
dist="$top/dist"
version=$(head -n 1 "$top/VERSION")
deb="$dist/korvane_${version}_amd64.deb"
tarball="$dist/korvane-${version}-linux-$(uname -m).tar.gz"
zip="$dist/korvane-${version}-win32.zip"
changes="$top/build-deb/korvane_${version}_amd64.changes"
make_sample_cd="$top/build-static/sample_cd/make_sample_cd"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }

for file in "$deb" "$tarball" "$zip" "$changes" "$make_sample_cd"; do
  [ -f "$file" ] || fail "$file is missing (tools/package.sh makes it)"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match"
for file in "$deb" "$tarball" "$zip"; do
  grep -q " $(basename "$file")$" "$dist/SHA256SUMS" || fail "SHA256SUMS lacks $(basename "$file")"
done
pass "dist/SHA256SUMS lists and matches the three packages"

# Errors, warnings and pedantic (P:) tags fail; information (I:) and experimental (X:) tags are
# shown and let through.
lintian -EvIL +pedantic --fail-on error,warning,pedantic "$changes" >"$scratch/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian.txt")"
# The programs call fortified functions (__fprintf_chk among them), so the tag that says they call
# none must not come up, nor an override of it.
grep -q 'hardening-no-fortify-functions' "$scratch/lintian.txt" &&
  fail "lintian: $(cat "$scratch/lintian.txt")"
pass "lintian -EvIL +pedantic on the .changes (source and binary): no error, warning, pedantic tag"

# The hardening of dpkg-buildflags: every compile command of the package build fortifies, every
# link resolves relocations at start and makes them read-only; dh_strip removed the compiler's
# .comment section.
build_log="$top/build-deb/dpkg-buildpackage.log"
compile='^\[[0-9/]*\] /usr/bin/c++ .* -c '
compiles=$(grep -c "$compile" "$build_log" || true)
[ "$compiles" -gt 0 ] || fail "no compile command in $build_log"
unfortified=$(grep "$compile" "$build_log" | grep -cv -- '-D_FORTIFY_SOURCE=2' || true)
[ "$unfortified" -eq 0 ] ||
  fail "$unfortified of $compiles compile commands without -D_FORTIFY_SOURCE=2"
grep ' -o expander/Morlap \| -o extractor/Korvane \| -o muxer/morlap-mkv ' "$build_log" |
  grep -v -- '-Wl,-z,relro -Wl,-z,now' && fail "a program linked without -z relro -z now"

month=$(LC_ALL=C date -u -d "@${SOURCE_DATE_EPOCH:-$("$top/tools/changelog_epoch.sh")}" '+%B %Y')
dpkg-deb -x "$deb" "$scratch/unpacked"
for program in Korvane Morlap morlap-mkv; do
  readelf -S "$scratch/unpacked/usr/bin/$program" | grep -q ' \.comment ' &&
    fail "$program has a .comment section"
done
pass "$compiles compile commands fortified, programs linked with -z relro -z now, no .comment"

man1="$scratch/unpacked/usr/share/man/man1"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version"
for program in Korvane Morlap morlap-mkv; do
  header=$(zcat "$man1/$program.1.gz" | head -n 1)
  [[ $header == *"\"$month\" \"$program $version\""* ]] ||
    fail "$program.1 says '$header', not $version of $month"
done
doc="$scratch/unpacked/usr/share/doc/korvane"
zcat "$doc/changelog.Debian.gz" | head -n 1 |
  grep -qx "korvane ($version) unstable; urgency=medium" || fail "the Debian changelog's newest entry"
# The upstream changelog (CHANGELOG.md) and the readme, as Debian installs them: compressed.
zcat "$doc/changelog.gz" | cmp -s - "$top/CHANGELOG.md" || fail "changelog.gz is not CHANGELOG.md"
zcat "$doc/README.md.gz" | cmp -s - "$top/README.md" || fail "README.md.gz is not README.md"
grep -q "version $version" "$top/README.md" || fail "README.md does not carry $version"
pass "one version, $version, the release's month in the manual pages, readme and changelogs"

# Extracts and expands the sample CD with the programs in a bin folder, by the names given
# (optionally under a command such as `env -i`), and leaves in RESULT what they printed and the
# sums of every file they wrote.
run_sample() {  # result file, bin dir, Korvane's name, Morlap's name, command prefix...
  local result=$1 bin=$2 korvane=$3 morlap=$4 pattern
  shift 4
  rm -rf "$scratch/cd" "$scratch/out" && mkdir "$scratch/out"
  "$make_sample_cd" "$scratch/cd" >/dev/null
  cd "$scratch/out"
  "$@" "$bin/$korvane" "$scratch/cd" /ROQ /RNR /ROL >"$scratch/korvane.txt"
  grep -aqx '4 files extracted' "$scratch/korvane.txt" ||
    fail "$bin/$korvane did not extract the movies"
  for pattern in '*.ROQ' '*.RNR' '*.ROL'; do
    "$@" "$bin/$morlap" "$pattern" >>"$scratch/morlap.txt" 2>&1
  done
  grep -qx '  20 video frame(s) found' "$scratch/morlap.txt" || fail "$bin/$morlap on the movies"
  [ -s INTRO#0000.jpg ] && [ -s INTRO.wav ] || fail "$bin/$morlap wrote no frames or sound"
  { cat "$scratch/korvane.txt" "$scratch/morlap.txt" && LC_ALL=C sha256sum -- *; } >"$result"
  rm -f "$scratch/morlap.txt"
  cd "$top"
}

# A root with a package database of its own; the package's dependencies live on the host.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless "$@"; }
# Its dependencies are the host's, which this root's database does not know: dpkg says so.
in_root -i "$deb" >"$scratch/dpkg.txt" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.txt")"
run_sample "$scratch/deb-result" "$root/usr/bin" Korvane Morlap
run_sample "$scratch/deb-lower-result" "$root/usr/bin" korvane morlap
cmp -s "$scratch/deb-result" "$scratch/deb-lower-result" || fail "korvane and Korvane differ"
for page in korvane morlap Korvane Morlap morlap-mkv; do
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
  run_sample "$scratch/host-result" /usr/bin korvane morlap
  man -w korvane >/dev/null && man -w Morlap >/dev/null || fail "man cannot find the pages"
  dpkg -r korvane >/dev/null
  [ ! -e /usr/bin/Korvane ] && [ ! -e /usr/share/man/man1/Morlap.1.gz ] || fail "dpkg -r left files"
  pass "dpkg -i on the host, a run of the sample CD, dpkg -r"
fi

if $autopkgtest; then
  [ "$(id -u)" -eq 0 ] || fail "--autopkgtest needs root"
  if dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q 'installed'; then
    fail "korvane is installed on this host already; --autopkgtest leaves it alone"
  fi
  # The source tree of the commit (the tests build the sample CD's generators from it) and the
  # .deb built from it; the output folder keeps the test's log.
  status=0
  autopkgtest --output-dir "$scratch/autopkgtest" "$deb" "$top/" -- null \
    >"$scratch/autopkgtest.txt" 2>&1 || status=$?
  dpkg -r korvane >/dev/null 2>&1 || true
  [ $status -eq 0 ] || fail "autopkgtest (exit status $status): $(tail -n 40 "$scratch/autopkgtest.txt")"
  grep -q '^smoke  *PASS' "$scratch/autopkgtest/summary" ||
    fail "autopkgtest's summary: $(cat "$scratch/autopkgtest/summary")"
  pass "autopkgtest of the .deb with the null server: $(tr '\n' ' ' <"$scratch/autopkgtest/summary")"
fi

# The tarball: a prefix's folders, owner 0, no time after the commit's, static programs that
# run with an empty environment (no PATH, no locale, no HOME) and do what the .deb's do.
epoch=${SOURCE_DATE_EPOCH:-$("$top/tools/changelog_epoch.sh")}
commit_time=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
listing=$(tar -tzf "$tarball")
expected='bin/
bin/Korvane
bin/Morlap
bin/korvane
bin/morlap
bin/morlap-mkv
share/
share/doc/
share/doc/korvane/
share/doc/korvane/CHANGELOG.md
share/doc/korvane/LICENSE
share/doc/korvane/README.md
share/man/
share/man/man1/
share/man/man1/Korvane.1
share/man/man1/Morlap.1
share/man/man1/korvane.1
share/man/man1/morlap-mkv.1
share/man/man1/morlap.1'
[ "$listing" = "$expected" ] || fail "the tarball holds, in this order: $listing"
TZ=UTC tar -tvzf "$tarball" --numeric-owner --full-time |
  awk -v latest="$commit_time" '$2 != "0/0" || $4 " " $5 > latest {print; bad = 1}
                                END {exit bad}' >&2 ||
  fail "tarball entries not owned by 0 or newer than $commit_time"
mkdir "$scratch/prefix"
tar -xzf "$tarball" -C "$scratch/prefix"
for program in Korvane Morlap morlap-mkv; do
  readelf -d "$scratch/prefix/bin/$program" | grep -q NEEDED &&
    fail "the tarball's $program needs: $(readelf -d "$scratch/prefix/bin/$program" | grep NEEDED)"
  readelf -l "$scratch/prefix/bin/$program" | grep -q INTERP &&
    fail "the tarball's $program has an interpreter"
  # Static and position-independent, so that the kernel places it at a random address.
  readelf -h "$scratch/prefix/bin/$program" | grep -q 'Type: *DYN' ||
    fail "the tarball's $program is not position-independent (static-pie)"
done
run_sample "$scratch/tarball-result" "$scratch/prefix/bin" Korvane Morlap env -i
run_sample "$scratch/tarball-lower-result" "$scratch/prefix/bin" korvane morlap env -i
for result in tarball-result tarball-lower-result; do
  diff "$scratch/deb-result" "$scratch/$result" >&2 ||
    fail "the tarball's programs ($result) and the .deb's differ"
done
for page in Korvane Morlap korvane morlap morlap-mkv; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -M "$scratch/prefix/share/man" "$page" \
    2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the tarball's $page(1): $warnings"
done
pass "the tarball: a prefix owned by 0, static-pie programs doing under env -i what the .deb's do"

listing=$(unzip -Z1 "$zip")
expected=$(printf "korvane-$version-win32/%s\n" CHANGELOG.txt Korvane.exe LICENSE.txt Morlap.exe \
  README.txt morlap-mkv.exe)
[ "$listing" = "$expected" ] || fail "the zip holds, in this order: $listing"
unzip -q "$zip" -d "$scratch/zip"
files="$scratch/zip/korvane-${version}-win32"
first_line=$(head -n 1 "$files/README.txt")
[[ "$first_line" == *" $version "*$'\r' ]] || fail "README.txt lacks the version or CR LF line ends"
grep -q $'^MIT License\r$' "$files/LICENSE.txt" || fail "LICENSE.txt is not the licence in CR LF"
grep -q "^## ${version//./\\.} (.*)"$'\r$' "$files/CHANGELOG.txt" ||
  fail "CHANGELOG.txt lacks the release $version or CR LF line ends"
pass "the zip holds the three executables, the readme, the licence and the changelog, in name order"

for exe in "$files"/*.exe; do
  strings -el "$exe" | grep -qx "$version" || fail "$(basename "$exe") has no version $version"
done
"$top/tests/windows/check_imports.sh" i686-w64-mingw32-objdump "$files"/*.exe >/dev/null ||
  fail "an executable imports what Windows XP lacks"
pass "the executables carry version $version and import nothing newer than Windows XP"

"$top/tests/windows/documented_commands.sh" "$zip" "$top/README.md" "$make_sample_cd" ||
  fail "a documented Windows command does not work as written"
pass "the documented Windows commands work under Wine as written"
echo "$passed passed, 0 failed"
