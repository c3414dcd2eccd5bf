#!/usr/bin/env bash
# The benchmarks: Korvane against GNU cp and a plain copy loop on a synthetic CD, Morlap against
# cp on long movies, the sound decoder against memcpy, and the peak memory of every run, with a
# 1 GiB file and with headers claiming 2 GB. Each pair runs side by side, alternating, after a
# warm-up; medians are quoted. Prints a table and writes it into docs/PERFORMANCE.md.
#
#   tools/bench.sh          the full run (about 2 GiB of inputs, a few minutes)
#   tools/bench.sh --quick  small inputs; checks that every run finished and wrote the right
#                           outputs, prints the table and leaves docs/ alone (CI runs this)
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
  *) echo "usage: tools/bench.sh [--quick]" >&2; exit 2 ;;
esac

readonly kMemoryLimitKib=$((16 * 1024))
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

InstallBenchmarkLibrary() {
  dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed" &&
    return 0
  echo "Installing libbenchmark-dev"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends libbenchmark-dev >/dev/null
}

"$top/tools/setup.sh"
InstallBenchmarkLibrary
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

# Median seconds of a label's timed runs, and its largest peak over all its runs.
Median() {
  awk -v label="$1" '$1 == label && $2 > 0 { print $3 }' "$runs" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }'
}
PeakKib() {
  awk -v label="$1" '$1 == label && $4 > peak { peak = $4 } END { print peak + 0 }' "$runs"
}

BenchDecoder() {
  "$tools/bench_decoder" "${decoder_options[@]}" --benchmark_repetitions="$((repeats + 2))" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); print $1, $6 }' \
      >"$data/decoder"
  [ "$(wc -l <"$data/decoder")" = 4 ] || Fail "the decoder benchmark did not report"
}

# --- Threads ----------------------------------------------------------------------------------
# A row per thread count for both programs, through bench_threads (the libraries with a chosen
# thread count; the programs take no such option), beside cp of the inputs and the two anchors
# for writing the same files: cp -r of the outputs and tar -xf of an uncompressed tar of them.
# Also a CD of $many_files small files, where creating the files sets the floor.
readonly thread_counts=(1 2 4 8)

MakeThreadInputs() {
  "$tools/bench_make_cd" "$data/cd-many" --archives=40 --small-files="$many_files" --small-kib=64 \
    --total-mib=0
  sync
}

RunThreads() {
  local label=$1 repeat=$2 out="$data/out"
  shift 2
  FreshFolder "$out"
  Measure "$label" "$repeat" "$out" "$tools/bench_threads" "$@"
}

# Keeps one extraction of <cd> in <kept>/ and a tar of it beside, for the anchors.
KeepOutputs() {
  local cd=$1 kept=$2
  RunKorvane "${kept##*/}-reference" 0 "$cd"
  rm -rf "$kept"
  mv "$data/out" "$kept"
  tar -cf "$kept.tar" -C "$kept" .
  sync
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

# One repeat of Korvane's rows on <cd>: each thread count, the program itself, cp of the archives
# and the anchors, in an order that alternates from repeat to repeat.
KorvaneThreadRepeat() {
  local label=$1 repeat=$2 cd=$3 kept=$4 threads
  local order=("${thread_counts[@]}")
  ((repeat % 2 == 0)) || order=($(printf '%s\n' "${thread_counts[@]}" | tac))
  RunCp "$label-cp" "$repeat" "$cd"
  for threads in "${order[@]}"; do
    RunThreads "$label-t$threads" "$repeat" korvane "$threads" buffered "$cd"
    CheckExtraction "$cd" "$data/out"
  done
  RunKorvane "$label-program" "$repeat" "$cd"
  RunAnchors "$label" "$repeat" "$cd" "$kept"
}

MorlapThreadRepeat() {
  local label=$1 repeat=$2 folder=$3 movie=$4 threads
  RunMovieCp "$label-cp" "$repeat" "$folder" "$movie"
  for threads in "${thread_counts[@]}"; do
    ClearOutputs "$data/$folder"
    Measure "$label-t$threads" "$repeat" "$data/$folder" "$tools/bench_threads" morlap "$threads" \
      "$data/$folder/$movie"
    "$tools/bench_check" "$data/$folder.manifest" "$data/$folder" --others=1 >/dev/null ||
      Fail "Morlap on $threads threads wrote wrong files from $folder"
  done
  ClearOutputs "$data/$folder"
}

BenchThreads() {
  local repeat
  # Inputs of the runs before: out of the page cache's way, as the kept outputs and tars add 4 GiB.
  rm -rf "$data/cd-paged" "$data/cd-big" "$data/cd-claim" "$data/big" "$data/claims"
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

# ThreadRows <what> <label> <baseline label> <baseline name> <target for the program>
ThreadRows() {
  local what=$1 label=$2 base=$3 base_name=$4 bound=$5 threads
  for threads in "${thread_counts[@]}"; do
    PairRow "$what, $threads thread(s)" "$label-t$threads" "$base" "$base_name"
  done
  if [ -n "$bound" ]; then
    PairRow "$what, the program" "$label-program" "$base" "$base_name" "<=" "$bound"
  fi
}

PrintThreadTable() {
  echo
  echo "| Run | Median | Baseline | Ratio | Target | |"
  echo "|---|---|---|---|---|---|"
  ThreadRows "Korvane, whole CD" threads-cd threads-cd-cp "cp of the archives" 0.5
  PairRow "Korvane, whole CD, the program" threads-cd-program threads-cd-cp-r \
    "cp -r of the extracted files"
  PairRow "Korvane, whole CD, the program" threads-cd-program threads-cd-tar \
    "tar -xf of the extracted files"
  ThreadRows "Korvane, $many_files small files ($(Size "$data/cd-many/MEDIA"))" threads-many \
    threads-many-cp-r "cp -r of the extracted files" 0.4
  PairRow "Korvane, $many_files small files, the program" threads-many-program threads-many-tar \
    "tar -xf of the extracted files"
  PairRow "Korvane, $many_files small files, the program" threads-many-program threads-many-cp \
    "cp of the archives"
  ThreadRows "Morlap, image-heavy movie" threads-image threads-image-cp "cp of the movie" ""
  ThreadRows "Morlap, sound-heavy movie" threads-sound threads-sound-cp "cp of the movie" ""
  echo
  echo "| Peak memory of | Peak | Target | |"
  echo "|---|---|---|---|"
  MemoryRow "Korvane, whole CD, 8 threads" threads-cd-t8
  MemoryRow "Korvane, $many_files small files, 8 threads" threads-many-t8
  MemoryRow "Morlap, image-heavy movie, 4 threads" threads-image-t4
  MemoryRow "Morlap, sound-heavy movie, 4 threads" threads-sound-t4
}

# --- Table ------------------------------------------------------------------------------------

Ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
Verdict() { awk -v value="$1" -v op="$2" -v bound="$3" \
  'BEGIN { ok = op == "<=" ? value <= bound : value >= bound; print ok ? "met" : "MISSED" }'; }
Mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
Throughput() { awk -v name="$1" '$1 == name { printf "%.2f", $2 / 1e9 }' "$data/decoder"; }

# PairRow <what> <label> <baseline label> <baseline name> <target op> <target bound>
PairRow() {
  local what=$1 label=$2 base=$3 base_name=$4 op=${5:-} bound=${6:-}
  local time base_time ratio target="" verdict=""
  time=$(Median "$label")
  base_time=$(Median "$base")
  ratio=$(Ratio "$time" "$base_time")
  if [ -n "$op" ]; then
    target="$op $bound"
    verdict=$(Verdict "$ratio" "$op" "$bound")
  fi
  printf '| %s | %s s | %s %s s | %s | %s | %s |\n' "$what" "$time" "$base_name" "$base_time" \
    "$ratio" "$target" "$verdict"
}

DecoderRow() {
  local what=$1 name=$2 copy=$3 ratio
  ratio=$(Ratio "$(Throughput "$name")" "$(Throughput "$copy")")
  printf '| %s | %s GB/s | memcpy %s GB/s | %s | >= 0.25 | %s |\n' "$what" \
    "$(Throughput "$name")" "$(Throughput "$copy")" "$ratio" "$(Verdict "$ratio" ">=" 0.25)"
}

MemoryRow() {
  local what=$1 label=$2 kib verdict
  kib=$(PeakKib "$label")
  verdict=$(Verdict "$kib" "<=" "$kMemoryLimitKib")
  printf '| %s | %s MiB | <= 16 MiB | %s |\n' "$what" "$(Mib "$kib")" "$verdict"
  [ "$verdict" = met ] || echo "$label" >>"$data/memory-misses"
}

Size() { du -sh --apparent-size "$1" | cut -f1; }

PrintTable() {
  local cd_files
  cd_files=$(wc -l <"$data/cd/manifest.txt")
  echo "Measured $(date -u +%Y-%m-%d) by \`tools/bench.sh$([ "$mode" = quick ] && echo ' --quick')\`:" \
    "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM," \
    "Linux $(uname -r), inputs and outputs on $(stat -f -c %T "$data"), page cache warm;" \
    "median of $repeats runs after a warm-up, each pair alternating in one run."
  echo
  echo "| Run | Median | Baseline | Ratio | Target | |"
  echo "|---|---|---|---|---|---|"
  PairRow "Korvane, whole CD ($(Size "$data/cd/MEDIA"), $cd_files files, 40 archives)" \
    korvane korvane-cp "cp of the archives" "<=" 0.5
  PairRow "Korvane, whole CD" korvane korvane-loop "read/write loop of the archives"
  PairRow "Korvane, whole CD" korvane korvane-cp-files "cp of the $cd_files extracted files"
  PairRow "Korvane, the same CD with every file on a 4 KiB boundary" korvane-paged \
    korvane-paged-cp "cp of its archives" "<=" 1.05
  PairRow "cp of the archives" korvane-cp korvane-loop "read/write loop of the archives"
  PairRow "Morlap, image-heavy movie ($(Size "$data/long-image/LONGIMG.ROQ"), $(grep -c '\.jpg$' "$data/long-image.manifest") frames)" \
    long-image long-image-cp "cp of the movie" "<=" 1.2
  PairRow "Morlap, image-heavy movie" long-image long-image-cp-outputs \
    "cp of its frames and WAV"
  PairRow "Morlap, sound-heavy movie ($(Size "$data/long-sound/LONGSND.RNR"), WAV $(awk '/\.wav$/ { printf "%.0f MiB", $1 / 1048576 }' "$data/long-sound.manifest"))" \
    long-sound long-sound-cp "cp of the movie" "<=" 2.2
  PairRow "Morlap, sound-heavy movie" long-sound long-sound-cp-outputs "cp of its frames and WAV"
  DecoderRow "Decoder, mono piece (output bytes)" DecodeMono CopyMonoOutput
  DecoderRow "Decoder, stereo piece (output bytes)" DecodeStereo CopyStereoOutput
  echo
  echo "| Peak memory of | Peak | Target | |"
  echo "|---|---|---|---|"
  MemoryRow "Korvane, whole CD" korvane
  MemoryRow "Korvane, one $big_mib MiB file" korvane-big
  MemoryRow "Korvane, a record claiming $kClaimBytes bytes" korvane-claim
  MemoryRow "Morlap, image-heavy movie" long-image
  MemoryRow "Morlap, sound-heavy movie" long-sound
  MemoryRow "Morlap, $big_mib MiB movie of three blocks" morlap-big
  MemoryRow "Morlap, headers claiming $kClaimBytes bytes" morlap-claims
  MemoryRow "cp of the archives (for scale)" korvane-cp
  MemoryRow "read/write loop (for scale)" korvane-loop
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
MakeThreadInputs
BenchKorvane
BenchMorlap long-image long-image LONGIMG.ROQ
BenchMorlap long-sound long-sound LONGSND.RNR
BenchMemory
BenchDecoder
BenchThreads
{
  PrintTable
  PrintThreadTable
} | tee "$data/table"
[ "$mode" = full ] && WriteDocument "$data/table"
if [ -s "$data/memory-misses" ]; then
  Fail "peak memory above 16 MiB in: $(tr '\n' ' ' <"$data/memory-misses")"
fi
echo "bench: every run finished and wrote the right outputs"
