#!/usr/bin/env bash
# The Debian changelog made from CHANGELOG.md by tools/debian_changelog.py: a changelog of two
# releases under an "Unreleased" section renders as the Debian changelog it must be (entries
# newest first, no entry for what is unreleased, items wrapped at 80 columns with their
# semicolons and continuation lines kept, dates at noon UTC with the right weekday, a leap day
# among them); a newest release other than the package's version, a bad date and an unknown
# heading are refused; and the checkout's debian/changelog is the one made from its
# CHANGELOG.md, whose newest entry dpkg reads as the version in VERSION.
# Usage: debian_changelog_test.sh TOP-OF-CHECKOUT
set -euo pipefail
top=$1
script="$top/tools/debian_changelog.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cat >"$work/CHANGELOG.md" <<'TEXT'
# Changes

Text before the first release is not part of any entry.

## Unreleased

- Not released yet: no Debian entry of its own, and not part of 2.1.0's.

## 2.1.0 (2024-02-29)

- Morlap reads movies cut short; a warning says so, and what is there is still written
  into the frames and the sound file of that movie.
- A short item.

## 2.0.0 (2000-01-01)

- First release.
TEXT
cat >"$work/expected" <<'TEXT'
demo (2.1.0) unstable; urgency=medium

  * Morlap reads movies cut short; a warning says so, and what is there is still
    written into the frames and the sound file of that movie.
  * A short item.

 -- A Maintainer <a@example.org>  Thu, 29 Feb 2024 12:00:00 +0000

demo (2.0.0) unstable; urgency=medium

  * First release.

 -- A Maintainer <a@example.org>  Sat, 01 Jan 2000 12:00:00 +0000
TEXT
if "$script" --render "$work/CHANGELOG.md" demo "A Maintainer <a@example.org>" 2.1.0 \
  >"$work/rendered" 2>"$work/errors"; then
  cmp -s "$work/expected" "$work/rendered" ||
    fail "rendered changelog differs: $(diff "$work/expected" "$work/rendered")"
else
  fail "rendering failed: $(cat "$work/errors")"
fi

# Refusals: each case is a CHANGELOG.md edit (sed), the version asked for and the message.
while IFS='|' read -r edit version message; do
  sed "$edit" "$work/CHANGELOG.md" >"$work/bad.md"
  if "$script" --render "$work/bad.md" demo "A <a@example.org>" "$version" >/dev/null \
    2>"$work/errors"; then
    fail "'$edit' for version $version was not refused"
  elif ! grep -qF "$message" "$work/errors"; then
    fail "'$edit' for version $version: '$(cat "$work/errors")', not '$message'"
  fi
done <<'CASES'
s/x/x/|2.2.0|the newest release is '2.1.0', not 2.2.0
s/2024-02-29/2023-02-29/|2.1.0|day is out of range for month
s/^## Unreleased/## Next/|2.1.0|'## Next' is neither a release nor Unreleased
s/^## 2.0.0 .*/## Unreleased/|2.1.0|'Unreleased' below a release
CASES

"$script" --check || fail "debian/changelog is out of date"
if command -v dpkg-parsechangelog >/dev/null; then
  parsed=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
  [ "$parsed" = "$(head -n 1 "$top/VERSION")" ] ||
    fail "debian/changelog's newest version is $parsed, VERSION holds $(head -n 1 "$top/VERSION")"
fi
[ $failed -eq 0 ] && echo "ok: the Debian changelog made from CHANGELOG.md"
exit $failed
