#!/usr/bin/env bash
# The benchmark runner behind tools/bench.sh: Korvane against GNU cp and a plain copy loop on a
# synthetic CD, Morlap against cp on long movies, the sound decoder against memcpy, and the peak
# memory of every run, with a 1 GiB file and with headers claiming 2 GB. Each pair runs side by
# side, alternating, after a warm-up; bench_report turns the runs into the table's rows, which
# stand in the table at the end of this file (add a run, then a row naming its label).
#
#   bench/run.sh          the full run (about 2 GiB of inputs, a few minutes); writes the table
#                         into docs/PERFORMANCE.md
#   bench/run.sh --quick  small inputs; checks that every run finished and wrote the right
#                         outputs, prints the table and leaves docs/ alone (CI runs this)
#
# Exits non-zero when a run fails, writes wrong outputs or passes 16 MiB of peak memory; speed
# never fails it. The inputs go to a fresh folder under ${TMPDIR:-/tmp} (a disk, not tmpfs, for
# the full run) and are removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=full
case "${1:-}" in
  "") ;;
  --quick) mode=quick ;;
  *) echo "usage: bench/run.sh [--quick]" >&2; exit 2 ;;
esac

readonly kMemoryLimitKib=$((16 * 1024))
readonly kClaimBytes=2000000000
if [ "$mode" = full ]; then
  readonly repeats=7
  readonly cd_options=(--archives=40 --small-files=3000 --total-mib=2048 --largest-mib=320)
  readonly long_mib=320 big_mib=1024 decoder_options=(--benchmark_min_time=0.3)
else
  readonly repeats=2
  readonly cd_options=(--archives=40 --small-files=400 --total-mib=48 --largest-mib=8)
  readonly long_mib=16 big_mib=64 decoder_options=(--benchmark_min_time=0.02)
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
morlap="$build/expander/Morlap"

data=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
runs="$data/runs"  # one line per run: label repeat seconds peak-KiB
: >"$runs"
log="$data/run.log"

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
  # Clean pages: no write-back of the inputs runs behind the measurements.
  sync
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

FreshFolder() {
  rm -rf "$1"
  mkdir -p "$1"
  sync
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
  Measure "$label" "$repeat" "$out" "$korvane" "$cd"
  CheckExtraction "$cd" "$out"
}

RunCp() {
  local label=$1 repeat=$2 cd=$3 out="$data/out"
  FreshFolder "$out"
  Measure "$label" "$repeat" "$out" cp "$cd/MEDIA/"* "$out/"
  CheckCopies "$cd" "$out"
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
      RunKorvane korvane "$repeat" "$data/cd"
    fi
  done
  rm -rf "$data/out" "$data/extracted"
}

# Removes what the runs wrote beside the movies of a folder.
ClearOutputs() {
  find "$1" -mindepth 1 \( -name '*.jpg' -o -name '*.wav' -o -name 'COPY.BIN' \) -delete
  sync
}

RunMorlap() {
  local label=$1 repeat=$2 folder=$3 pattern=$4
  ClearOutputs "$data/$folder"
  Measure "$label" "$repeat" "$data/$folder" "$morlap" "$data/$folder/$pattern"
  local movies
  movies=$(find "$data/$folder" -maxdepth 1 -type f ! -name '*.jpg' ! -name '*.wav' | wc -l)
  "$tools/bench_check" "$data/$folder.manifest" "$data/$folder" --others="$movies" >/dev/null ||
    Fail "Morlap wrote wrong files from $data/$folder/$pattern"
  [ "$(grep -c '^Expanding ' "$log")" = "$movies" ] || Fail "Morlap skipped a movie in $folder"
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
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
      RunOutputsCp "$label-cp-outputs" "$repeat" "$folder"
    else
      RunOutputsCp "$label-cp-outputs" "$repeat" "$folder"
      RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
      RunMorlap "$label" "$repeat" "$folder" "$movie"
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
  ClearOutputs "$data/big"
  ClearOutputs "$data/claims"
}

BenchDecoder() {
  "$tools/bench_decoder" "${decoder_options[@]}" --benchmark_repetitions="$((repeats + 2))" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$data/decoder"
  [ "$(grep -c '_median"' "$data/decoder")" = 4 ] || Fail "the decoder benchmark did not report"
}

# --- Table ------------------------------------------------------------------------------------

Size() { du -sh --apparent-size "$1" | cut -f1; }

# The table's rows: what each compares or shows, by the labels of the runs above (fields
# separated by tabs; bench_report describes them).
Rows() {
  local cd_files frames wav_mib t=$'\t'
  cd_files=$(wc -l <"$data/cd/manifest.txt")
  frames=$(grep -c '\.jpg$' "$data/long-image.manifest")
  wav_mib=$(awk '/\.wav$/ { printf "%.0f MiB", $1 / 1048576 }' "$data/long-sound.manifest")
  cat <<EOF
text${t}| Run | Median | Baseline | Ratio | Target | |
text${t}|---|---|---|---|---|---|
pair${t}Korvane, whole CD ($(Size "$data/cd/MEDIA"), $cd_files files, 40 archives)${t}korvane${t}korvane-cp${t}cp of the archives${t}<=${t}1.05
pair${t}Korvane, whole CD${t}korvane${t}korvane-loop${t}read/write loop of the archives
pair${t}Korvane, whole CD${t}korvane${t}korvane-cp-files${t}cp of the $cd_files extracted files
pair${t}Korvane, the same CD with every file on a 4 KiB boundary${t}korvane-paged${t}korvane-paged-cp${t}cp of its archives${t}<=${t}1.05
pair${t}cp of the archives${t}korvane-cp${t}korvane-loop${t}read/write loop of the archives
pair${t}Morlap, image-heavy movie ($(Size "$data/long-image/LONGIMG.ROQ"), $frames frames)${t}long-image${t}long-image-cp${t}cp of the movie${t}<=${t}1.5
pair${t}Morlap, image-heavy movie${t}long-image${t}long-image-cp-outputs${t}cp of its frames and WAV
pair${t}Morlap, sound-heavy movie ($(Size "$data/long-sound/LONGSND.RNR"), WAV $wav_mib)${t}long-sound${t}long-sound-cp${t}cp of the movie
pair${t}Morlap, sound-heavy movie${t}long-sound${t}long-sound-cp-outputs${t}cp of its frames and WAV
decoder${t}Decoder, mono piece (output bytes)${t}DecodeMono${t}CopyMonoOutput
decoder${t}Decoder, stereo piece (output bytes)${t}DecodeStereo${t}CopyStereoOutput
text
text${t}| Peak memory of | Peak | Target | |
text${t}|---|---|---|---|
memory${t}Korvane, whole CD${t}korvane
memory${t}Korvane, one $big_mib MiB file${t}korvane-big
memory${t}Korvane, a record claiming $kClaimBytes bytes${t}korvane-claim
memory${t}Morlap, image-heavy movie${t}long-image
memory${t}Morlap, sound-heavy movie${t}long-sound
memory${t}Morlap, $big_mib MiB movie of three blocks${t}morlap-big
memory${t}Morlap, headers claiming $kClaimBytes bytes${t}morlap-claims
memory${t}cp of the archives (for scale)${t}korvane-cp
memory${t}read/write loop (for scale)${t}korvane-loop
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
BenchKorvane
BenchMorlap long-image long-image LONGIMG.ROQ
BenchMorlap long-sound long-sound LONGSND.RNR
BenchMemory
BenchDecoder
PrintTable | tee "$data/table"
[ "$mode" = full ] && WriteDocument "$data/table"
if [ -s "$data/memory-misses" ]; then
  Fail "peak memory above 16 MiB in: $(tr '\n' ' ' <"$data/memory-misses")"
fi
echo "bench: every run finished and wrote the right outputs"
