#!/usr/bin/env bash
# The benchmark runner behind tools/bench.sh: Korvane against GNU cp and a plain copy loop on a
# synthetic CD (also read from an .iso and a raw .bin image of it, against cp of the image), Morlap against cp on long movies, the sound decoder against memcpy, and the peak
# memory of every run, with a 1 GiB file and with headers claiming 2 GB; then both programs'
# libraries on 1, 2, 4 and 8 threads, beside cp -r and tar -xf of the same outputs, with a CD of
# many small files besides. Each pair runs side by side, alternating, after a warm-up;
# bench_report turns the runs into the table's rows, which stand in the tables near the end of
# this file (add a run, then a row naming its label).
#
#   bench/run.sh          the full run (about 7 GiB of inputs, about 10 minutes); writes the
#                         tables into docs/PERFORMANCE.md
#   bench/run.sh --quick  small inputs; checks that every run finished and wrote the right
#                         outputs, prints the table and leaves docs/ alone (CI runs this)
#
# Exits non-zero when a run fails, writes wrong outputs or when any run of either program passes
# 16 MiB of peak memory; speed never fails it. The inputs go to a fresh folder under
# ${TMPDIR:-/tmp} (a disk, not tmpfs, for the full run) and are removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=full
case "${1:-}" in
  "") ;;
  --quick) mode=quick ;;
  *) echo "usage: bench/run.sh [--quick]" >&2; exit 2 ;;
esac

readonly kMemoryLimitKib=$((16 * 1024))
readonly thread_counts=(1 2 4 8)
readonly kClaimBytes=2000000000
if [ "$mode" = full ]; then
  readonly repeats=7
  readonly cd_options=(--archives=40 --small-files=3000 --total-mib=2048 --largest-mib=320)
  readonly long_mib=320 big_mib=1024 decoder_options=(--benchmark_min_time=0.3)
  readonly many_files=30000
else
  readonly repeats=2
  readonly cd_options=(--archives=40 --small-files=400 --total-mib=48 --largest-mib=8)
  readonly long_mib=16 big_mib=64 decoder_options=(--benchmark_min_time=0.02)
  readonly many_files=3000
fi

# --- Build ------------------------------------------------------------------------------------

"$top/tools/setup.sh" bench
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON \
  -DKORVANE_TESTS=OFF -DKORVANE_WERROR=ON >/dev/null
if ! cmake --build "$build" --target bench >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  echo "bench: the build failed" >&2
  exit 1
fi
tools="$build/bench"
korvane="$build/extractor/Korvane"
make_disc_image="$build/sample_cd/make_disc_image"
morlap="$build/expander/Morlap"
morlap_mkv="$build/muxer/morlap-mkv"

data=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
runs="$data/runs"  # one line per run: label repeat seconds peak-KiB
: >"$runs"
peak_misses="$data/peak-misses"  # the labels of the programs' runs that passed the memory limit
: >"$peak_misses"
log="$data/run.log"

# Writes the dirty pages back, so that no write-back of earlier steps runs behind a measured run.
# Only the full run's timings need it; the quick run checks outputs, never speed.
Settle() { [ "$mode" = quick ] || sync; }

Fail() {
  echo "bench: $*" >&2
  exit 1
}

# --- Inputs -----------------------------------------------------------------------------------

MakeInputs() {
  "$tools/bench_make_cd" "$data/cd" "${cd_options[@]}"
  # The same CD with every file on a page boundary of its archive: what the layout costs.
  "$tools/bench_make_cd" "$data/cd-paged" "${cd_options[@]}" --alignment=4096
  "$tools/bench_make_cd" "$data/cd-big" --archives=1 --small-files=3 --total-mib=0 \
    --exact-mib="$big_mib"
  "$tools/bench_make_cd" "$data/cd-claim" --archives=2 --small-files=20 --total-mib=0 \
    --claim-bytes="$kClaimBytes"
  MakeMovie long-image LONGIMG.ROQ image-heavy --mib="$long_mib"
  MakeMovie long-sound LONGSND.RNR sound-heavy --mib="$long_mib"
  MakeMovie big BIG.ROL big --mib="$big_mib"
  MakeMovie claims CLAIMIMG.ROQ claim-image --claim-bytes="$kClaimBytes"
  MakeMovie claims CLAIMSND.ROQ claim-sound --claim-bytes="$kClaimBytes"
  MakeMovie claims CLAIMSKP.ROQ claim-skip --claim-bytes="$kClaimBytes"
  # The CD as disc images: an .iso written by xorriso and a raw Mode 1 .bin made of it.
  xorriso -as mkisofs -quiet -o "$data/cd.iso" "$data/cd" 2>/dev/null
  "$make_disc_image" raw "$data/cd.iso" "$data/cd.bin" mode1
  # Many small files and little else: creating the files sets the floor here.
  "$tools/bench_make_cd" "$data/cd-many" --archives=40 --small-files="$many_files" --small-kib=64 \
    --total-mib=0
  # Clean pages: no write-back of the inputs runs behind the measurements.
  Settle
}

# Each movie folder holds its movies only; their manifests are joined in $data/<folder>.manifest.
MakeMovie() {
  local folder=$1 name=$2
  shift 2
  mkdir -p "$data/$folder"
  "$tools/bench_make_movie" "$data/$folder" "$name" "$@"
  cat "$data/$folder/${name%.*}.manifest" >>"$data/$folder.manifest"
  rm "$data/$folder/${name%.*}.manifest"
}

# --- Runs -------------------------------------------------------------------------------------

# Measure <label> <repeat> <dir> <program> [arguments...]: one timed run, standard output to $log.
Measure() {
  local label=$1 repeat=$2 dir=$3
  shift 3
  local seconds kib status
  read -r seconds kib status < <("$tools/bench_run" "$dir" "$log" "$@")
  [ "$status" = 0 ] || { tail -5 "$log" >&2; Fail "$label: $1 ended with status $status"; }
  echo "$label $repeat $seconds $kib" >>"$runs"
}

# MeasureProgram: Measure a run of Korvane or Morlap (or of their libraries), whose peak must stay
# within the limit in every run, not only in those the table shows.
MeasureProgram() {
  Measure "$@"
  tail -n 1 "$runs" | awk -v limit="$kMemoryLimitKib" '$4 > limit { print $1 }' >>"$peak_misses"
}

FreshFolder() {
  rm -rf "$1"
  mkdir -p "$1"
  Settle
}

# Korvane's outputs: every file of the manifest, nothing else, and the closing count right.
CheckExtraction() {
  local cd=$1 out=$2 expected
  "$tools/bench_check" "$cd/manifest.txt" "$out" --others=0 >/dev/null ||
    Fail "Korvane wrote wrong files from $cd"
  expected=$(grep -cv ' CLAIM\.ROQ$' "$cd/manifest.txt")
  [ "$(tail -n 1 "$log")" = "$expected files extracted" ] ||
    Fail "Korvane's last line on $cd is '$(tail -n 1 "$log")', not '$expected files extracted'"
}

# The archives' bytes arrived whole.
CheckCopies() {
  local cd=$1 out=$2 archive
  for archive in "$cd"/MEDIA/*; do
    [ "$(stat -c %s "$archive")" = "$(stat -c %s "$out/${archive##*/}")" ] ||
      Fail "the copy of $archive is incomplete"
  done
}

RunKorvane() {
  local label=$1 repeat=$2 cd=$3 out="$data/out"
  FreshFolder "$out"
  MeasureProgram "$label" "$repeat" "$out" "$korvane" "$cd"
  CheckExtraction "$cd" "$out"
}

# Korvane on a disc image of <cd>: the outputs of <cd> itself.
RunKorvaneImage() {
  local label=$1 repeat=$2 image=$3 cd=$4 out="$data/out"
  FreshFolder "$out"
  MeasureProgram "$label" "$repeat" "$out" "$korvane" "$image"
  CheckExtraction "$cd" "$out"
}

RunImageCp() {
  local label=$1 repeat=$2 image=$3 out="$data/out"
  FreshFolder "$out"
  Measure "$label" "$repeat" "$out" cp "$image" "$out/"
  cmp -s "$image" "$out/${image##*/}" || Fail "cp did not copy $image"
}

RunCp() {
  local label=$1 repeat=$2 cd=$3 out="$data/out"
  FreshFolder "$out"
  Measure "$label" "$repeat" "$out" cp "$cd/MEDIA/"* "$out/"
  CheckCopies "$cd" "$out"
}

# Korvane run again into a folder that holds its outputs already (kept from an extraction): the
# second run after an interruption, every output name taken.
RunKorvaneAgain() {
  local repeat=$1 again="$data/again"
  [ -d "$again" ] || { cp -r "$data/extracted" "$again"; Settle; }
  MeasureProgram korvane-again "$repeat" "$again" "$korvane" "$data/cd"
  CheckExtraction "$data/cd" "$again"
}

# cp of the very files Korvane writes (kept from an extraction): the same count and sizes.
RunCpFiles() {
  local repeat=$1 out="$data/out"
  FreshFolder "$out"
  Measure korvane-cp-files "$repeat" "$out" cp -r "$data/extracted/." "$out/"
  "$tools/bench_check" "$data/cd/manifest.txt" "$out" --others=0 >/dev/null ||
    Fail "cp of the extracted files is incomplete"
}

RunCopyLoop() {
  local repeat=$1 out="$data/out"
  FreshFolder "$out"
  Measure korvane-loop "$repeat" "$out" "$tools/bench_copy_loop" "$out" "$data/cd/MEDIA/"*
  CheckCopies "$data/cd" "$out"
}

# Repeat 0 is the warm-up; the order alternates so that no program always runs first.
BenchKorvane() {
  local repeat
  RunKorvane korvane-reference 0 "$data/cd"
  mv "$data/out" "$data/extracted"
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    if ((repeat % 2 == 0)); then
      RunKorvane korvane "$repeat" "$data/cd"
      RunKorvaneAgain "$repeat"
      RunCp korvane-cp "$repeat" "$data/cd"
      RunCopyLoop "$repeat"
      RunCpFiles "$repeat"
      RunKorvane korvane-paged "$repeat" "$data/cd-paged"
      RunCp korvane-paged-cp "$repeat" "$data/cd-paged"
    else
      RunCp korvane-paged-cp "$repeat" "$data/cd-paged"
      RunKorvane korvane-paged "$repeat" "$data/cd-paged"
      RunCpFiles "$repeat"
      RunCopyLoop "$repeat"
      RunCp korvane-cp "$repeat" "$data/cd"
      RunKorvaneAgain "$repeat"
      RunKorvane korvane "$repeat" "$data/cd"
    fi
  done
  # Each part removes the inputs no later part reads. With the page cache full, the run that
  # allocates the most pages pays for reclaiming them: Morlap's 700 MiB of outputs measured twice
  # as slow right after cp -r of the same outputs as right after its own outputs were removed.
  rm -rf "$data/out" "$data/extracted" "$data/again" "$data/cd-paged"
}

# The CD as an .iso and as a Mode 1 .bin, each beside cp of the image file.
BenchImages() {
  local repeat
  RunKorvaneImage korvane-iso-reference 0 "$data/cd.iso" "$data/cd"
  RunKorvaneImage korvane-bin-reference 0 "$data/cd.bin" "$data/cd"
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    if ((repeat % 2 == 0)); then
      RunKorvaneImage korvane-iso "$repeat" "$data/cd.iso" "$data/cd"
      RunImageCp korvane-iso-cp "$repeat" "$data/cd.iso"
      RunKorvaneImage korvane-bin "$repeat" "$data/cd.bin" "$data/cd"
      RunImageCp korvane-bin-cp "$repeat" "$data/cd.bin"
    else
      RunImageCp korvane-bin-cp "$repeat" "$data/cd.bin"
      RunKorvaneImage korvane-bin "$repeat" "$data/cd.bin" "$data/cd"
      RunImageCp korvane-iso-cp "$repeat" "$data/cd.iso"
      RunKorvaneImage korvane-iso "$repeat" "$data/cd.iso" "$data/cd"
    fi
  done
  iso_size=$(Size "$data/cd.iso") bin_size=$(Size "$data/cd.bin")
  rm -rf "$data/out" "$data/cd.iso" "$data/cd.bin"
}

# Removes what the runs wrote beside the movies of a folder.
ClearOutputs() {
  find "$1" -mindepth 1 \( -name '*.jpg' -o -name '*.wav' -o -name 'COPY.BIN' \) -delete
  Settle
}

RunMorlap() {
  local label=$1 repeat=$2 folder=$3 pattern=$4
  ClearOutputs "$data/$folder"
  MeasureProgram "$label" "$repeat" "$data/$folder" "$morlap" "$data/$folder/$pattern"
  CheckExpansion "$folder" "$pattern"
}

# Morlap's outputs beside the movies of <folder>: every file of their manifest, and a line for each.
CheckExpansion() {
  local folder=$1 pattern=$2 movies
  movies=$(find "$data/$folder" -maxdepth 1 -type f ! -name '*.jpg' ! -name '*.wav' | wc -l)
  "$tools/bench_check" "$data/$folder.manifest" "$data/$folder" --others="$movies" >/dev/null ||
    Fail "Morlap wrote wrong files from $data/$folder/$pattern"
  [ "$(grep -c '^Expanding ' "$log")" = "$movies" ] || Fail "Morlap skipped a movie in $folder"
}

# Morlap run again over the outputs of the run before it: every output name taken.
RunMorlapAgain() {
  local label=$1 repeat=$2 folder=$3 pattern=$4
  Settle
  MeasureProgram "$label" "$repeat" "$data/$folder" "$morlap" "$data/$folder/$pattern"
  CheckExpansion "$folder" "$pattern"
}

RunMovieCp() {
  local label=$1 repeat=$2 folder=$3 movie=$4
  ClearOutputs "$data/$folder"
  Measure "$label" "$repeat" "$data/$folder" cp "$data/$folder/$movie" "$data/$folder/COPY.BIN"
  cmp -s "$data/$folder/$movie" "$data/$folder/COPY.BIN" || Fail "cp did not copy $movie"
}

# cp of the very frames and sound file Morlap writes (kept from a run), into a fresh folder.
RunOutputsCp() {
  local label=$1 repeat=$2 folder=$3 out="$data/out"
  FreshFolder "$out"
  Measure "$label" "$repeat" "$out" cp -r "$data/$folder-outputs/." "$out/"
  "$tools/bench_check" "$data/$folder.manifest" "$out" --others=0 >/dev/null ||
    Fail "cp of the outputs of $folder is incomplete"
}

BenchMorlap() {
  local label=$1 folder=$2 movie=$3 repeat
  RunMorlap "$label-reference" 0 "$folder" "$movie"
  mkdir -p "$data/$folder-outputs"
  find "$data/$folder" -maxdepth 1 \( -name '*.jpg' -o -name '*.wav' \) -exec mv -t "$data/$folder-outputs" {} +
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    if ((repeat % 2 == 0)); then
      RunMorlap "$label" "$repeat" "$folder" "$movie"
      RunMorlapAgain "$label-again" "$repeat" "$folder" "$movie"
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
      RunOutputsCp "$label-cp-outputs" "$repeat" "$folder"
    else
      RunOutputsCp "$label-cp-outputs" "$repeat" "$folder"
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
      RunMorlap "$label" "$repeat" "$folder" "$movie"
      RunMorlapAgain "$label-again" "$repeat" "$folder" "$movie"
    fi
  done
  ClearOutputs "$data/$folder"
  rm -rf "$data/out" "$data/$folder-outputs"
}

# The large and the lying inputs, once each (after a warm-up): their peak memory is the point.
BenchMemory() {
  local repeat
  for repeat in 0 1; do
    RunKorvane korvane-big "$repeat" "$data/cd-big"
    RunKorvane korvane-claim "$repeat" "$data/cd-claim"
    rm -rf "$data/out"
    RunMorlap morlap-big "$repeat" big BIG.ROL
    RunMorlap morlap-claims "$repeat" claims 'CLAIM*.ROQ'
  done
  rm -rf "$data/cd-big" "$data/cd-claim" "$data/big" "$data/claims"
}

BenchDecoder() {
  "$tools/bench_decoder" "${decoder_options[@]}" --benchmark_repetitions="$((repeats + 2))" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$data/decoder"
  [ "$(grep -c '_median"' "$data/decoder")" = 4 ] || Fail "the decoder benchmark did not report"
}

# --- Loop device ------------------------------------------------------------------------------
# Korvane on a read-only loop device of the .iso, side by side with Korvane on the .iso itself:
# a loop device, a disk or a USB stick holding an image is read as the image file is, so the
# target is the file's time. Making a loop device needs root and the loop driver; without them
# the row says why it was not measured. The device is detached after the row, and by the exit
# trap when a run fails on the way.

loop_device=""
loop_missing="" # why the row was not measured

DetachLoopDevice() {
  [ -z "$loop_device" ] || losetup --detach "$loop_device" 2>/dev/null || true
  loop_device=""
}

BenchLoopDevice() {
  local repeat
  if [ "$(id -u)" != 0 ]; then
    loop_missing="the run had no root, which a loop device needs"
  elif ! command -v losetup >/dev/null; then
    loop_missing="losetup is not installed"
  else
    trap 'DetachLoopDevice; rm -rf "$data"' EXIT
    loop_device=$(losetup --find --show --read-only "$data/cd.iso") ||
      loop_missing="losetup made no loop device here"
  fi
  if [ -n "$loop_missing" ]; then
    echo "bench: Korvane on a loop device is not measured: $loop_missing"
    return
  fi
  RunKorvaneImage korvane-on-loop-device-reference 0 "$loop_device" "$data/cd"
  RunKorvaneImage korvane-beside-loop-device-reference 0 "$data/cd.iso" "$data/cd"
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    if ((repeat % 2 == 0)); then
      RunKorvaneImage korvane-on-loop-device "$repeat" "$loop_device" "$data/cd"
      RunKorvaneImage korvane-beside-loop-device "$repeat" "$data/cd.iso" "$data/cd"
    else
      RunKorvaneImage korvane-beside-loop-device "$repeat" "$data/cd.iso" "$data/cd"
      RunKorvaneImage korvane-on-loop-device "$repeat" "$loop_device" "$data/cd"
    fi
  done
  DetachLoopDevice
  trap 'rm -rf "$data"' EXIT
  loop_iso_size=$(Size "$data/cd.iso")
  rm -rf "$data/out"
}

# The row's table, or the line that says it was not measured.
LoopDeviceRows() {
  local t=$'\t'
  echo "text"
  if [ -n "$loop_missing" ]; then
    echo "text${t}Korvane on a loop device of the .iso: not measured ($loop_missing)."
    return
  fi
  cat <<EOF
text${t}| Run | Median | Baseline | Ratio | Target | |
text${t}|---|---|---|---|---|---|
pair${t}Korvane, the .iso ($loop_iso_size) on a read-only loop device${t}korvane-on-loop-device${t}korvane-beside-loop-device${t}Korvane on the .iso file${t}<=${t}1.2
EOF
}

# --- Threads ----------------------------------------------------------------------------------
# A row per thread count for both programs, through bench_threads (the libraries with a chosen
# thread count; the programs take no such option), beside the program itself, cp of its input and
# the two anchors for writing the same files: cp -r of the outputs and tar -xf of an uncompressed
# tar of them. Korvane runs on the whole CD and on the CD of many small files.

# The thread counts, in the order of <repeat>: rising in even repeats, falling in odd ones.
ThreadOrder() {
  if (($1 % 2 == 0)); then
    printf '%s\n' "${thread_counts[@]}"
  else
    printf '%s\n' "${thread_counts[@]}" | tac
  fi
}

# Keeps one extraction of <cd> in <kept>/ and a tar of it beside, for the anchors.
KeepOutputs() {
  local cd=$1 kept=$2
  RunKorvane "${kept##*/}-reference" 0 "$cd"
  rm -rf "$kept"
  mv "$data/out" "$kept"
  tar -cf "$kept.tar" -C "$kept" .
  Settle
}

RunAnchors() {
  local label=$1 repeat=$2 cd=$3 kept=$4 out="$data/out"
  FreshFolder "$out"
  Measure "$label-cp-r" "$repeat" "$out" cp -r "$kept/." "$out/"
  "$tools/bench_check" "$cd/manifest.txt" "$out" --others=0 >/dev/null || Fail "cp -r of $kept"
  FreshFolder "$out"
  Measure "$label-tar" "$repeat" "$out" tar -xf "$kept.tar"
  "$tools/bench_check" "$cd/manifest.txt" "$out" --others=0 >/dev/null || Fail "tar -xf of $kept"
}

# One repeat of Korvane's rows on <cd>: cp of the archives, each thread count, the program itself
# and the anchors.
KorvaneThreadRepeat() {
  local label=$1 repeat=$2 cd=$3 kept=$4 threads out="$data/out"
  RunCp "$label-cp" "$repeat" "$cd"
  for threads in $(ThreadOrder "$repeat"); do
    FreshFolder "$out"
    MeasureProgram "$label-t$threads" "$repeat" "$out" "$tools/bench_threads" korvane "$threads" \
      buffered "$cd"
    CheckExtraction "$cd" "$out"
  done
  RunKorvane "$label-program" "$repeat" "$cd"
  RunAnchors "$label" "$repeat" "$cd" "$kept"
}

# One repeat of Morlap's rows on <movie> of <folder>: cp of the movie, then each thread count.
MorlapThreadRepeat() {
  local label=$1 repeat=$2 folder=$3 movie=$4 threads
  RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
  for threads in $(ThreadOrder "$repeat"); do
    ClearOutputs "$data/$folder"
    MeasureProgram "$label-t$threads" "$repeat" "$data/$folder" "$tools/bench_threads" morlap \
      "$threads" "$data/$folder/$movie"
    CheckExpansion "$folder" "$movie"
  done
  ClearOutputs "$data/$folder"
}

BenchThreads() {
  local repeat
  # Only the CDs and movies these rows read are left: the kept outputs and tars add as much again
  # as the CD, and cp of the archives would read part of them from disk.
  KeepOutputs "$data/cd" "$data/kept-cd"
  KeepOutputs "$data/cd-many" "$data/kept-many"
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    KorvaneThreadRepeat threads-cd "$repeat" "$data/cd" "$data/kept-cd"
    KorvaneThreadRepeat threads-many "$repeat" "$data/cd-many" "$data/kept-many"
    MorlapThreadRepeat threads-image "$repeat" long-image LONGIMG.ROQ
    MorlapThreadRepeat threads-sound "$repeat" long-sound LONGSND.RNR
  done
  rm -rf "$data/out" "$data"/kept-*
}

# --- morlap-mkv -------------------------------------------------------------------------------
# morlap-mkv on the image-heavy and the sound-heavy movie, beside cp of the movie. The first file
# of each is checked by mkvinfo and against Morlap's outputs (the frames mkvextract takes out are
# its JPEG files joined in order, the audio the samples of its WAV file); every measured run must
# write that file again byte for byte. The files go to a folder of their own on the same disk.

SizeBytes() { stat -c %s "$1"; }

# The file <mkv> of <folder>'s <movie> against Morlap's outputs beside the movie.
CheckMkv() {
  local folder=$1 movie=$2 mkv=$3 x="$data/mkv-check" wav="$data/$folder/${movie%.*}.wav" bytes
  rm -rf "$x"
  mkdir -p "$x"
  mkvinfo "$mkv" >"$x/info.txt" 2>&1 || Fail "mkvinfo refuses ${mkv##*/}"
  grep -qi 'error\|warning' "$x/info.txt" && Fail "mkvinfo on ${mkv##*/}: $(grep -i 'error\|warning' "$x/info.txt")"
  mkvextract "$mkv" tracks --raw 0:"$x/video" 1:"$x/sound.wav" >/dev/null ||
    Fail "mkvextract cannot take the tracks out of ${mkv##*/}"
  awk '/\.jpg$/ { print $3 }' "$data/$folder.manifest" | (cd "$data/$folder" && xargs cat) |
    cmp -s - "$x/video" || Fail "${mkv##*/}: the frames differ from Morlap's"
  bytes=$(($(SizeBytes "$wav") - 44))
  cmp -s <(tail -c "$bytes" "$x/sound.wav") <(tail -c "$bytes" "$wav") ||
    Fail "${mkv##*/}: the sound differs from Morlap's WAV file"
  (($(SizeBytes "$x/sound.wav") - bytes <= 256)) || Fail "${mkv##*/}: the sound is too long"
  rm -rf "$x"
}

RunMkv() {
  local label=$1 repeat=$2 folder=$3 movie=$4 out="$data/mkv-out"
  FreshFolder "$out"
  MeasureProgram "$label" "$repeat" "$out" "$morlap_mkv" -o "$out" "$data/$folder/$movie"
  [ "$(wc -l <"$log")" = 1 ] || Fail "morlap-mkv printed no line for $movie"
  cmp -s "$out/${movie%.*}.mkv" "$data/$folder.mkv" ||
    Fail "morlap-mkv wrote another file of $movie in run $repeat"
}

BenchMkv() {
  local label=$1 folder=$2 movie=$3 out="$data/mkv-out" repeat
  RunMorlap "$label-morlap" 0 "$folder" "$movie"
  FreshFolder "$out"
  MeasureProgram "$label-reference" 0 "$out" "$morlap_mkv" -o "$out" "$data/$folder/$movie"
  mv "$out/${movie%.*}.mkv" "$data/$folder.mkv"
  CheckMkv "$folder" "$movie" "$data/$folder.mkv"
  ClearOutputs "$data/$folder"
  for ((repeat = 0; repeat <= repeats; repeat++)); do
    if ((repeat % 2 == 0)); then
      RunMkv "$label" "$repeat" "$folder" "$movie"
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
    else
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
      RunMkv "$label" "$repeat" "$folder" "$movie"
    fi
  done
  ClearOutputs "$data/$folder"
  rm -rf "$out" "$data/$folder.mkv"
}

MkvRows() {
  local t=$'\t'
  cat <<EOF
text
text${t}| Run | Median | Baseline | Ratio | Target | |
text${t}|---|---|---|---|---|---|
pair${t}morlap-mkv, image-heavy movie ($(Size "$data/long-image/LONGIMG.ROQ"))${t}mkv-image${t}mkv-image-cp${t}cp of the movie${t}<=${t}1.0
pair${t}morlap-mkv, sound-heavy movie ($(Size "$data/long-sound/LONGSND.RNR"))${t}mkv-sound${t}mkv-sound-cp${t}cp of the movie${t}<=${t}2.0
text
text${t}| Peak memory of | Peak | Target | |
text${t}|---|---|---|---|
memory${t}morlap-mkv, image-heavy movie${t}mkv-image
memory${t}morlap-mkv, sound-heavy movie${t}mkv-sound
EOF
}

# --- Table ------------------------------------------------------------------------------------

Size() { du -sh --apparent-size "$1" | cut -f1; }

# The table's rows: what each compares or shows, by the labels of the runs above (fields
# separated by tabs; bench_report describes them). The programs as they run, then per thread count.
Rows() {
  ProgramRows
  MkvRows
  LoopDeviceRows
  ThreadTableRows
}

ProgramRows() {
  local cd_files frames wav_mib t=$'\t'
  cd_files=$(wc -l <"$data/cd/manifest.txt")
  frames=$(grep -c '\.jpg$' "$data/long-image.manifest")
  wav_mib=$(awk '/\.wav$/ { printf "%.0f MiB", $1 / 1048576 }' "$data/long-sound.manifest")
  cat <<EOF
text${t}| Run | Median | Baseline | Ratio | Target | |
text${t}|---|---|---|---|---|---|
pair${t}Korvane, whole CD ($(Size "$data/cd/MEDIA"), $cd_files files, 40 archives)${t}korvane${t}korvane-cp${t}cp of the archives${t}<=${t}0.5
pair${t}Korvane, whole CD${t}korvane${t}korvane-loop${t}read/write loop of the archives
pair${t}Korvane, whole CD${t}korvane${t}korvane-cp-files${t}cp of the $cd_files extracted files
pair${t}Korvane, whole CD, again into the same folder${t}korvane-again${t}korvane${t}the fresh run${t}<=${t}2
pair${t}Korvane, the same CD with every file on a 4 KiB boundary${t}korvane-paged${t}korvane-paged-cp${t}cp of its archives${t}<=${t}1.05
pair${t}cp of the archives${t}korvane-cp${t}korvane-loop${t}read/write loop of the archives
pair${t}Korvane, the CD as an .iso ($iso_size)${t}korvane-iso${t}korvane-iso-cp${t}cp of the .iso${t}<=${t}0.5
pair${t}Korvane, the CD as a Mode 1 .bin ($bin_size)${t}korvane-bin${t}korvane-bin-cp${t}cp of the .bin${t}<=${t}0.6
pair${t}Morlap, image-heavy movie ($(Size "$data/long-image/LONGIMG.ROQ"), $frames frames)${t}long-image${t}long-image-cp${t}cp of the movie${t}<=${t}1.0
pair${t}Morlap, image-heavy movie${t}long-image${t}long-image-cp-outputs${t}cp of its frames and WAV
pair${t}Morlap, image-heavy movie, again over its outputs${t}long-image-again${t}long-image${t}the fresh run${t}<=${t}2
pair${t}Morlap, sound-heavy movie ($(Size "$data/long-sound/LONGSND.RNR"), WAV $wav_mib)${t}long-sound${t}long-sound-cp${t}cp of the movie${t}<=${t}2.0
pair${t}Morlap, sound-heavy movie${t}long-sound${t}long-sound-cp-outputs${t}cp of its frames and WAV
pair${t}Morlap, sound-heavy movie, again over its outputs${t}long-sound-again${t}long-sound${t}the fresh run${t}<=${t}2
decoder${t}Decoder, mono piece (output bytes)${t}DecodeMono${t}CopyMonoOutput
decoder${t}Decoder, stereo piece (output bytes)${t}DecodeStereo${t}CopyStereoOutput
text
text${t}| Peak memory of | Peak | Target | |
text${t}|---|---|---|---|
memory${t}Korvane, whole CD${t}korvane
memory${t}Korvane, one $big_mib MiB file${t}korvane-big
memory${t}Korvane, a record claiming $kClaimBytes bytes${t}korvane-claim
memory${t}Korvane, the CD as an .iso${t}korvane-iso
memory${t}Korvane, the CD as a Mode 1 .bin${t}korvane-bin
memory${t}Morlap, image-heavy movie${t}long-image
memory${t}Morlap, sound-heavy movie${t}long-sound
memory${t}Morlap, $big_mib MiB movie of three blocks${t}morlap-big
memory${t}Morlap, headers claiming $kClaimBytes bytes${t}morlap-claims
memory${t}cp of the archives (for scale)${t}korvane-cp
memory${t}read/write loop (for scale)${t}korvane-loop
EOF
}

# ThreadRows <what> <label> <baseline label> <baseline name> [<bound of the program's ratio>]: a
# pair row per thread count, and one of the program itself when it has a target here.
ThreadRows() {
  local what=$1 label=$2 base=$3 base_name=$4 bound=${5:-} threads t=$'\t'
  for threads in "${thread_counts[@]}"; do
    echo "pair${t}$what, $threads thread(s)${t}$label-t$threads${t}$base${t}$base_name"
  done
  [ -z "$bound" ] ||
    echo "pair${t}$what, the program${t}$label-program${t}$base${t}$base_name${t}<=${t}$bound"
}

ThreadTableRows() {
  local cd="Korvane, whole CD" many="Korvane, $many_files small files" t=$'\t'
  cat <<EOF
text
text${t}| Run | Median | Baseline | Ratio | Target | |
text${t}|---|---|---|---|---|---|
$(ThreadRows "$cd" threads-cd threads-cd-cp "cp of the archives" 0.5)
pair${t}$cd, the program${t}threads-cd-program${t}threads-cd-cp-r${t}cp -r of the extracted files
pair${t}$cd, the program${t}threads-cd-program${t}threads-cd-tar${t}tar -xf of the extracted files
$(ThreadRows "$many ($(Size "$data/cd-many/MEDIA"))" threads-many threads-many-cp-r \
    "cp -r of the extracted files" 0.4)
pair${t}$many, the program${t}threads-many-program${t}threads-many-tar${t}tar -xf of the extracted files
pair${t}$many, the program${t}threads-many-program${t}threads-many-cp${t}cp of the archives
$(ThreadRows "Morlap, image-heavy movie" threads-image threads-image-cp "cp of the movie")
$(ThreadRows "Morlap, sound-heavy movie" threads-sound threads-sound-cp "cp of the movie")
text
text${t}| Peak memory of | Peak | Target | |
text${t}|---|---|---|---|
memory${t}$cd, 8 threads${t}threads-cd-t8
memory${t}$many, 8 threads${t}threads-many-t8
memory${t}Morlap, image-heavy movie, 4 threads${t}threads-image-t4
memory${t}Morlap, sound-heavy movie, 4 threads${t}threads-sound-t4
EOF
}

# The table: a line on the machine and the runs, then the rows. The labels whose peak passed the
# limit land in $data/memory-misses.
PrintTable() {
  echo "Measured $(date -u +%Y-%m-%d) by \`tools/bench.sh$([ "$mode" = quick ] && echo ' --quick')\`:" \
    "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM," \
    "Linux $(uname -r), inputs and outputs on $(stat -f -c %T "$data"), page cache warm;" \
    "median of $repeats runs after a warm-up, each pair alternating in one run."
  echo
  Rows >"$data/rows"
  local status=0
  "$tools/bench_report" "$runs" "$data/decoder" "$data/rows" "$kMemoryLimitKib" \
    2>"$data/memory-misses" || status=$?
  [ "$status" = 0 ] || [ "$status" = 3 ] || { cat "$data/memory-misses" >&2; Fail "no report"; }
}

# Replaces the part of docs/PERFORMANCE.md between the two result markers.
WriteDocument() {
  local document="$top/docs/PERFORMANCE.md" table=$1
  grep -q '^<!-- results begin -->$' "$document" 2>/dev/null ||
    printf '# Performance\n\n<!-- results begin -->\n<!-- results end -->\n' >"$document"
  awk -v table="$table" '
    /^<!-- results end -->$/ { while ((getline line < table) > 0) print line; skip = 0 }
    !skip { print }
    /^<!-- results begin -->$/ { skip = 1 }' "$document" >"$data/document"
  cp "$data/document" "$document"
  echo "Written into docs/PERFORMANCE.md"
}

MakeInputs
BenchLoopDevice
BenchImages
BenchKorvane
BenchMemory
BenchMorlap long-image long-image LONGIMG.ROQ
BenchMorlap long-sound long-sound LONGSND.RNR
BenchMkv mkv-image long-image LONGIMG.ROQ
BenchMkv mkv-sound long-sound LONGSND.RNR
BenchDecoder
BenchThreads
PrintTable | tee "$data/table"
[ "$mode" = full ] && WriteDocument "$data/table"
misses=$(sort -u "$data/memory-misses" "$peak_misses" | tr '\n' ' ')
[ -z "$misses" ] || Fail "peak memory above 16 MiB in: $misses"
echo "bench: every run finished and wrote the right outputs"
