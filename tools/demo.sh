#!/usr/bin/env bash
# The main job on the sample CD: builds the tools, writes the sample CD, and extracts its files
# into a fresh folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" >/dev/null
cd_root="$top/build/sample-cd"
out="$top/sample-out"
rm -rf "$cd_root" "$out"
"$top/build/tools/sample_cd/make_sample_cd" "$cd_root" >/dev/null
mkdir -p "$out"
cd "$out"
"$top/build/extractor/Korvane" "$cd_root"
echo
echo "The sample CD is in $cd_root; its files were extracted into $out"
