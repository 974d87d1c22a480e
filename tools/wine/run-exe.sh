#!/usr/bin/env bash
# Runs a Windows program under Wine in the rig and returns its exit code.
#   usage: tools/wine/run-exe.sh EXE [ARGS...]
# Makes the prefix if needed (prefix.sh) and gives the program a display (with-display.sh:
# $DISPLAY, or a private Xvfb when there is none). An argument that names an existing file or
# directory by a Unix path (it contains "/", and is not a one-letter switch like /s or /p) is
# passed as the Windows path Wine maps it to (Z:\...); other arguments pass unchanged.
# TODDLE_WINE_RAW_ARGS=1 passes every argument unchanged.
# Example (ctest): bash tools/wine/run-exe.sh build/.../e2e_test.exe build/windows/toddle.scr
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -eq 0 ]; then
  echo "usage: ${0##*/} EXE [ARGS...]" >&2
  exit 2
fi
exe=$1
shift
if [ ! -f "$exe" ]; then
  toddle_wine_say "no such program: $exe"
  exit 2
fi
exe=$(realpath -- "$exe")

args=()
for arg in "$@"; do
  if [ -z "${TODDLE_WINE_RAW_ARGS:-}" ] && [[ "$arg" == */* ]] && [[ ! "$arg" =~ ^/[A-Za-z]$ ]] &&
    [ -e "$arg" ]; then
    args+=("$(toddle_winpath "$arg")")
  else
    args+=("$arg")
  fi
done

bash "$here/prefix.sh"
exec bash "$here/with-display.sh" "$WINE" "$exe" "${args[@]}"
