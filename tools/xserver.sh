#!/usr/bin/env bash
# A private X server on a free display, for the tests, the Wine rig, the recordings and the
# benchmarks: Xvfb, or Xephyr (a window on $DISPLAY, for a desktop of several monitors).
#
# Run it:
#   tools/xserver.sh [--xephyr] [--screen WxH[xD]]... [--depth D] [--resources TEXT]
#                    [--log FILE] [-- SERVER-ARGS...]
# Once the server takes connections (and carries the resource database, when one is given),
# it prints one line, ":N PID", the display and the server's process id, and the script has
# become the server itself: PID is the id of the process that was started, so whoever started
# it stops it by that PID and reaps it. When the server does not start nothing is printed and
# the process ends.
#   --xephyr          Xephyr instead of Xvfb; each --screen is then one monitor, left to right
#   --screen WxH[xD]  a screen (default 1024x768x24 for Xvfb, 1024x768 for Xephyr)
#   --depth D         the depth of every screen given without one
#   --resources TEXT  the display's resource database (RESOURCE_MANAGER), e.g. $'Xft.dpi:\t96'.
#                     A desktop's server carries one, loaded at log-in; without one, Xlib looks
#                     for ~/.Xdefaults files on every resource look-up, which Wine makes
#                     whenever it selects a font.
#   --log FILE        where the server's output goes (default: nowhere)
#   -- ARGS           more arguments for the server, e.g. -extension MIT-SHM
#
# Source it (bash) for:
#   toddle_x_start [OPTIONS]  runs it in a session of its own (so that a Ctrl-C in the terminal
#                             does not end the server before the programs that use it), exports
#                             DISPLAY and sets TODDLE_X_PID; returns 1, with the server's last
#                             words on stderr, when it does not start
#   toddle_x_stop             stops that server by its PID
#   toddle_pid_gone PID       true once PID has ended
#   toddle_stop_pid PID       TERM, up to 5 s to end, then KILL; reaps it when it is a child
#   toddle_say MESSAGE        a line on stderr, prefixed with the calling script's name

TODDLE_XSERVER="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xserver.sh"

toddle_say() {
  echo "${0##*/}: $*" >&2
}

# True once PID has ended (a zombie child counts as ended; it is reaped by the caller's wait).
toddle_pid_gone() {
  local state
  kill -0 "$1" 2>/dev/null || return 0
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$state" = Z ]
}

# Sends TERM to PID, waits up to 5 s for it to end, then KILL.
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

TODDLE_X_PID=${TODDLE_X_PID:-}
toddle_x_start() {
  local dir name=Xvfb display="" pid="" arg
  for arg in "$@"; do
    [ "$arg" = -- ] && break
    [ "$arg" = --xephyr ] && name=Xephyr
  done
  dir=$(mktemp -d "${TMPDIR:-/tmp}/toddle-x.XXXXXX")
  mkfifo "$dir/ready"
  setsid bash "$TODDLE_XSERVER" --log "$dir/server.log" "$@" >"$dir/ready" &
  TODDLE_X_PID=$!
  read -r -t 30 display pid <"$dir/ready" || true
  if ! [[ "$display" =~ ^:[0-9]+$ && "$pid" =~ ^[0-9]+$ ]]; then
    toddle_say "$name did not start; it said:"
    tail -n 5 "$dir/server.log" >&2
    toddle_stop_pid "$TODDLE_X_PID"
    TODDLE_X_PID=""
    rm -rf "$dir"
    return 1
  fi
  # The printed PID is the one to stop: it differs from $! only when setsid had to fork (a
  # caller with job control), and then the server is no child of this shell.
  TODDLE_X_PID=$pid
  export DISPLAY=$display
  rm -rf "$dir"
}

toddle_x_stop() {
  if [ -n "$TODDLE_X_PID" ]; then toddle_stop_pid "$TODDLE_X_PID"; fi
  TODDLE_X_PID=""
}

# --- Run as a program -----------------------------------------------------------------------

toddle_xserver_usage() {
  echo "usage: ${0##*/} [--xephyr] [--screen WxH[xD]]... [--depth D] [--resources TEXT] [--log FILE]" \
    "[-- SERVER-ARGS...]" >&2
  exit 2
}

toddle_xserver_main() {
  set -euo pipefail
  local server=Xvfb depth="" resources="" log=/dev/null dir screen i=0
  local screens=() args=() extra=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --xephyr) server=Xephyr; shift ;;
      --screen)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*x[1-9][0-9]*(x[1-9][0-9]*)?$ ]] || toddle_xserver_usage
        screens+=("$2"); shift 2 ;;
      --depth) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || toddle_xserver_usage; depth=$2; shift 2 ;;
      --resources) [ $# -ge 2 ] || toddle_xserver_usage; resources=$2; shift 2 ;;
      --log) [ $# -ge 2 ] || toddle_xserver_usage; log=$2; shift 2 ;;
      --) shift; extra=("$@"); break ;;
      *) toddle_xserver_usage ;;
    esac
  done
  command -v "$server" >/dev/null || { toddle_say "$server is not installed (run tools/deps.sh)"; exit 1; }
  if [ ${#screens[@]} -eq 0 ]; then
    if [ "$server" = Xvfb ]; then screens=(1024x768x24); else screens=(1024x768); fi
  fi
  for screen in "${screens[@]}"; do
    [ -n "$depth" ] && [[ "$screen" =~ ^[0-9]+x[0-9]+$ ]] && screen+="x$depth"
    # Xvfb numbers its screens; Xephyr makes one screen (a monitor) per -screen.
    if [ "$server" = Xvfb ]; then args+=(-screen "$i" "$screen"); else args+=(-screen "$screen"); fi
    i=$((i + 1))
  done

  # The server writes its display number to descriptor 3 once it takes connections, or closes
  # it unwritten when it fails. A process of its own waits for that and reports; it is started
  # through a subshell that ends at once, so that it is no child of the server this script
  # becomes (which would never reap it).
  dir=$(mktemp -d "${TMPDIR:-/tmp}/toddle-xserver.XXXXXX")
  mkfifo "$dir/displayfd"
  (toddle_xserver_report "$dir" "$$" "$resources" </dev/null &)
  exec "$server" -displayfd 3 "${args[@]}" -nolisten tcp -noreset "${extra[@]}" \
    3>"$dir/displayfd" </dev/null >"$log" 2>&1
}

# Waits for the display number in DIR's fifo, gives the display its resource database, and
# prints ":N PID".
toddle_xserver_report() {
  local dir=$1 pid=$2 resources=$3 number=""
  read -r -t 30 number <"$dir/displayfd" || true
  rm -rf "$dir"
  [[ "$number" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null || exit 1
  if [ -n "$resources" ]; then
    xprop -display ":$number" -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$resources" ||
      toddle_say "could not set the X resource database"
  fi
  echo ":$number $pid"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  toddle_xserver_main "$@"
fi
