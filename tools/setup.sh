#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is not there yet.
# "tools/setup.sh windows" adds the cross compiler for 32-bit Windows and Wine to run its output;
# "tools/setup.sh packaging" adds what building and checking the packages needs.
set -euo pipefail
usage() { echo "Usage: tools/setup.sh [windows|packaging]"; sed -n '2,4s/^# //p' "$0"; }
[ $# -le 1 ] || { echo "setup.sh: at most one argument" >&2; usage >&2; exit 2; }

packages=(cmake ninja-build g++ libgtest-dev googletest libjpeg-turbo-progs)
case "${1:-}" in
  "") ;;
  # The win32-threads compiler: its runtime runs on Windows XP (see cmake/mingw-i686.cmake).
  windows) packages+=(g++-mingw-w64-i686-win32 wine wine32:i386) ;;
  packaging) packages+=(dpkg-dev zip unzip man-db groff-base lintian) ;;
  -h | --help) usage; exit 0 ;;
  *) echo "setup.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ "${1:-}" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
