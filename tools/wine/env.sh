# shellcheck shell=bash
# Wine settings for Toddle's test and run rig. Source it (bash): it exports the private
# prefix under build/, the Wine binaries and quiet-run settings, and defines small helpers.
# Sourcing is idempotent and changes nothing on disk.

TODDLE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export TODDLE_ROOT

# TODDLE_WINEPREFIX picks another private prefix, e.g. one per developer running tests at once.
export WINEPREFIX="${TODDLE_WINEPREFIX:-$TODDLE_ROOT/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# Empty overrides disable .NET and the HTML engine, so no install dialog ever waits for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
# Written last by prefix.sh: a prefix without it is incomplete and gets made again.
export TODDLE_WINE_STAMP="$WINEPREFIX/.toddle-prefix-ready"
# Serialises everything that starts or stops this prefix's wineserver.
export TODDLE_WINE_LOCK="$WINEPREFIX.lock"

# The private X servers (toddle_x_start, toddle_x_stop) and the process helpers
# (toddle_pid_gone, toddle_stop_pid).
# shellcheck source-path=SCRIPTDIR source=../xserver.sh
source "$TODDLE_ROOT/tools/xserver.sh"

# Prints a message on stderr, prefixed with the calling script's name.
toddle_wine_say() {
  echo "${0##*/}: $*" >&2
}

# True when $DISPLAY names an X server that answers.
toddle_display_ok() {
  [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1
}

# Prints the Windows form of a Unix path, using the Z: drive that maps "/" in every prefix.
toddle_winpath() {
  local p
  p=$(realpath -m -- "$1")
  p=${p//\//\\}
  printf 'Z:%s\n' "$p"
}

# Runs CMD in the background with this script's stdin, so that a signal reaches the caller's
# trap at once, waits for it and exits with its status. The caller's EXIT trap stops it by
# $toddle_cmd_pid (toddle_end_cmd) if the script is interrupted.
toddle_cmd_pid=""
toddle_run_cmd() {
  local status
  set +e
  "$@" <&0 &
  toddle_cmd_pid=$!
  wait "$toddle_cmd_pid"
  status=$?
  set -e
  toddle_cmd_pid=""
  exit "$status"
}
toddle_end_cmd() {
  [ -n "$toddle_cmd_pid" ] || return 0
  toddle_pid_gone "$toddle_cmd_pid" || kill -TERM "$toddle_cmd_pid" 2>/dev/null || true
  toddle_stop_pid "$toddle_cmd_pid"
}
