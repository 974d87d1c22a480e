#!/usr/bin/env bash
# A private GNOME Shell session without a screen, for the tests: Debian's gnome-shell as a
# headless Wayland compositor with virtual monitors, or as the window manager and compositor of
# an X server of the caller's (GNOME on Xorg), run as an unprivileged user with a runtime
# folder, a home, a session bus and a stand-in system bus of its own (nothing of the machine's
# own session or login manager is used).
#
#   tools/wayland/gnome.sh --dir DIR [--monitor WxH]... [--user UID] [--lock] [--log FILE]
#   tools/wayland/gnome.sh --dir DIR --x11 :N [--user UID] [--lock] [--log FILE]
#
# DIR is a folder of the caller's (it stays the caller's to remove) that the session's user can
# enter; the script makes DIR/runtime (mode 0700, the session user's: XDG_RUNTIME_DIR, with the
# buses' sockets) and DIR/home (its HOME: the settings below and the extension in
# tools/wayland/gnome, which leaves the overview the shell opens at start). Each --monitor adds
# a virtual monitor, Meta-0 first, side by side (default: one of 1280x720). The desktop is a
# plain grey (#3f3f3f) without a picture, as the sway sessions'. Once the shell answers on its
# bus with its monitors up, it prints one line,
#   WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS PID
# the full path of the Wayland socket, the session bus's address and the shell's process id:
# the script has become the shell itself. With --x11 the shell runs on that display instead
# (`gnome-shell --x11`, the session's user must be able to connect to it), whose monitors are
# the X server's RandR outputs; it draws with Mesa's software renderer (llvmpipe), since an X
# server without a screen offers no GPU, and the line's first word is the display:
#   :N DBUS_SESSION_BUS_ADDRESS PID
# The buses are processes of the script's group: whoever started it ends that group (it runs in
# a process group of its own, or setsid). When the shell does not start nothing is printed and
# the process ends; when the buses do not appear it says so on standard error and ends with
# status 1.
#
# DIR/gnome_shell.py (a copy of tools/wayland/gnome/gnome_shell.py), run as the session's user
# with DBUS_SESSION_BUS_ADDRESS set to that address, lists the monitors, takes screenshots,
# turns monitors off and on and gives input. DIR/session_manager.py (a copy of
# tests/support/session_manager.py), run the same way, stands in for the session manager, whose
# idle inhibitors the shell honours.
#
# With --lock the shell can lock, as under GDM: the system bus carries a stand-in logind and
# display manager (tests/support/logind.py --display-manager: the shell makes its lock, and
# serves org.gnome.ScreenSaver, only when the display manager answers its Version and
# /run/systemd/seats exists, which it does on this kind of machine), and the shell's session is
# that logind's one (XDG_SESSION_ID=1), whose Lock signal it answers with its lock screen.

set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../xserver.sh
source "$here/../xserver.sh"

usage() {
  echo "usage: ${0##*/} --dir DIR [--monitor WxH... | --x11 :N] [--user UID] [--log FILE]" >&2
  exit 2
}

dir="" user="" log=/dev/null display="" monitors=() lock=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [ $# -ge 2 ] || usage; dir=$2; shift 2 ;;
    --monitor)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] || usage
      monitors+=(--virtual-monitor "$2"); shift 2 ;;
    --x11) [ $# -ge 2 ] && [[ "$2" =~ ^:[0-9]+$ ]] || usage; display=$2; shift 2 ;;
    --user) [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || usage; user=$2; shift 2 ;;
    --log) [ $# -ge 2 ] || usage; log=$2; shift 2 ;;
    --lock) lock=1; shift ;;
    *) usage ;;
  esac
done
[ -n "$dir" ] || usage
if [ -n "$display" ]; then
  [ ${#monitors[@]} -eq 0 ] || usage
elif [ ${#monitors[@]} -eq 0 ]; then
  monitors=(--virtual-monitor 1280x720)
fi
for tool in gnome-shell dbus-daemon setpriv; do
  command -v "$tool" >/dev/null || { toddle_say "$tool is not installed (run tools/deps.sh)"; exit 1; }
done
# The shell warns on screen of a session run as root; a user of its own shows nothing extra.
if [ -z "$user" ]; then
  if [ "$(id -u)" -eq 0 ]; then user=65534; else user=$(id -u); fi
fi
dir=$(realpath -- "$dir")
[[ "$dir" != *[[:space:]]* ]] || { toddle_say "DIR must not hold spaces: $dir"; exit 2; }

runtime=$dir/runtime home=$dir/home
mkdir -m 0700 "$runtime"
mkdir -p "$home/.local/share/gnome-shell/extensions" "$home/.config/glib-2.0/settings"
cp -r "$here/gnome/leave-overview@toddle.test" "$home/.local/share/gnome-shell/extensions/"
# The session's user runs the bus tool from DIR: the source tree may be out of its reach.
install -m 0755 "$here/gnome/gnome_shell.py" "$dir/gnome_shell.py"
install -m 0755 "$here/../../tests/support/session_manager.py" "$dir/session_manager.py"
install -m 0755 "$here/../../tests/support/logind.py" "$dir/logind.py"
# Settings from a key file (GSETTINGS_BACKEND=keyfile) rather than dconf: no settings service.
cat >"$home/.config/glib-2.0/settings/keyfile" <<'SETTINGS'
[org/gnome/shell]
enabled-extensions=['leave-overview@toddle.test']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/background]
picture-uri=''
picture-uri-dark=''
picture-options='none'
color-shading-type='solid'
primary-color='#3f3f3f'

[org/gnome/desktop/notifications]
show-banners=false
SETTINGS
if [ "$user" -ne "$(id -u)" ]; then
  chown -R "$user:$user" "$runtime" "$home"
fi

# Runs a command as the session's user with a clean environment.
as_user() {
  local env_args=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime"
    XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile
    DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus")
  if [ "$user" -eq "$(id -u)" ]; then "${env_args[@]}" "$@"; else setpriv --reuid="$user" --regid="$user" --clear-groups "${env_args[@]}" "$@"; fi
}

# The session bus, and an empty bus of the same kind where the shell looks for the system's
# services (it asks for the login manager there and goes on without it).
as_user dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" >>"$log" 2>&1 &
buses=($!)
as_user dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/system_bus" >>"$log" 2>&1 &
buses+=($!)
for ((i = 0; i < 100; i++)); do
  [ -S "$runtime/bus" ] && [ -S "$runtime/system_bus" ] && break
  sleep 0.1
done
if ! [ -S "$runtime/bus" ] || ! [ -S "$runtime/system_bus" ]; then
  toddle_say "the session's buses did not appear in $runtime within 10 s (see the log: ${log})"
  kill "${buses[@]}" 2>/dev/null || true
  wait "${buses[@]}" 2>/dev/null || true
  exit 1
fi

session=()
if [ -n "$lock" ]; then
  if [ ! -d /run/systemd/seats ]; then
    toddle_say "the shell makes its lock only where /run/systemd/seats exists"
    kill "${buses[@]}" 2>/dev/null || true
    exit 1
  fi
  as_user /usr/bin/python3 "$dir/logind.py" --display-manager --no-input >"$dir/logind.txt" 2>&1 &
  buses+=($!)
  for ((i = 0; i < 100; i++)); do
    grep -q ready "$dir/logind.txt" 2>/dev/null && break
    sleep 0.1
  done
  session=(XDG_SESSION_ID=1)
fi

# Waits up to 60 s for the shell (PID $1) to answer on the bus, then prints the line.
report() {
  local pid=$1 i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$pid" 2>/dev/null || exit 1
    if [ -n "$display" ] && as_user /usr/bin/python3 "$dir/gnome_shell.py" started 2>/dev/null; then
      echo "$display unix:path=$runtime/bus $pid"
      exit 0
    fi
    if [ -z "$display" ] && [ -S "$runtime/wayland-toddle" ] &&
      as_user /usr/bin/python3 "$dir/gnome_shell.py" started 2>/dev/null; then
      echo "$runtime/wayland-toddle unix:path=$runtime/bus $pid"
      exit 0
    fi
    sleep 0.1
  done
  exit 1
}
(report "$$" </dev/null &)
if [ "$user" -eq "$(id -u)" ]; then launch=(); else launch=(setpriv --reuid="$user" --regid="$user" --clear-groups); fi
if [ -n "$display" ]; then
  shell=(env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 gnome-shell --x11)
else
  shell=(gnome-shell --headless --wayland --no-x11 --wayland-display wayland-toddle "${monitors[@]}")
fi
exec "${launch[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" \
  XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus" \
  "${session[@]}" "${shell[@]}" </dev/null >"$log" 2>&1
