#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is not there yet.
#
#   tools/setup.sh            CMake, Ninja, g++, GoogleTest, the JPEG tools, Python, and mkvtoolnix
#                             and GStreamer to check the Matroska files
#   tools/setup.sh windows    and the cross compiler for 32-bit Windows with Wine to run its output
#   tools/setup.sh packaging  and what building and checking the packages needs
#   tools/setup.sh fuzz       and clang with the sanitizer and libFuzzer runtime of that clang
#   tools/setup.sh bench      and the micro-benchmark library
#   tools/setup.sh lint       and clang with clang-tidy and clang-format
set -euo pipefail
Usage() { sed -n 's/^#   //p' "$0"; }

mode=${1:-}
packages=(cmake ninja-build g++ libgtest-dev googletest libjpeg-turbo-progs python3 xorriso genisoimage
  bchunk mkvtoolnix gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
case "$mode" in
  "") ;;
  # The win32-threads compiler: its runtime runs on Windows XP (see cmake/mingw-i686.cmake).
  windows) packages+=(g++-mingw-w64-i686-win32 wine wine32:i386) ;;
  packaging) packages+=(dpkg-dev debhelper zip unzip man-db groff-base lintian autopkgtest) ;;
  fuzz) packages+=(clang) ;;
  bench) packages+=(libbenchmark-dev) ;;
  lint) packages+=(clang clang-tidy clang-format) ;;
  -h | --help) Usage; exit 0 ;;
  *) echo "setup.sh: unknown argument '$1'" >&2; Usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { Usage >&2; exit 2; }

Install() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing $*"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$mode" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# True when clang++ links a libFuzzer program, that is when the runtime of this clang is there.
FuzzerLinks() {
  local program status=0
  program=$(mktemp)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o "$program" - 2>/dev/null || status=1
  rm -f "$program"
  return $status
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] || Install "${missing[@]}"
# The runtime comes in a package per clang version: the one of the clang++ in use.
if [ "$mode" = fuzz ] && ! FuzzerLinks; then
  Install "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  FuzzerLinks || { echo "setup: clang++ cannot link a libFuzzer program" >&2; exit 1; }
fi
