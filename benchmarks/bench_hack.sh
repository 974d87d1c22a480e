#!/usr/bin/env bash
# The Linux hack's whole-process figures, at 1920 x 1080 and at 3840 x 2160: CPU time per minute
# of `toddle --root` and of the X server it draws through, on a private Xvfb (the root window
# is the whole screen, as the daemon's window is), and the hack's peak memory and time from
# SIGTERM to its exit, and the time from its start to its first drawing; beside the same figures of `deco`, one of the screen-saver daemon's own
# hacks (Debian's xscreensaver-data), as the reference, and the X server's CPU time with no
# hack at all (the floor).
#   usage: benchmarks/bench_hack.sh [--seconds N] [--runs N] BUILD_DIR
# BUILD_DIR holds a `toddle` built for measuring (Release, no sanitizers; make bench builds
# build/bench). --seconds: how long CPU time is measured per run, after 5 s for start-up and
# the intro, scaled to 60 s; --runs: how many runs of each (medians are shown). The order of
# toddle, deco and the floor rotates from run to run, so that machine noise hits all alike.
# TODDLE_BENCH_SCREENS overrides the screens (e.g. "1280x1024x24"). Each screen's server
# carries a resource database as a desktop's does, with the display's scale: Xft.dpi 96 at
# 1920 x 1080 and 192 at 3840 x 2160 (a screen of that size is a 200 % one).
#
# CPU time is the scheduler's own count in nanoseconds (/proc/<pid>/task/*/schedstat, first
# field), so a few milliseconds a minute are seen, which the 10 ms ticks of /proc/<pid>/stat
# would round away. Peak memory is the process's VmHWM.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tools/xserver.sh
source "$here/../tools/xserver.sh"

# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$here/measure.sh"
bench_options "$@"
set -- "${bench_rest[@]}"
hack="$(realpath -- "$1")/toddle"
probe="$(realpath -- "$1")/benchmarks/first_frame"
bench_need "$hack" "$probe"
# The reference hack, where Debian's package put it.
deco=$(dpkg -L xscreensaver-data 2>/dev/null | grep '/deco$' | head -n 1 || true)
if [ -z "$deco" ] || [ ! -x "$deco" ]; then
  toddle_say "deco is not installed (Debian package xscreensaver-data; tools/deps.sh installs it): its column stays empty"
  deco=""
fi
read -r -a screens <<<"${TODDLE_BENCH_SCREENS:-1920x1080x24 3840x2160x24}"

running_pid=""
cleanup() {
  if [ -n "$running_pid" ]; then toddle_stop_pid "$running_pid"; fi
  toddle_x_stop
}
bench_cleanup cleanup

# Figures of one screen, by program (toddle, deco) as space-separated lists of the runs' values.
declare -A own_cpu x_cpu memory exits first
floor_cpu=()

# measure NAME COMMAND...: CPU time of the program and of the X server over the same window,
# its peak memory, and how long SIGTERM takes to end it. toddle must end with status 0; the
# daemon's hacks may end by the signal itself.
measure() {
  local name=$1 h0 h1 x0 x1 t0 t1 status
  shift
  "$@" &
  running_pid=$!
  sleep "$settle"
  h0=$(cpu_ns "$running_pid")
  x0=$(cpu_ns "$TODDLE_X_PID")
  sleep "$seconds"
  h1=$(cpu_ns "$running_pid")
  x1=$(cpu_ns "$TODDLE_X_PID")
  own_cpu[$name]+=" $(per_minute_ms $((h1 - h0)))"
  x_cpu[$name]+=" $(per_minute_ms $((x1 - x0)))"
  memory[$name]+=" $(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' /proc/"$running_pid"/status)"
  t0=$(now_us)
  kill -TERM "$running_pid"
  set +e
  wait "$running_pid"
  status=$?
  set -e
  t1=$(now_us)
  running_pid=""
  if [ "$name" = toddle ] && [ "$status" -ne 0 ]; then
    toddle_say "the hack ended with status $status on SIGTERM"
    exit 1
  fi
  exits[$name]+=" $(awk -v us=$((t1 - t0)) 'BEGIN { printf "%.1f", us / 1000 }')"
}

# first_frame NAME COMMAND...: from the program's start to its first drawing on the root window.
first_frame() {
  local name=$1 ms
  shift
  if ms=$("$probe" "$@"); then first[$name]+=" $ms"; fi
  sleep 1  # the server settles before the next measurement
}

# A table cell: the median of a list, with a unit; empty for no values.
cell() {
  local m
  # shellcheck disable=SC2086 # the list is words on purpose
  m=$(median $1)
  [ -n "$m" ] && echo "$m$2"
  return 0
}

both_cell() {
  local a b
  # shellcheck disable=SC2086
  a=$(median $1)
  # shellcheck disable=SC2086
  b=$(median $2)
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f ms (%.3f %% of one core)", a + b, (a + b) / 60000 * 100 }'
  return 0
}

report() {
  local screen=$1
  echo
  echo "| $screen, medians of $runs runs | toddle | deco |"
  echo "| --- | ---: | ---: |"
  echo "| hack CPU time per 60 s | $(cell "${own_cpu[toddle]:-}" " ms") | $(cell "${own_cpu[deco]:-}" " ms") |"
  echo "| X server CPU time per 60 s, same window | $(cell "${x_cpu[toddle]:-}" " ms") | $(cell "${x_cpu[deco]:-}" " ms") |"
  echo "| hack + X server | $(both_cell "${own_cpu[toddle]:-}" "${x_cpu[toddle]:-}") | $(both_cell "${own_cpu[deco]:-}" "${x_cpu[deco]:-}") |"
  echo "| X server CPU time per 60 s with no hack (floor) | $(median "${floor_cpu[@]}") ms | |"
  echo "| hack peak resident memory (VmHWM) | $(cell "${memory[toddle]:-}" " MB") | $(cell "${memory[deco]:-}" " MB") |"
  echo "| SIGTERM to exit | $(cell "${exits[toddle]:-}" " ms") | $(cell "${exits[deco]:-}" " ms") |"
  echo "| start to first drawing | $(cell "${first[toddle]:-}" " ms") | $(cell "${first[deco]:-}" " ms") |"
  echo
}

for screen in "${screens[@]}"; do
  [[ "$screen" =~ ^([0-9]+)x([0-9]+)(x[0-9]+)?$ ]] || { toddle_say "bad screen $screen"; exit 2; }
  dpi=96
  [ "${BASH_REMATCH[1]}" -ge 3840 ] && dpi=192
  own_cpu=() x_cpu=() memory=() exits=() first=() floor_cpu=()
  toddle_x_start --screen "$screen" --resources "$(printf 'Xft.dpi:\t%s' "$dpi")" || exit 1
  echo "toddle --root and deco --root on Xvfb $screen (Xft.dpi $dpi): $runs runs of ${seconds}s each" \
    "(after ${settle}s), in turn with the floor"
  order=(toddle deco floor)
  for ((run = 1; run <= runs; run++)); do
    for step in 0 1 2; do
      case "${order[(run - 1 + step) % 3]}" in
        toddle) first_frame toddle "$hack" --root; measure toddle "$hack" --root ;;
        deco) if [ -n "$deco" ]; then first_frame deco "$deco" --root; measure deco "$deco" --root; fi ;;
        floor) measure_floor ;;
      esac
    done
    line="run $run: toddle $(echo "${own_cpu[toddle]}" | awk '{print $NF}') ms + X $(echo "${x_cpu[toddle]}" | awk '{print $NF}') ms"
    [ -n "$deco" ] && line+=", deco $(echo "${own_cpu[deco]}" | awk '{print $NF}') ms + X $(echo "${x_cpu[deco]}" | awk '{print $NF}') ms"
    echo "$line, floor ${floor_cpu[-1]} ms per minute"
  done
  report "$screen"
  toddle_x_stop
done
