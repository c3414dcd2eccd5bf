#!/usr/bin/env bash
# Runs the Windows commands the documents give, exactly as written, under Wine: the zip is
# unpacked into C:\Tools of a scratch Wine prefix, as the documents say, the sample CD is the
# drive D:, and each list of commands runs as one batch file through `wine cmd /c` in a fresh
# C:\EleventhHour. The lists are: the backquoted Windows commands of README.md's "Use with the
# game's CD", the command block of its "On Windows", and the indented commands of the zip's
# README.txt; and each command written inline in a sentence (a program's full path and its
# arguments, in either document) on its own, with an ISO image of the sample CD at
# C:\Images\game.iso for those that name it. A command that fails (errorlevel 1 or more, 9009 for
# a program that is not found) fails the check, and so does a list after which the first movie
# has no frames or no sound, or an inline command that finds no CD. A list with the old path
# C:\Tools\Korvane, which the zip never had, must fail the same way.
# Usage: documented_commands.sh ZIP README.md MAKE_SAMPLE_CD (make_disc_image lies beside it)
set -euo pipefail
zip=$1 readme=$2 make_sample_cd=$3
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
"$make_sample_cd" "$scratch/cd" >/dev/null
ln -sfn "$scratch/cd" "$WINEPREFIX/dosdevices/d:"
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/Images"
"$(dirname "$make_sample_cd")/make_disc_image" iso "$scratch/cd" "$drive_c/Images/game.iso"
mkdir -p "$drive_c/Tools"
unzip -q "$zip" -d "$drive_c/Tools"
readme_txt=$(find "$drive_c/Tools" -maxdepth 2 -name README.txt)
[ -n "$readme_txt" ] || fail "the zip has no README.txt"

# The lines of a Markdown section: from its "## " heading to the next one.
section() {
  awk -v heading="## $2" '$0 == heading {inside = 1; next} /^## / {inside = 0} inside' "$1"
}
# Its commands are the backquoted ones with a Windows path and an argument (not a bare folder).
section "$readme" "Use with the game's CD" | grep -o '`[^`]*`' | tr -d '`' |
  grep 'C:\\.* \| .*C:\\' >"$scratch/use-with-cd.txt" || true
section "$readme" "On Windows" | awk '/^```/ {if (inside) exit; inside = 1; next} inside' \
  >"$scratch/on-windows.txt"
tr -d '\r' <"$readme_txt" | sed -n 's/^    \+\([^ ]\)/\1/p' >"$scratch/readme-txt.txt"
# Inline commands: a full path into C:\Tools naming a program, with the arguments that follow
# up to the end of the sentence's clause (a comma, a parenthesis, a backquote or the line's end);
# a program's path with no argument (C:\...\Korvane.exe in a sentence) is no command.
{
  tr -d '\r' <"$readme_txt"
  cat "$readme"
} | grep -o 'C:\\Tools\\[^ `]*\\\(Korvane\|Morlap\)\( [^ ,()`]\+\)*' | grep ' ' | LC_ALL=C sort -u \
  >"$scratch/inline.txt"
printf '%s\n' 'mkdir C:\EleventhHour' 'cd /d C:\EleventhHour' 'C:\Tools\Korvane D: /ROQ' \
  'C:\Tools\Morlap *.ROQ' >"$scratch/old-path.txt"

# Runs the commands of a list file in a fresh C:\EleventhHour and prints the errorlevel of the
# first command that fails (0 when none does): the batch file stops there and says it, as an
# exit status keeps only the low 8 bits of an errorlevel such as 9009.
run_list() {
  local list=$1 batch="$drive_c/documented.bat"
  rm -rf "$drive_c/EleventhHour"
  : >"$batch"
  while IFS= read -r command; do
    printf '%s\r\n@if errorlevel 1 (echo documented-command-failed %%errorlevel%%& exit /b 1)\r\n' \
      "$command" >>"$batch"
  done <"$list"
  (cd "$scratch" && wine cmd /c 'C:\documented.bat' >"$list.out" 2>&1) || true
  local failed
  failed=$(tr -d '\r' <"$list.out" | sed -n 's/^documented-command-failed \([0-9]*\)$/\1/p')
  echo "${failed:-0}"
}

checked=0
for list in use-with-cd on-windows readme-txt; do
  file="$scratch/$list.txt"
  grep -q 'Korvane' "$file" && grep -q 'Morlap' "$file" ||
    fail "$list: found no Korvane and Morlap commands in: $(cat "$file")"
  status=$(run_list "$file")
  [ "$status" = 0 ] || fail "$list: a command failed (errorlevel $status): $(cat "$file.out")"
  [ -s "$drive_c/EleventhHour/INTRO#0000.jpg" ] && [ -s "$drive_c/EleventhHour/INTRO.wav" ] ||
    fail "$list: no frames or no sound of INTRO.ROQ in C:\\EleventhHour: $(cat "$file.out")"
  echo "ok: $list: $(wc -l <"$file") commands as written"
  checked=$((checked + 1))
done
# Each inline command on its own in a fresh C:\EleventhHour, after the movies of the CD were put
# there, so that a Morlap command finds them.
grep -q 'game.iso' "$scratch/inline.txt" ||
  fail "found no inline command with the image in: $(cat "$scratch/inline.txt")"
inline=0
while IFS= read -r command; do
  printf '%s\n' 'mkdir C:\EleventhHour' 'cd /d C:\EleventhHour' \
    "C:\\Tools\\$(basename "$(dirname "$readme_txt")")\\Korvane D:" "$command" >"$scratch/one.txt"
  status=$(run_list "$scratch/one.txt")
  [ "$status" = 0 ] || fail "inline: '$command' failed (errorlevel $status): $(cat "$scratch/one.txt.out")"
  tr -d '\r' <"$scratch/one.txt.out" | grep -q 'not found' &&
    fail "inline: '$command' found no CD: $(cat "$scratch/one.txt.out")"
  inline=$((inline + 1))
done <"$scratch/inline.txt"
echo "ok: $inline inline commands as written"
status=$(run_list "$scratch/old-path.txt")
[ "$status" = 9009 ] ||
  fail "C:\\Tools\\Korvane, which the zip does not have, gave errorlevel $status"
echo "ok: C:\\Tools\\Korvane is refused with errorlevel 9009"
echo "$checked lists of documented Windows commands ran under Wine"
