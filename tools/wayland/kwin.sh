#!/usr/bin/env bash
# A private KDE Plasma compositor without a screen, for the tests: Debian's kwin_wayland on its
# virtual backend, in a D-Bus session of its own (dbus-run-session), run as an unprivileged user
# with a runtime folder and a home of its own.
#
# Run it:
#   tools/wayland/kwin.sh --dir DIR [--output WxH] [--outputs N] [--scale S] [--user UID]
#                         [--log FILE] [--trust PROGRAM:INTERFACES]...
# DIR is a folder of the caller's (it stays the caller's to remove) that the session's user can
# enter; the script makes DIR/runtime (mode 0700: the session's XDG_RUNTIME_DIR), DIR/home (its
# HOME, where KWin writes its settings) and DIR/bin there, all the session user's. Once KWin's
# screenshot service answers on the session bus, it prints one line,
#   WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS KWIN_PID
# the full path of the Wayland socket (XDG_RUNTIME_DIR is its folder, WAYLAND_DISPLAY its name),
# the session bus's address and KWin's process id. The script has become dbus-run-session, whose
# child KWin is: whoever started the script reaps it by its own PID, and stops the session with
# SIGTERM to KWin (dbus-run-session then stops the bus and ends) or with SIGKILL to the process
# group. When KWin does not start nothing is printed and the process ends.
#   --output WxH  each output's size in logical pixels (default 1280x720); at scale S it has
#                 S times as many pixels each way
#   --outputs N   how many outputs, Virtual-0 to Virtual-(N-1), side by side (default 1)
#   --scale S     every output's scale (default 1; 1.5 and 2 are what desktops use)
#   --user UID    the session's user (default: 65534 when run as root, else the caller)
#   --log FILE    where KWin's output goes (default: nowhere)
#   --trust PROGRAM:INTERFACES  offers the program at that full path the protocols KWin keeps to
#                 a desktop's own programs (a comma-separated list, e.g. org_kde_kwin_fake_input):
#                 KWin finds a client's desktop file by the path of its executable and offers
#                 what its X-KDE-Wayland-Interfaces names; the script writes that file in the
#                 session's home. The program must run as the session's user (KWin reads its
#                 path in /proc).
#
# What KWin is told, and why:
# - It runs a copy of its binary: Debian's carries the file capability cap_sys_resource, which
#   a container refuses to grant, so the original does not start there. The copy keeps the name
#   kwin_wayland, by which KWin's Qt platform plugin recognises the compositor.
# - KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 lets any client of the bus take screenshots
#   (org.kde.KWin.ScreenShot2). KWin 5.27 has no such switch for its restricted Wayland
#   protocols (fake input among them): --trust grants them program by program, as a desktop does.
# - No lock screen, no global shortcuts, no activities: none of them runs here.

TODDLE_KWIN_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/kwin.sh"
# shellcheck source-path=SCRIPTDIR source=../xserver.sh
source "$(dirname "$TODDLE_KWIN_SCRIPT")/../xserver.sh"

toddle_kwin_usage() {
  echo "usage: ${0##*/} --dir DIR [--output WxH] [--outputs N] [--scale S] [--user UID] [--log FILE] [--trust PROGRAM:INTERFACES]..." >&2
  exit 2
}

# The command prefix that runs a command as user $1 (through setpriv when that is not who runs
# this) with a clean environment: PATH and HOME=$2; the caller adds NAME=value entries and the
# command. Left in the array TODDLE_KWIN_AS.
toddle_kwin_as() {
  TODDLE_KWIN_AS=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$2")
  [ "$1" -eq "$(id -u)" ] || TODDLE_KWIN_AS=(setpriv --reuid="$1" --regid="$1" --clear-groups "${TODDLE_KWIN_AS[@]}")
}

toddle_kwin_main() {
  set -euo pipefail
  local dir="" size=1280x720 outputs=1 scale=1 user="" log=/dev/null trusted=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --dir) [ $# -ge 2 ] || toddle_kwin_usage; dir=$2; shift 2 ;;
      --output)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] || toddle_kwin_usage
        size=$2; shift 2 ;;
      --outputs) [ $# -ge 2 ] && [[ "$2" =~ ^[1-8]$ ]] || toddle_kwin_usage; outputs=$2; shift 2 ;;
      --scale) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9](\.[0-9]+)?$ ]] || toddle_kwin_usage; scale=$2; shift 2 ;;
      --user) [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || toddle_kwin_usage; user=$2; shift 2 ;;
      --log) [ $# -ge 2 ] || toddle_kwin_usage; log=$2; shift 2 ;;
      --trust)
        [ $# -ge 2 ] && [[ "$2" =~ ^/[^:[:space:]]+:[a-z0-9_,]+$ ]] || toddle_kwin_usage
        trusted+=("$2"); shift 2 ;;
      *) toddle_kwin_usage ;;
    esac
  done
  [ -n "$dir" ] || toddle_kwin_usage
  local kwin
  kwin=$(command -v kwin_wayland) || { toddle_say "kwin_wayland is not installed (run tools/deps.sh)"; exit 1; }
  for tool in dbus-run-session gdbus setpriv; do
    command -v "$tool" >/dev/null || { toddle_say "$tool is not installed (run tools/deps.sh)"; exit 1; }
  done
  if [ -z "$user" ]; then
    if [ "$(id -u)" -eq 0 ]; then user=65534; else user=$(id -u); fi
  fi
  dir=$(realpath -- "$dir")
  # The printed line is split at spaces.
  [[ "$dir" != *[[:space:]]* ]] || { toddle_say "DIR must not hold spaces: $dir"; exit 2; }
  if [ "$user" -ne "$(id -u)" ] && ! setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$dir"; then
    toddle_say "user $user cannot enter $dir"
    exit 1
  fi

  mkdir -m 0700 "$dir/runtime"
  mkdir -m 0755 "$dir/home" "$dir/bin"
  cp "$kwin" "$dir/bin/kwin_wayland"
  local applications=$dir/home/.local/share/applications entry n=0
  mkdir -p "$applications"
  for entry in "${trusted[@]}"; do
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=%s\n' \
      "${entry%%:*}" "${entry%%:*}" "${entry#*:}" >"$applications/toddle-trusted-$((n++)).desktop"
  done
  [ "$user" -eq "$(id -u)" ] || chown -R "$user:$user" "$dir/runtime" "$dir/home" "$dir/bin"

  # A process of its own waits until KWin answers and reports; started through a subshell that
  # ends at once, so that it is no child of the session this script becomes.
  local session=$dir/home/session
  (toddle_kwin_report "$dir" "$user" "$$" </dev/null &)
  # The shell inside the session writes the bus's address and its own PID, which becomes KWin's
  # (exec), where the reporter reads them.
  exec 1>"$log" 2>&1 </dev/null
  toddle_kwin_as "$user" "$dir/home"
  exec "${TODDLE_KWIN_AS[@]}" XDG_RUNTIME_DIR="$dir/runtime" \
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 dbus-run-session -- sh -c 'echo "$$ $DBUS_SESSION_BUS_ADDRESS" >"$0.new" && mv "$0.new" "$0" && exec "$@"' \
    "$session" "$dir/bin/kwin_wayland" --virtual --width "${size%x*}" --height "${size#*x}" --scale "$scale" \
    --output-count "$outputs" --socket wayland-toddle --no-lockscreen --no-global-shortcuts --no-kactivities
}

# Waits up to 60 s for the session in DIR ($1) of user $2, started by PID $3, to answer on its
# bus with KWin's screenshot service and for its Wayland socket, then prints
# "WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS KWIN_PID".
toddle_kwin_report() {
  local dir=$1 user=$2 pid=$3 socket=$1/runtime/wayland-toddle kwin="" bus="" i
  toddle_kwin_as "$user" "$dir/home"
  for ((i = 0; i < 600; i++)); do
    kill -0 "$pid" 2>/dev/null || exit 1
    if [ -z "$bus" ] && [ -s "$dir/home/session" ]; then
      read -r kwin bus <"$dir/home/session" || true
    fi
    if [ -n "$bus" ] && [ -S "$socket" ] &&
      "${TODDLE_KWIN_AS[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" gdbus call --session \
        --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.KWin.ScreenShot2 2>/dev/null | grep -q true; then
      echo "$socket $bus $kwin"
      exit 0
    fi
    sleep 0.1
  done
  exit 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  toddle_kwin_main "$@"
fi
