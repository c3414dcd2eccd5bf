#!/usr/bin/env bash
# The include rule of docs/DESIGN.md, checked by tools/include_rule.py: the checkout keeps it, and
# a small tree that breaks it in each of its three ways (two steps that include each other, an
# include not written from the root, the platform layer including a program) is refused with a
# line for each.
# Usage: include_rule_test.sh TOP-OF-CHECKOUT
set -euo pipefail
top=$1
checker="$top/tools/include_rule.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$checker" "$top" >"$work/checkout.txt" || fail "the checkout breaks the rule: $(cat "$work/checkout.txt")"

mkdir -p "$work/tree/extractor" "$work/tree/platform"
printf '#pragma once\n' >"$work/tree/extractor/a.h"
printf '#include "extractor/a.h"\n#include "extractor/b.h"\n' >"$work/tree/extractor/a.cpp"
printf '#pragma once\n' >"$work/tree/extractor/b.h"
printf '#include "extractor/b.h"\n#include "extractor/a.h"\n#include "a.h"\n' \
  >"$work/tree/extractor/b.cpp"
printf '#include "extractor/a.h"\n' >"$work/tree/platform/file.cpp"
if "$checker" "$work/tree" >"$work/tree.txt"; then
  fail "a tree that breaks the rule passed"
fi
for expected in 'a cycle: extractor/a -> extractor/b -> extractor/a' \
  'extractor/b.cpp:3: "a.h" is no file of the repository' \
  'platform/file.cpp:1: platform/ includes extractor/a.h'; do
  grep -qF "$expected" "$work/tree.txt" || fail "no '$expected' in: $(cat "$work/tree.txt")"
done
[ $failed -eq 0 ] && echo "ok: the include rule"
exit $failed
