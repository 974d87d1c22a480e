#!/usr/bin/env bash
# Runs a command with an X display and the rig's Wine prefix to itself, then cleans up.
#   usage: tools/wine/with-display.sh CMD [ARGS...]
# Uses $DISPLAY when it is set and answers; otherwise starts its own Xvfb (tools/xserver.sh:
# 1024x768x24, or $TODDLE_XVFB_SCREEN, on a free display number, with a one-line resource
# database as a desktop has) and exports DISPLAY for CMD. Returns CMD's exit
# status (130/143/129 when interrupted by INT/TERM/HUP). On every exit it stops what it started:
# its Xvfb (by PID) and the prefix's wineserver with all Wine processes of the prefix
# (wineserver -k with this WINEPREFIX), so nothing is left running.
# Runs are serialised by a lock on the prefix: a second run waits for the first, since one
# run's clean-up would otherwise stop the other's Wine programs. Inside CMD (nested use, marked
# by TODDLE_WINE_LOCKED) this script just runs the command on the display it already has.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -eq 0 ]; then
  echo "usage: ${0##*/} CMD [ARGS...]" >&2
  exit 2
fi

if [ -n "${TODDLE_WINE_LOCKED:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

mkdir -p "$(dirname "$TODDLE_WINE_LOCK")"
exec {lock_fd}>"$TODDLE_WINE_LOCK"
if ! flock -n "$lock_fd"; then
  toddle_wine_say "waiting for another run to finish with the Wine prefix"
  flock "$lock_fd"
fi
export TODDLE_WINE_LOCKED=1

cmd_pid=""

stop_wine() {
  [ -d "$WINEPREFIX" ] || return 0
  "$WINESERVER" -k >/dev/null 2>&1 || true
}

cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$cmd_pid" ] && ! toddle_pid_gone "$cmd_pid"; then
    kill -TERM "$cmd_pid" 2>/dev/null || true
  fi
  stop_wine
  [ -n "$cmd_pid" ] && toddle_stop_pid "$cmd_pid"
  toddle_x_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A wineserver still running now was left by a run that was killed outright; it may be tied to
# a display that is gone.
stop_wine

if ! toddle_display_ok; then
  # The server does not keep the prefix's lock (closed for the call; bash restores it after).
  toddle_x_start --screen "${TODDLE_XVFB_SCREEN:-1024x768x24}" --resources "$(printf 'Xft.dpi:\t96\n')" \
    {lock_fd}>&- || exit 1
fi

# CMD runs in the background so that a signal reaches this script's trap at once; its stdin is
# kept (a background job would otherwise read /dev/null) and the lock is not handed down.
set +e
"$@" <&0 {lock_fd}>&- &
cmd_pid=$!
wait "$cmd_pid"
status=$?
set -e
cmd_pid=""
exit "$status"
