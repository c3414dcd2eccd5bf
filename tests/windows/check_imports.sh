#!/usr/bin/env bash
# Checks that Windows executables can start on Windows XP SP3: every DLL they import is one that
# XP has, no imported function is one of the Vista-and-later ones listed in vista_and_later.txt,
# and the subsystem version in the PE header is no newer than XP's 5.1 (XP refuses a program that
# asks for 6.0). The import table is read with objdump -p.
# Usage: check_imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
newer=$(grep -v '^#' "$(dirname "$0")/vista_and_later.txt")
# DLLs of XP SP3 that a console program may link to.
xp_dlls='^(kernel32|msvcrt|user32|advapi32|shell32|ws2_32)\.dll$'
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for program in "$@"; do
  headers=$("$objdump" -p "$program")
  # Lines of an import table: "vma  hint  name" under a "DLL Name:" line.
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
  functions=$(awk '/DLL Name:/ {table = 1; next} table && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' \
    <<<"$headers")
  # An empty table would pass every check below: the programs open files through CreateFileA.
  grep -qx CreateFileA <<<"$functions" || fail "$program: no import table read (CreateFileA missing)"
  while read -r dll; do
    grep -qiE "$xp_dlls" <<<"$dll" || fail "$program imports $dll, which Windows XP lacks"
  done <<<"$dlls"
  for name in $(grep -xF -f <(echo "$newer") <<<"$functions" || true); do
    fail "$program imports $name, which Windows XP lacks"
  done
  subsystem=$(awk '$1 == "MajorSubsystemVersion" {major = $2} $1 == "MinorSubsystemVersion" {
    minor = $2} END {print major * 100 + minor}' <<<"$headers")
  [ "$subsystem" -gt 0 ] && [ "$subsystem" -le 501 ] ||
    fail "$program asks for subsystem version $subsystem (at most 501 starts on XP)"
done
[ "$failed" -eq 0 ] || exit 1
echo "$# programs checked: nothing newer than Windows XP imported"
