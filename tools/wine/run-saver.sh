#!/usr/bin/env bash
# Runs the saver on the person's display until they end it (mouse or keyboard), as `make run`
# does when there is a display.
#   usage: tools/wine/run-saver.sh EXE [ARGS...]      (ARGS default to /s, the full-screen mode)
# Needs a reachable $DISPLAY; without one, record it instead: tools/wine/record.sh OUT.gif ...
# Returns the saver's exit code.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -eq 0 ]; then
  echo "usage: ${0##*/} EXE [ARGS...]" >&2
  exit 2
fi
if ! toddle_display_ok; then
  toddle_wine_say "no reachable display (DISPLAY='${DISPLAY:-}'); use tools/wine/record.sh to record a GIF instead"
  exit 1
fi
exe=$1
shift
[ $# -ge 1 ] || set -- /s
exec bash "$here/run-exe.sh" "$exe" "$@"
