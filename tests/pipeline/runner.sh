# Sourced by the pipeline scripts, after they set $korvane: how to run the built programs, natively
# or, when TEST_RUNNER_PREFIX names an emulator and the programs are Windows executables, through
# it (paths then given as Wine's drive Z: and CR LF line ends dropped), and a scratch folder
# removed on exit.
read -r -a prefix <<<"${TEST_RUNNER_PREFIX:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
windows=false
[ ${#prefix[@]} -gt 0 ] && [[ $korvane == *.exe ]] && windows=true
program_path() { if $windows; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi; }
run() { if $windows; then "${prefix[@]}" "$@" | tr -d '\r'; else "${prefix[@]}" "$@"; fi; }
