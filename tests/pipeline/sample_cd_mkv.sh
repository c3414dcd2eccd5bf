#!/usr/bin/env bash
# The sample CD's movies written as Matroska files and checked by independent tools: mkvinfo
# reads every file, mkvextract takes out the frames, which must be Morlap's JPEG files byte for
# byte, and the sound, which must be the samples of Morlap's WAV file; the frame times follow the
# movie's sound; and a GStreamer pipeline decodes every frame and every sample without an error.
# Usage: sample_cd_mkv.sh MAKE_SAMPLE_CD KORVANE MORLAP MORLAP_MKV
# The programs run through the words of TEST_RUNNER_PREFIX (say "wine"), as in
# sample_cd_pipeline.sh; the checking tools always run on this host.
set -euo pipefail
# 77 tells ctest that the test was skipped.
for tool in mkvinfo mkvextract gst-launch-1.0 gst-inspect-1.0; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is missing (Debian packages mkvtoolnix, gstreamer1.0-tools)"
    exit 77
  fi
done
for element in matroskademux jpegdec audioconvert; do
  if ! gst-inspect-1.0 "$element" >/dev/null 2>&1; then
    echo "SKIPPED: GStreamer's $element is missing (gstreamer1.0-plugins-base and -good)"
    exit 77
  fi
done
make_sample_cd=$1 korvane=$2 morlap=$3 morlap_mkv=$4
. "$(dirname "$0")/runner.sh"

run "$make_sample_cd" "$(program_path "$work/cd")" >/dev/null
mkdir "$work/out" "$work/mkv" "$work/x"
cd "$work/out"
run "$korvane" "$(program_path "$work/cd")" /ROQ /RNR /ROL >/dev/null
for pattern in '*.ROQ' '*.RNR' '*.ROL'; do run "$morlap" "$pattern" >/dev/null; done
run "$morlap_mkv" -o "$(program_path "$work/mkv")" '*.ROQ' '*.RNR' 'PUZZLE.RO?' >"$work/mkv.txt" ||
  fail "morlap-mkv ended with status $?"
expect_line() { grep -qxF -- "$1" "$work/mkv.txt" || fail "morlap-mkv did not print '$1'"; }
mkv_name() { program_path "$work/mkv/$1.mkv"; }
expect_line "$(mkv_name INTRO): 16 frame(s), 1.700 s, sound 1.600 s"
expect_line "$(mkv_name HALLWAY): 20 frame(s), 2.100 s, sound 2.000 s"
expect_line "$(mkv_name CREDITS): 12 frame(s), 1.300 s, sound 1.200 s"
expect_line "$(mkv_name PUZZLE): 8 frame(s), 0.533 s, no sound"
ls "$work/mkv" | grep -v '\.mkv$' && fail "a file besides the .mkv files was left"

for name in INTRO HALLWAY CREDITS PUZZLE; do
  mkv="$work/mkv/$name.mkv"
  mkvinfo -v "$mkv" >"$work/x/info.txt" || fail "mkvinfo refuses $name.mkv"
  grep -qi 'error\|warning' "$work/x/info.txt" && fail "mkvinfo on $name.mkv: $(grep -i 'error\|warning' "$work/x/info.txt")"
  grep -q 'Codec ID: V_MJPEG' "$work/x/info.txt" || fail "$name.mkv has no V_MJPEG track"
  grep -q '+ Cues' "$work/x/info.txt" || fail "$name.mkv has no cues"
  mkvextract "$mkv" tracks --raw 0:"$work/x/video" >/dev/null || fail "mkvextract: $name video"
  cat "$name"#*.jpg | cmp -s - "$work/x/video" || fail "$name.mkv: the frames differ from Morlap's"
  mkvextract "$mkv" timestamps_v2 0:"$work/x/times" >/dev/null || fail "mkvextract: $name times"
  # One line per frame, and one more for the end of the last.
  frames=$(ls "$name"#*.jpg | wc -l)
  [ "$(grep -vc '^#' "$work/x/times")" -eq $((frames + 1)) ] || fail "$name.mkv: frame count"
  if [ -e "$name.wav" ]; then
    mkvextract "$mkv" tracks 1:"$work/x/sound.wav" >/dev/null || fail "mkvextract: $name sound"
    data=$(($(stat -c %s "$name.wav") - 44))
    cmp -s <(tail -c "$data" "$work/x/sound.wav") <(tail -c "$data" "$name.wav") ||
      fail "$name.mkv: the sound differs from Morlap's WAV"
    [ $(($(stat -c %s "$work/x/sound.wav") - data)) -le 256 ] || fail "$name.mkv: sound too long"
    audio=decodebin
  else
    audio=none
  fi
  pipeline=(filesrc location="$mkv" ! matroskademux name=d d.video_0 ! queue ! jpegdec ! fakesink)
  [ "$audio" = none ] || pipeline+=(d.audio_0 ! queue ! audioconvert ! fakesink)
  gst-launch-1.0 -q "${pipeline[@]}" >"$work/x/gst.txt" 2>&1 || fail "GStreamer on $name.mkv: $(cat "$work/x/gst.txt")"
  grep -qi 'error\|warn' "$work/x/gst.txt" && fail "GStreamer on $name.mkv: $(cat "$work/x/gst.txt")"
done

# The sample movies interleave a tenth of a second of sound before each frame: each frame stands
# where the sound has reached. The silent one runs at the default 15 frames a second.
frame_times() { grep -v '^#' "$work/x/times" | head -n -1; }
expected_times() { seq "$1" "$1" "$2"; }
diff <(frame_times) <(for i in 0 1 2 3 4 5 6 7; do echo $((i * 1000 / 15 + (i * 1000 % 15 >= 8 ? 1 : 0))); done) >/dev/null ||
  fail "PUZZLE.mkv: frame times $(frame_times | tr '\n' ' ')"
mkvextract "$work/mkv/INTRO.mkv" timestamps_v2 0:"$work/x/times" >/dev/null
diff <(frame_times) <(expected_times 100 1600) >/dev/null ||
  fail "INTRO.mkv: frame times $(frame_times | tr '\n' ' ')"

# An existing file is left alone without -f and replaced with it.
run "$morlap_mkv" -o "$(program_path "$work/mkv")" INTRO.ROQ >/dev/null 2>"$work/x/err.txt" && fail "an existing file was not refused"
grep -q 'exists; left alone' "$work/x/err.txt" || fail "no message for an existing file"
run "$morlap_mkv" -f -o "$(program_path "$work/mkv")" INTRO.ROQ >/dev/null || fail "-f did not replace the file"
echo "1 passed, 0 failed"
