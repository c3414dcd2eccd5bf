#!/usr/bin/env bash
# Prints the time of the newest debian/changelog entry in seconds since 1970, the time stamp that
# dpkg-buildpackage gives a package build (SOURCE_DATE_EPOCH): tools/package.sh and the checks
# of its packages take the same one, so that both ways of building give the same bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/no_arguments.sh" "$0" "$@"
date -u -d "$(sed -n 's/^ -- .*>  //p' "$top/debian/changelog" | head -n 1)" +%s
