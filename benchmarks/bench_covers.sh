#!/usr/bin/env bash
# The X11 covers' whole-process figures: CPU time per minute of `toddle --x11 --fullscreen`
# (what the idle watcher runs on X11: the animation on the primary monitor, a black window on
# the other) and of the X server it draws through, on a private Xvfb of 3840 x 1080 with two
# RandR monitors of 1920 x 1080 side by side; beside the X server's CPU time with no saver (the
# floor), and the figures recorded by hand on 2026-12-14 for the covers before they followed
# monitors and for the covers that read the monitors again every 250 ms.
#   usage: benchmarks/bench_covers.sh [--seconds N] [--runs N] BUILD_DIR
# BUILD_DIR holds a `toddle` built for measuring (Release, no sanitizers; make bench builds
# build/bench). --seconds: how long CPU time is measured per run, after 5 s for start-up and
# the intro, scaled to 60 s; --runs: how many runs of each (medians are shown); the covers and
# the floor take turns. CPU time is the scheduler's own count (benchmarks/measure.sh).
# TODDLE_BENCH_COVERS_BEFORE names another `toddle` (say, a build of an earlier commit), measured
# in turn with the others and shown in a row of its own: a comparison on the same machine at the
# same time, where the recorded rows come from another day.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tools/xserver.sh
source "$here/../tools/xserver.sh"
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$here/measure.sh"
bench_options "$@"
set -- "${bench_rest[@]}"
hack="$(realpath -- "$1")/toddle"
before=${TODDLE_BENCH_COVERS_BEFORE:-}
bench_need "$hack" ${before:+"$before"}
command -v xrandr >/dev/null || { toddle_say "missing xrandr (tools/deps.sh bench installs it)"; exit 1; }

running_pid=""
cleanup() {
  if [ -n "$running_pid" ]; then toddle_stop_pid "$running_pid"; fi
  toddle_x_stop
}
bench_cleanup cleanup

declare -A own_cpu x_cpu
floor_cpu=()
# measure_covers NAME PROGRAM
measure_covers() {
  local name=$1 h0 h1 x0 x1 status
  "$2" --x11 --fullscreen &
  running_pid=$!
  sleep "$settle"
  h0=$(cpu_ns "$running_pid")
  x0=$(cpu_ns "$TODDLE_X_PID")
  sleep "$seconds"
  h1=$(cpu_ns "$running_pid")
  x1=$(cpu_ns "$TODDLE_X_PID")
  own_cpu[$name]+=" $(per_minute_ms $((h1 - h0)))"
  x_cpu[$name]+=" $(per_minute_ms $((x1 - x0)))"
  kill -TERM "$running_pid"
  set +e
  wait "$running_pid"
  status=$?
  set -e
  running_pid=""
  if [ "$status" -ne 0 ]; then
    toddle_say "the covers ended with status $status on SIGTERM"
    exit 1
  fi
}

toddle_x_start --screen 3840x1080x24 --resources "$(printf 'Xft.dpi:\t96')" || exit 1
# The server's one output is the left monitor; the right one is defined beside it.
xrandr --setmonitor left 1920/480x1080/270+0+0 screen >/dev/null
xrandr --setmonitor right 1920/480x1080/270+1920+0 none >/dev/null
echo "toddle --x11 --fullscreen on Xvfb 3840x1080 with two monitors of 1920x1080: $runs runs of ${seconds}s each" \
  "(after ${settle}s), in turn with the floor"
last() { awk '{ print $NF }' <<<"$1"; }
order=(now floor)
[ -n "$before" ] && order+=(before)
for ((run = 1; run <= runs; run++)); do
  line="run $run:"
  for ((step = 0; step < ${#order[@]}; step++)); do
    case "${order[(run - 1 + step) % ${#order[@]}]}" in
      now) measure_covers now "$hack" ;;
      before) measure_covers before "$before" ;;
      floor) measure_floor ;;
    esac
  done
  line+=" covers $(last "${own_cpu[now]}") ms + X $(last "${x_cpu[now]}") ms"
  [ -n "$before" ] && line+=", before $(last "${own_cpu[before]}") ms + X $(last "${x_cpu[before]}") ms"
  echo "$line, floor ${floor_cpu[-1]} ms per minute"
done
echo
echo "| Xvfb 3840x1080, two monitors, CPU time per 60 s | toddle | its X server |"
echo "| --- | ---: | ---: |"
echo "| the X server alone (the floor), median of $runs runs | | $(median "${floor_cpu[@]}") ms |"
echo "| the covers before they followed monitors (recorded 2026-12-14) | 67 ms | 32 ms |"
echo "| the covers reading the monitors every 250 ms (recorded 2026-12-14) | 102 ms | 53 ms |"
if [ -n "$before" ]; then
  # shellcheck disable=SC2086 # the lists are words on purpose
  echo "| $before, median of $runs runs | $(median ${own_cpu[before]}) ms | $(median ${x_cpu[before]}) ms |"
fi
# shellcheck disable=SC2086
echo "| the covers now, following the server's events, median of $runs runs | $(median ${own_cpu[now]}) ms | $(median ${x_cpu[now]}) ms |"
echo
