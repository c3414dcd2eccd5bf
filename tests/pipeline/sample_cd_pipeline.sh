#!/usr/bin/env bash
# The whole main job on the sample CD: the generator writes the CD, Korvane extracts the movies
# and music, Morlap expands every movie. Every frame must decode as a JPEG image, and every WAV
# file must carry sizes that match its length.
# Usage: sample_cd_pipeline.sh MAKE_SAMPLE_CD KORVANE MORLAP
# The programs run through the words of TEST_RUNNER_PREFIX (say "wine"). Windows executables
# (.exe) run that way get the paths of this host in their Windows form (Z: is the host's root under
# Wine), and the CR of their CR LF line ends is dropped before their output is compared.
set -euo pipefail
# 77 tells ctest that the test was skipped.
if ! command -v djpeg >/dev/null; then
  echo "SKIPPED: djpeg is missing (Debian package libjpeg-turbo-progs); it checks every frame"
  exit 77
fi
make_sample_cd=$1 korvane=$2 morlap=$3
. "$(dirname "$0")/runner.sh"

run "$make_sample_cd" "$(program_path "$work/cd")" >/dev/null
mkdir "$work/out"
cd "$work/out"
run "$korvane" "$(program_path "$work/cd")" /ROQ /RNR /ROL /XMI >"$work/korvane.txt"
tail -n 1 "$work/korvane.txt" | grep -qx '6 files extracted' || fail "Korvane: $(tail -n 1 "$work/korvane.txt")"

for pattern in '*.ROQ' '*.rnr' 'PUZZLE.RO?'; do
  run "$morlap" "$pattern" >>"$work/morlap.txt"
done
expect_line() { grep -qxF -- "$1" "$work/morlap.txt" || fail "Morlap did not print '$1'"; }
expect_line "Expanding HALLWAY.ROQ ..."
expect_line "Expanding INTRO.ROQ ..."
expect_line "Expanding CREDITS.RNR ..."
expect_line "Expanding PUZZLE.ROL ..."
for count in 16 20 12 8; do expect_line "  $count video frame(s) found"; done
for count in 16 20 12; do expect_line "  $count audio frame(s) found"; done
grep -q 'Error' "$work/morlap.txt" && fail "Morlap reported an error"

frames=0
for frame in *.jpg; do
  djpeg -outfile /dev/null "$frame" 2>"$work/djpeg.txt" || fail "$frame does not decode"
  [ -s "$work/djpeg.txt" ] && fail "$frame: $(cat "$work/djpeg.txt")"
  frames=$((frames + 1))
done
[ "$frames" -eq 56 ] || fail "$frames frames written, 56 expected"

u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
for wav in INTRO.wav HALLWAY.wav CREDITS.wav; do
  size=$(stat -c %s "$wav")
  [ "$(head -c 4 "$wav")" = RIFF ] || fail "$wav has no RIFF tag"
  [ "$(u32 "$wav" 4)" -eq $((size - 8)) ] || fail "$wav: RIFF size"
  [ "$(u32 "$wav" 40)" -eq $((size - 44)) ] || fail "$wav: data size"
done
# 0.1 s of sound per frame: 2205 frames of 4 bytes each.
[ "$(stat -c %s INTRO.wav)" -eq $((44 + 16 * 2205 * 4)) ] || fail "INTRO.wav length"
[ -e PUZZLE.wav ] && fail "a movie without sound wrote a WAV file"
echo "1 passed, 0 failed"
