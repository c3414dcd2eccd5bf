#!/usr/bin/env bash
# Builds the packages of the last commit twice, each in a fresh clone in a folder of its own
# (different paths, different times), and checks that the two dist/SHA256SUMS agree and that
# the packages are byte-identical. Uncommitted changes are not part of it.
set -euo pipefail
usage() {
  cat <<'TEXT'
Usage: tools/check_reproducible.sh [deb|tarball|zip|all]
Clones the last commit twice into temporary folders, runs tools/package.sh there (with the
same argument, default all) and compares the two results byte for byte.
TEXT
}
what=all
case ${1:-} in
  "") ;;
  deb | tarball | zip | all) what=$1 ;;
  -h | --help) usage; exit 0 ;;
  *) echo "check_reproducible.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "check_reproducible.sh: at most one argument" >&2; exit 2; }

top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
commit=$(git -C "$top" rev-parse HEAD)
for clone in first second-with-a-longer-path; do
  git clone -q --no-checkout "$top" "$scratch/$clone"
  git -C "$scratch/$clone" checkout -q "$commit"
  (cd "$scratch/$clone" && tools/package.sh "$what" >"$scratch/$clone.log" 2>&1) ||
    { cat "$scratch/$clone.log" >&2; echo "FAIL: package.sh in the clone $clone" >&2; exit 1; }
done
first="$scratch/first/dist" second="$scratch/second-with-a-longer-path/dist"
cat "$first/SHA256SUMS"
cmp "$first/SHA256SUMS" "$second/SHA256SUMS" || {
  diff "$first/SHA256SUMS" "$second/SHA256SUMS" >&2
  echo "FAIL: the two builds differ" >&2
  exit 1
}
echo "ok: two clones built byte-identical packages"
