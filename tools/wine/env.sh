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

# True once PID has ended (a zombie child counts as ended; it is reaped by the caller's wait).
toddle_pid_gone() {
  local state
  kill -0 "$1" 2>/dev/null || return 0
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$state" = Z ]
}

# Starts an X server (SERVER ARGS..., e.g. Xvfb -screen 0 1024x768x24) in its own session, so
# that a Ctrl-C in the terminal does not end it before the programs that use it; waits until it
# accepts connections (it writes its display number to a fifo in WORK then, or closes the fifo
# unwritten when it fails) and exports DISPLAY. It sets toddle_x_pid, the server's PID, for the
# caller to stop. It gives the display a one-line resource database, as a desktop's server
# carries (loaded at log-in): without one, Xlib searches for ~/.Xdefaults files on every
# look-up, which Wine makes whenever it selects a font, so every painted frame would cost far
# more than on a desktop. Exits the script when the server does not start.
toddle_x_pid=""
toddle_start_x_server() {
  local work=$1 name=$2 display_number=""
  shift 2
  mkfifo "$work/displayfd.$name"
  setsid "$@" -displayfd 3 -nolisten tcp -noreset 3>"$work/displayfd.$name" </dev/null >"$work/$name.log" 2>&1 &
  toddle_x_pid=$!
  read -r -t 20 display_number <"$work/displayfd.$name" || true
  if ! [[ "$display_number" =~ ^[0-9]+$ ]]; then
    toddle_wine_say "$name did not start; it said:"
    tail -n 5 "$work/$name.log" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  xprop -display "$DISPLAY" -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t96\n')" ||
    toddle_wine_say "could not set the X resource database"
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

# Sends TERM to PID (a child of the caller), waits up to 5 s for it to end, then KILL.
toddle_stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    toddle_pid_gone "$pid" && break
    sleep 0.05
  done
  toddle_pid_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
