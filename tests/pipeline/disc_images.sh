#!/usr/bin/env bash
# Korvane on images of the sample CD: ISO images written by the Debian tools xorriso and
# genisoimage (with and without Joliet names, and of a copy whose archive names only Rock Ridge or
# Joliet names keep, with Rock Ridge names) and by the sample-CD generator, and raw images made
# of them by the generator's sector writer (Mode 1 and Mode 2 Form 1 with their cue sheets, Mode 1
# with subchannel bytes). Each image must give the lines and files that the CD folder gives. The
# images are checked against independent readers first: bchunk must turn each raw image and its
# cue sheet back into the ISO image it came from, and isoinfo must list what our reader lists.
# Usage: disc_images.sh MAKE_SAMPLE_CD MAKE_DISC_IMAGE LIST_DISC_IMAGE KORVANE
# The programs run through the words of TEST_RUNNER_PREFIX (say "wine"), as in
# sample_cd_pipeline.sh.
set -euo pipefail
for tool in xorriso genisoimage isoinfo bchunk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is missing (tools/setup.sh installs it); it writes or checks the images"
    exit 77
  fi
done
make_sample_cd=$1 make_disc_image=$2 list_disc_image=$3 korvane=$4
. "$(dirname "$0")/runner.sh"

run "$make_sample_cd" "$(program_path "$work/cd")" >/dev/null
cd "$work"
xorriso -as mkisofs -quiet -o xorriso.iso cd 2>/dev/null
genisoimage -quiet -o genisoimage.iso cd
genisoimage -quiet -J -o joliet.iso cd
run "$make_disc_image" iso "$(program_path "$work/cd")" "$(program_path "$work/own.iso")"
run "$make_disc_image" raw "$(program_path "$work/xorriso.iso")" \
  "$(program_path "$work/mode1.bin")" mode1 "$(program_path "$work/mode1.cue")"
run "$make_disc_image" raw "$(program_path "$work/joliet.iso")" \
  "$(program_path "$work/mode2.bin")" mode2 "$(program_path "$work/mode2.cue")"
run "$make_disc_image" raw "$(program_path "$work/xorriso.iso")" \
  "$(program_path "$work/subchannel.img")" subchannel

# bchunk copies the user data of each raw sector back out: the ISO image it was made of.
bchunk mode1.bin mode1.cue back-mode1 >/dev/null
cmp -s back-mode101.iso xorriso.iso || fail "bchunk does not turn mode1.bin back into xorriso.iso"
bchunk mode2.bin mode2.cue back-mode2 >/dev/null
cmp -s back-mode201.iso joliet.iso || fail "bchunk does not turn mode2.bin back into joliet.iso"

# isoinfo's listing in the form list_disc_image prints: folder, name (without ";1" and a trailing
# "."), size, first sector, kind.
isoinfo_listing() {
  isoinfo "$@" -l | sed -nE '
    s|^Directory listing of (.*)$|\1|; t folder
    s|^([d-])[^ ]* +[0-9]+ +[0-9]+ +[0-9]+ +([0-9]+) .*\[ *([0-9]+) +[0-9]+\] +(.*[^ ]) *$|\1 \4 \2 \3|; t entry
    d
    :folder
    h; d
    :entry
    / \.{1,2} [0-9]+ [0-9]+$/d
    s|^d (.*)|\1 d|; s|^- (.*)|\1 f|
    s|;1 | |; s|\. ([0-9]+ [0-9]+ [fd])$| \1|
    G; s|^(.*)\n(.*)$|\2 \1|; p'
}
# isoinfo reads 2048-byte sectors only: a raw image is held against the ISO image it was made of.
check_listing() {
  local image=$1 iso=$2; shift 2
  isoinfo_listing -i "$iso" "$@" >"$image.isoinfo"
  run "$list_disc_image" "$(program_path "$work/$image")" >"$image.ours"
  [ -s "$image.ours" ] || fail "our reader lists nothing in $image"
  diff "$image.isoinfo" "$image.ours" >"$image.diff" ||
    fail "isoinfo and our reader list $image differently: $(cat "$image.diff")"
}
check_listing xorriso.iso xorriso.iso
check_listing genisoimage.iso genisoimage.iso
check_listing joliet.iso joliet.iso -J
check_listing own.iso own.iso
check_listing mode1.bin xorriso.iso
check_listing mode1.cue xorriso.iso
check_listing mode2.cue joliet.iso -J
check_listing subchannel.img xorriso.iso

# Korvane on the folder, then on every image: the same lines (but for the path) and files.
extract() {
  rm -rf "$work/out-$2"
  mkdir "$work/out-$2"
  (cd "$work/out-$2" && run "$korvane" "$(program_path "$work/$1")" >"$work/lines-$2.txt")
}
extract cd folder
tail -n 1 lines-folder.txt | grep -qx '14 files extracted' || fail "the folder: $(tail -n 1 lines-folder.txt)"
for image in xorriso.iso genisoimage.iso joliet.iso own.iso mode1.bin mode1.cue mode2.bin \
  mode2.cue subchannel.img; do
  extract "$image" image
  # The lines hold NUL bytes (the whole name field is printed): perl, not the shell, swaps paths.
  FROM=$(program_path "$work/$image") TO=$(program_path "$work/cd") \
    perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' lines-image.txt >lines-renamed.txt
  diff -a lines-folder.txt lines-renamed.txt >lines.diff ||
    fail "$image: other lines: $(cat -v lines.diff)"
  diff -r out-folder out-image >files.diff || fail "$image: other files: $(cat files.diff)"
done

# Names that ISO 9660 level 1 maps (a "-", more than 8 characters before the dot), and the
# archive index that names them: only Rock Ridge (without Joliet) or Joliet names keep them.
cp -r cd long
mv long/MEDIA/INTRO.GJD long/MEDIA/INTRO-1.GJD
mv long/MEDIA/HALL.GJD long/MEDIA/HALLWAYS1.GJ
sed -i 's/^INTRO\.GJD /INTRO-1.GJD /; s/^HALL\.GJD /HALLWAYS1.GJ /' long/GROOVIE/GJD.GJD
xorriso -as mkisofs -quiet -R -o rr-xorriso.iso long 2>/dev/null
xorriso -outdev rr-native.iso -map long / >/dev/null 2>&1
genisoimage -quiet -R -o rr-genisoimage.iso long
genisoimage -quiet -r -iso-level 2 -o rr-level2.iso long
genisoimage -quiet -R -J -o rr-joliet.iso long
# xorriso writes Rock Ridge entries unless told not to: its Joliet image has both.
xorriso -as mkisofs -quiet -J -o joliet-xorriso.iso long 2>/dev/null
genisoimage -quiet -J -o joliet-genisoimage.iso long
run "$make_disc_image" raw "$(program_path "$work/rr-genisoimage.iso")" \
  "$(program_path "$work/rr-mode2.bin")" mode2 "$(program_path "$work/rr-mode2.cue")"
check_listing rr-xorriso.iso rr-xorriso.iso -R
check_listing rr-native.iso rr-native.iso -R
check_listing rr-joliet.iso rr-joliet.iso -R
check_listing joliet-xorriso.iso joliet-xorriso.iso -R
check_listing joliet-genisoimage.iso joliet-genisoimage.iso -J
extract long long
tail -n 1 lines-long.txt | grep -qx '14 files extracted' || fail "long names: $(tail -n 1 lines-long.txt)"
for image in rr-xorriso.iso rr-native.iso rr-genisoimage.iso rr-level2.iso rr-joliet.iso \
  joliet-xorriso.iso joliet-genisoimage.iso rr-mode2.cue; do
  extract "$image" image
  FROM=$(program_path "$work/$image") TO=$(program_path "$work/long") \
    perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' lines-image.txt >lines-renamed.txt
  diff -a lines-long.txt lines-renamed.txt >lines.diff ||
    fail "$image: other lines: $(cat -v lines.diff)"
  diff -r out-long out-image >files.diff || fail "$image: other files: $(cat files.diff)"
done
echo "every image gives the folder's lines and files"
