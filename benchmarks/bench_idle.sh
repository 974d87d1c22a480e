#!/usr/bin/env bash
# The idle watcher's figures (toddle --idle) on a private Xvfb of 1920 x 1080 with a session bus
# of its own, as on an X11 desktop without a saver daemon (X11 SYNC and the session's
# inhibitors: the path with the most to watch), with a private system bus that carries a stand-in
# logind (tests/support/logind.py: sleep, session switches, the session's lock), to which the
# watcher is connected as it is on a real desktop: while it waits, its wake-ups per minute (the
# kernel's count of context switches: each time the process ran), its CPU time per minute and
# its peak memory (VmHWM), on a quiet bus and on a busy one (benchmarks/bus_traffic.py: a media
# player's, a power service's and a network service's signals, 50 times a second each, as a
# desktop's bus carries them); and how long after the idle event the saver's first drawing shows
# (a key at the start, the watcher's delay 2 s: the drawing's time less those 2 s, an upper
# bound of the latency since the key comes a moment after the start).
#   usage: benchmarks/bench_idle.sh [--seconds N] [--runs N] BUILD_DIR
# BUILD_DIR holds toddle and toddle-idle built for measuring (Release, no sanitizers; make
# bench builds build/bench). --seconds: how long the waiting watcher is watched per run, after
# 2 s for it to settle; --runs: how many runs (medians are shown).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tools/xserver.sh
source "$here/../tools/xserver.sh"
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$here/measure.sh"
bench_options "$@"
set -- "${bench_rest[@]}"
build=$(realpath -- "$1")
hack="$build/toddle"
probe="$build/benchmarks/first_frame"
bench_need "$hack" "$build/toddle-idle" "$probe"

work=$(mktemp -d)
bus_pid="" watcher_pid="" traffic_pid="" system_pid="" logind_pid=""
cleanup() {
  if [ -n "$watcher_pid" ]; then toddle_stop_pid "$watcher_pid"; fi
  if [ -n "$traffic_pid" ]; then toddle_stop_pid "$traffic_pid"; fi
  if [ -n "$bus_pid" ]; then toddle_stop_pid "$bus_pid"; fi
  if [ -n "$logind_pid" ]; then toddle_stop_pid "$logind_pid"; fi
  if [ -n "$system_pid" ]; then toddle_stop_pid "$system_pid"; fi
  toddle_x_stop
  rm -rf "$work"
}
bench_cleanup cleanup

toddle_x_start --screen 1920x1080x24 || exit 1
mkdir -m 0700 "$work/runtime"
dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
bus_pid=$!
for ((i = 0; i < 100; i++)); do [ -S "$work/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY XDG_SESSION_ID
# The system bus, with logind on it.
dbus-daemon --session --nofork --address="unix:path=$work/system_bus" >/dev/null 2>&1 &
system_pid=$!
for ((i = 0; i < 100; i++)); do [ -S "$work/system_bus" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
mkfifo "$work/logind_in"
/usr/bin/python3 "$here/../tests/support/logind.py" <"$work/logind_in" >"$work/logind.txt" 2>&1 &
logind_pid=$!
exec 9>"$work/logind_in"
for ((i = 0; i < 200; i++)); do grep -q ready "$work/logind.txt" 2>/dev/null && break; sleep 0.05; done
grep -q ready "$work/logind.txt" || { toddle_say "the stand-in logind did not start: $(cat "$work/logind.txt")"; exit 1; }

switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { sum += $2 } END { print sum }' /proc/"$1"/status
}

# waiting NAME: one run of the waiting watcher, its figures added to NAME's lists.
waiting() {
  local name=$1
  # A delay far longer than the run.
  "$hack" --idle 60 >"$work/watcher.txt" 2>&1 &
  watcher_pid=$!
  for ((i = 0; i < 200; i++)); do grep -q watching "$work/watcher.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q watching "$work/watcher.txt" || { toddle_say "the watcher did not start ($name bus): $(cat "$work/watcher.txt") $(cat /proc/$watcher_pid/wchan 2>/dev/null; gdb -p $watcher_pid -batch -ex bt 2>/dev/null | grep "^#")"; exit 1; }
  # Measured only while it is a client of the system bus, as on a desktop with logind.
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" list --unique --no-legend 2>/dev/null | awk '{ print $2 }' |
    grep -qx "$watcher_pid" || { toddle_say "the watcher is not connected to the system bus ($name bus)"; exit 1; }
  sleep 2
  local s0 c0 s1 c1
  s0=$(switches "$watcher_pid") c0=$(cpu_ns "$watcher_pid")
  sleep "$seconds"
  s1=$(switches "$watcher_pid") c1=$(cpu_ns "$watcher_pid")
  eval "${name}_wakeups+=(\"$(awk -v d=$((s1 - s0)) -v s="$seconds" 'BEGIN { printf "%.1f", d * 60 / s }')\")"
  eval "${name}_cpu+=(\"$(awk -v ns=$((c1 - c0)) -v s="$seconds" 'BEGIN { printf "%.2f", ns / 1e6 * 60 / s }')\")"
  eval "${name}_peak+=(\"$(awk '/^VmHWM/ { print $2 }' /proc/"$watcher_pid"/status)\")"
  toddle_stop_pid "$watcher_pid"
  watcher_pid=""
}

quiet_wakeups=() quiet_cpu=() quiet_peak=() busy_wakeups=() busy_cpu=() busy_peak=() latency=()
for ((run = 1; run <= runs; run++)); do
  waiting quiet
  /usr/bin/python3 "$here/bus_traffic.py" 50 >"$work/traffic.txt" 2>&1 &
  traffic_pid=$!
  for ((i = 0; i < 200; i++)); do grep -q ready "$work/traffic.txt" 2>/dev/null && break; sleep 0.05; done
  waiting busy
  toddle_stop_pid "$traffic_pid"
  traffic_pid=""

  # From the idle event to the saver's first drawing.
  if ms=$("$probe" sh -c "xdotool key shift && exec '$hack' --idle 2s >/dev/null"); then
    latency+=("$(awk -v ms="$ms" 'BEGIN { printf "%.1f", ms - 2000 }')")
  fi
  sleep 1
done

echo
echo "The idle watcher (toddle --idle) on X11, 1920 x 1080, with a session bus and the system bus (logind) connected; medians of $runs runs"
echo
echo "| figure | value | target |"
echo "| --- | --- | --- |"
for name in quiet busy; do
  bus="a quiet bus"
  [ "$name" = busy ] && bus="a busy bus (150 signals a second)"
  eval 'w=("${'$name'_wakeups[@]}") c=("${'$name'_cpu[@]}") p=("${'$name'_peak[@]}")'
  echo "| wake-ups a minute while waiting, $bus | $(median "${w[@]}") | 0 |"
  echo "| CPU time a minute while waiting, $bus | $(median "${c[@]}") ms | |"
  echo "| peak memory while waiting (VmHWM), $bus | $(awk -v k="$(median "${p[@]}")" 'BEGIN { printf "%.2f MB", k / 1024 }') | at most 4 MB |"
done
echo "| from the idle event to the saver's first drawing | $(median "${latency[@]}") ms | at most 500 ms |"
