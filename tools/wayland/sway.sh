#!/usr/bin/env bash
# A private Wayland session without a screen, for the tests and the benchmarks: Debian's sway
# on its headless backend with the software renderer, run as an unprivileged user (sway
# refuses to run as root) with a runtime folder of its own.
#
# Run it:
#   tools/wayland/sway.sh --dir DIR [--output WxH] [--scale S] [--user UID] [--log FILE]
#                         [--nested SOCKET]
# DIR is a folder of the caller's (it stays the caller's to remove) that the session's user can
# enter; the script makes DIR/runtime (mode 0700, the session user's: its XDG_RUNTIME_DIR) and
# DIR/config there. Once sway answers on its IPC socket with its output up, it prints one line,
#   WAYLAND_SOCKET SWAYSOCK PID
# the full paths of the Wayland socket (XDG_RUNTIME_DIR is its folder, WAYLAND_DISPLAY its
# name) and of sway's IPC socket, and sway's process id: the script has become sway itself, so
# whoever started it stops it by that PID and reaps it. When sway does not start nothing is
# printed and the process ends.
#   --output WxH  the size of the first output, HEADLESS-1 (default 1280x720); more outputs
#                 come from `swaymsg create_output`
#   --scale S     that output's scale (default 1)
#   --user UID    the session's user (default: 65534 when run as root, else the caller)
#   --log FILE    where sway's output goes (default: nowhere)
#   --nested SOCKET  a sway nested in the session of that Wayland socket (its full path; the
#                 same user's) instead of a headless one: its outputs are windows there, titled
#                 "wlroots - WL-N", so closing one removes that output (a headless sway cannot
#                 unplug one); it starts with one, WL-1, of the window's size (--output and
#                 --scale do not apply)
#
# Source it (bash) for:
#   toddle_sway_start [OPTIONS]   the same options but --dir: a session in a folder of its own,
#                                 started in a session of its own (setsid); exports
#                                 XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK, sets
#                                 TODDLE_SWAY_PID and TODDLE_SWAY_DIR; returns 1, with sway's
#                                 last words on stderr, when it does not start
#   toddle_sway_stop              stops that sway by its PID and removes its folder
#   toddle_as_session_user CMD... runs CMD as the session's user (through setpriv when root),
#                                 in the session's environment
#   toddle_sway_exec_as_session_user CMD...  the same in place of the calling shell (for
#                                 `... &`: then $! is CMD's PID)
#   toddle_swaymsg ARGS...        swaymsg on that session (e.g. create_output, output NAME scale 2)
#   toddle_sway_shot OUT.ppm [OUTPUT]  a screenshot (grim, binary PPM) of one output or all
#   toddle_wayvnc_start [OUTPUT]  wayvnc in the session on a free port of 127.0.0.1 (its virtual
#                                 pointer and keyboard are the seat's input); sets
#                                 TODDLE_WAYVNC_PORT and TODDLE_WAYVNC_PID
#   toddle_wayvnc_stop            stops it by its PID
# and the helpers of tools/xserver.sh (toddle_say, toddle_pid_gone, toddle_stop_pid).

TODDLE_SWAY_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sway.sh"
# shellcheck source-path=SCRIPTDIR source=../xserver.sh
source "$(dirname "$TODDLE_SWAY_SCRIPT")/../xserver.sh"

TODDLE_SWAY_PID=${TODDLE_SWAY_PID:-}
TODDLE_SWAY_DIR=${TODDLE_SWAY_DIR:-}
TODDLE_SWAY_USER=${TODDLE_SWAY_USER:-}
TODDLE_WAYVNC_PID=${TODDLE_WAYVNC_PID:-}
TODDLE_WAYVNC_PORT=${TODDLE_WAYVNC_PORT:-}

# The session's user: 65534 for root (sway will not run as root), else whoever runs this.
toddle_sway_default_user() {
  if [ "$(id -u)" -eq 0 ]; then echo 65534; else id -u; fi
}

# Becomes a command (exec) run as user $1 (through setpriv when that is not who runs this) with
# a clean environment: PATH, HOME=$2 and the NAME=value entries before the command.
toddle_sway_run_as() {
  local user=$1 home=$2
  shift 2
  local env_args=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home")
  while [ $# -gt 0 ] && [[ "$1" == *=* ]]; do env_args+=("$1"); shift; done
  if [ "$user" -eq "$(id -u)" ]; then
    exec "${env_args[@]}" "$@"
  fi
  exec setpriv --reuid="$user" --regid="$user" --clear-groups "${env_args[@]}" "$@"
}

toddle_sway_start() {
  local dir socket ipc pid
  dir=$(mktemp -d "${TMPDIR:-/tmp}/toddle-sway.XXXXXX") || return 1
  chmod 0755 "$dir"
  mkfifo "$dir/ready"
  setsid bash "$TODDLE_SWAY_SCRIPT" --dir "$dir" --log "$dir/sway.log" "$@" >"$dir/ready" &
  TODDLE_SWAY_PID=$!
  read -r -t 60 socket ipc pid <"$dir/ready" || true
  if ! [[ "$socket" == /* && "$ipc" == /* && "$pid" =~ ^[0-9]+$ ]]; then
    toddle_say "sway did not start; it said:"
    tail -n 5 "$dir/sway.log" >&2
    toddle_stop_pid "$TODDLE_SWAY_PID"
    TODDLE_SWAY_PID=""
    rm -rf "$dir"
    return 1
  fi
  rm -f "$dir/ready"
  # As with the X server: the printed PID is sway's, whether or not setsid had to fork.
  TODDLE_SWAY_PID=$pid
  TODDLE_SWAY_DIR=$dir
  TODDLE_SWAY_USER=$(stat -c %u "$(dirname "$socket")")
  export XDG_RUNTIME_DIR WAYLAND_DISPLAY SWAYSOCK
  XDG_RUNTIME_DIR=$(dirname "$socket")
  WAYLAND_DISPLAY=$(basename "$socket")
  SWAYSOCK=$ipc
}

toddle_sway_stop() {
  toddle_wayvnc_stop
  if [ -n "$TODDLE_SWAY_PID" ]; then toddle_stop_pid "$TODDLE_SWAY_PID"; fi
  TODDLE_SWAY_PID=""
  if [ -n "$TODDLE_SWAY_DIR" ]; then rm -rf "$TODDLE_SWAY_DIR"; fi
  TODDLE_SWAY_DIR=""
}

toddle_as_session_user() {
  (toddle_sway_exec_as_session_user "$@")
}

# toddle_as_session_user in place of the calling shell: in a command run with `&`, $! is then
# the command's own PID.
toddle_sway_exec_as_session_user() {
  toddle_sway_run_as "$TODDLE_SWAY_USER" "$TODDLE_SWAY_DIR" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$SWAYSOCK" "$@"
}

toddle_swaymsg() {
  swaymsg -s "$SWAYSOCK" "$@"
}

toddle_sway_shot() {
  local out=$1 output=${2:-}
  if [ -n "$output" ]; then
    grim -t ppm -o "$output" "$out"
  else
    grim -t ppm "$out"
  fi
}

# A port of 127.0.0.1 that nothing listens on now, from the range the kernel does not hand out
# on its own (below 32768); another program may take it before wayvnc does, so
# toddle_wayvnc_start tries again when wayvnc cannot listen there.
toddle_free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))
    toddle_port_open "$port" || { echo "$port"; return; }
  done
}

# True once something accepts connections on 127.0.0.1:$1.
toddle_port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

toddle_wayvnc_start() {
  local output=${1:-} try i args=()
  [ -n "$output" ] && args=(--output="$output")
  for ((try = 0; try < 5; try++)); do
    TODDLE_WAYVNC_PORT=$(toddle_free_port) || return 1
    toddle_sway_exec_as_session_user wayvnc "${args[@]}" 127.0.0.1 "$TODDLE_WAYVNC_PORT" \
      >"$TODDLE_SWAY_DIR/wayvnc.log" 2>&1 &
    TODDLE_WAYVNC_PID=$!
    for ((i = 0; i < 300; i++)); do
      toddle_pid_gone "$TODDLE_WAYVNC_PID" && break
      toddle_port_open "$TODDLE_WAYVNC_PORT" && return 0
      sleep 0.1
    done
    toddle_stop_pid "$TODDLE_WAYVNC_PID"
  done
  toddle_say "wayvnc did not start; it said:"
  tail -n 5 "$TODDLE_SWAY_DIR/wayvnc.log" >&2
  TODDLE_WAYVNC_PID=""
  TODDLE_WAYVNC_PORT=""
  return 1
}

toddle_wayvnc_stop() {
  if [ -n "$TODDLE_WAYVNC_PID" ]; then toddle_stop_pid "$TODDLE_WAYVNC_PID"; fi
  TODDLE_WAYVNC_PID=""
  TODDLE_WAYVNC_PORT=""
}

# --- Run as a program -----------------------------------------------------------------------

toddle_sway_usage() {
  echo "usage: ${0##*/} --dir DIR [--output WxH] [--scale S] [--user UID] [--log FILE] [--nested SOCKET]" >&2
  exit 2
}

toddle_sway_main() {
  set -euo pipefail
  local dir="" size=1280x720 scale=1 user="" log=/dev/null nested="" runtime
  while [ $# -gt 0 ]; do
    case "$1" in
      --dir) [ $# -ge 2 ] || toddle_sway_usage; dir=$2; shift 2 ;;
      --output)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] || toddle_sway_usage
        size=$2; shift 2 ;;
      --scale) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9](\.[0-9]+)?$ ]] || toddle_sway_usage; scale=$2; shift 2 ;;
      --user) [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || toddle_sway_usage; user=$2; shift 2 ;;
      --log) [ $# -ge 2 ] || toddle_sway_usage; log=$2; shift 2 ;;
      --nested) [ $# -ge 2 ] && [[ "$2" == /* ]] || toddle_sway_usage; nested=$2; shift 2 ;;
      *) toddle_sway_usage ;;
    esac
  done
  [ -n "$dir" ] || toddle_sway_usage
  for tool in sway swaymsg setpriv; do
    command -v "$tool" >/dev/null || { toddle_say "$tool is not installed (run tools/deps.sh)"; exit 1; }
  done
  [ -n "$user" ] || user=$(toddle_sway_default_user)
  [ "$user" -ne 0 ] || { toddle_say "sway does not run as root: give --user"; exit 2; }
  dir=$(realpath -- "$dir")
  # The printed line is split at spaces.
  [[ "$dir" != *[[:space:]]* ]] || { toddle_say "DIR must not hold spaces: $dir"; exit 2; }
  if [ "$user" -ne "$(id -u)" ] && ! setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$dir"; then
    toddle_say "user $user cannot enter $dir"
    exit 1
  fi

  runtime=$dir/runtime
  mkdir -m 0700 "$runtime"
  [ "$user" -eq "$(id -u)" ] || chown "$user:$user" "$runtime"
  # No Xwayland, no bar, no key bindings: nothing but the output and what clients show.
  if [ -n "$nested" ]; then
    printf 'xwayland disable\n' >"$dir/config"
  else
    printf 'output HEADLESS-1 resolution %s position 0 0 scale %s\nxwayland disable\n' "$size" "$scale" \
      >"$dir/config"
  fi
  chmod 0644 "$dir/config"

  # A process of its own waits until sway answers and reports; started through a subshell that
  # ends at once, so that it is no child of the sway this script becomes.
  (toddle_sway_report "$runtime" "$$" "$user" </dev/null &)
  local backend=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1)
  # Nested, WAYLAND_DISPLAY names the outer session's socket by its full path.
  [ -z "$nested" ] || backend=(WAYLAND_DISPLAY="$nested" WLR_BACKENDS=wayland WLR_WL_OUTPUTS=1)
  toddle_sway_run_as "$user" "$dir" XDG_RUNTIME_DIR="$runtime" "${backend[@]}" WLR_RENDERER=pixman \
    sway -c "$dir/config" </dev/null >"$log" 2>&1
}

# Waits up to 60 s for sway (PID $2, user $3) to answer on its IPC socket in RUNTIME ($1) with
# an active output, then prints "WAYLAND_SOCKET SWAYSOCK PID".
toddle_sway_report() {
  local runtime=$1 pid=$2 user=$3 ipc socket="" i
  ipc=$runtime/sway-ipc.$user.$pid.sock
  for ((i = 0; i < 600; i++)); do
    kill -0 "$pid" 2>/dev/null || exit 1
    if [ -S "$ipc" ] && swaymsg -s "$ipc" -t get_outputs 2>/dev/null | grep -q '"active": true'; then
      for socket in "$runtime"/wayland-*; do
        [ -S "$socket" ] && break
      done
      [ -S "$socket" ] && { echo "$socket $ipc $pid"; exit 0; }
    fi
    sleep 0.1
  done
  exit 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  toddle_sway_main "$@"
fi
