# Sourced by the scripts that take no arguments: "--help" (or -h) prints the script's usage,
# which is the comment block after its first line, and anything else is refused.
# Usage: . tools/no_arguments.sh "$0" "$@"
no_arguments_script=$1
shift
no_arguments_usage() {
  echo "Usage: tools/$(basename "$no_arguments_script")"
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$no_arguments_script"
}
if [ $# -gt 0 ]; then
  case $1 in
    -h | --help) no_arguments_usage; exit 0 ;;
    *) echo "$(basename "$no_arguments_script"): unknown argument '$1'" >&2
       no_arguments_usage >&2
       exit 2 ;;
  esac
fi
