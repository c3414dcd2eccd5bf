#!/usr/bin/env bash
# The main job on the sample CD: builds the three tools and the sample CD's generators (nothing
# else), writes the sample CD, extracts its files into a fresh folder, extracts them again from
# an ISO image of the CD into a second fresh folder (the two must hold the same files), expands
# every movie of the first into frames and sound, and writes each as a Matroska video file. Each
# step is announced before it starts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
step() { echo "==> $*"; }
# The build's output is shown only when it fails.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
step "Building Korvane, Morlap, morlap-mkv, the sample CD generator and the image writer into" \
  "build/" \
  "(only what the demo runs; the first build takes a minute or two)"
if ! { "$top/tools/setup.sh" &&
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON &&
  cmake --build "$top/build" --target korvane morlap morlap_mkv make_sample_cd \
    make_disc_image; } \
  >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "demo.sh: the build failed (its output is above)" >&2
  exit 1
fi
cd_root="$top/build/sample-cd"
out="$top/sample-out"
rm -rf "$cd_root" "$out"
step "Writing the sample CD to $cd_root"
"$top/build/sample_cd/make_sample_cd" "$cd_root" >/dev/null
mkdir -p "$out"
cd "$out"
step "Extracting every file of the sample CD into $out (Korvane)"
"$top/build/extractor/Korvane" "$cd_root"
echo
# The same CD as a disc image, read without mounting it.
image="$top/build/sample-cd.iso"
image_out="$top/sample-out-image"
rm -rf "$image_out"
mkdir -p "$image_out"
step "Writing an ISO image of the sample CD to $image"
"$top/build/sample_cd/make_disc_image" iso "$cd_root" "$image"
step "Extracting every file of the image into $image_out (Korvane reads the image itself)"
(cd "$image_out" && "$top/build/extractor/Korvane" "$image")
diff -r "$out" "$image_out" >/dev/null ||
  { echo "demo.sh: the image gave other files than the folder" >&2; exit 1; }
echo
# Quoted, so that Morlap matches the patterns itself.
echo "The sample movies hold blocks of kinds that neither tool needs, put there on purpose: the"
echo "\"Warning: Unsupported block type ...\" lines below are expected, and every frame and sound"
echo "block is still written."
for pattern in '*.ROQ' '*.RNR' '*.ROL'; do
  step "Expanding the movies $pattern into frames and sound (Morlap)"
  "$top/build/expander/Morlap" "$pattern"
done
echo
step "Writing each movie as one video file, NAME.mkv, beside it (morlap-mkv)"
"$top/build/muxer/morlap-mkv" '*.ROQ' '*.RNR' '*.ROL'
echo
echo "The sample CD is in $cd_root."
echo "Its files were extracted into $out;"
echo "the movies' frames (NAME#0000.jpg ...) and sound (NAME.wav, for a movie with sound) are"
echo "beside them there, and each movie as a video file (NAME.mkv) that any player plays."
echo "An ISO image of the CD, $image, gave the same files in $image_out."
