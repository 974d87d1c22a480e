#!/usr/bin/env bash
# The Linux hack's whole-process figures: CPU time per minute of `toddle --root` and of the X
# server it draws through, on a private Xvfb of 1920 x 1080 (the root window is the whole
# screen, as the daemon's window is), beside the same X server's CPU time with no hack (the
# floor); the hack's peak memory; and the time from SIGTERM to its exit.
#   usage: benchmarks/bench_hack.sh [--seconds N] [--runs N] BUILD_DIR
# BUILD_DIR holds a `toddle` built for measuring (Release, no sanitizers; make bench builds
# build/bench). --seconds: how long CPU time is measured per run, after 5 s for start-up and
# the intro, scaled to 60 s; --runs: how many runs (medians are shown). Runs alternate between
# the hack and the floor.
#
# CPU time is the scheduler's own count in nanoseconds (/proc/<pid>/task/*/schedstat, first
# field), so a few milliseconds a minute are seen, which the 10 ms ticks of /proc/<pid>/stat
# would round away.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tools/xserver.sh
source "$here/../tools/xserver.sh"

usage() {
  echo "usage: ${0##*/} [--seconds N] [--runs N] BUILD_DIR" >&2
  exit 2
}
seconds=60
runs=3
settle=5
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]] || usage
hack="$(realpath -- "$1")/toddle"
[ -x "$hack" ] || { toddle_say "missing $hack (make bench builds it)"; exit 1; }

hack_pid=""
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$hack_pid" ]; then toddle_stop_pid "$hack_pid"; fi
  toddle_x_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

screen=${TODDLE_BENCH_SCREEN:-1920x1080x24}
toddle_x_start --screen "$screen" || exit 1

# CPU nanoseconds of a process so far, all its threads.
cpu_ns() {
  awk '{ sum += $1 } END { printf "%d\n", sum }' /proc/"$1"/task/*/schedstat
}

now_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

# Median of the arguments (numbers).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Per 60 s, in ms, from nanoseconds over the measuring time.
per_minute_ms() {
  awk -v ns="$1" -v s="$seconds" 'BEGIN { printf "%.1f", ns / 1e6 * 60 / s }'
}

hack_cpu=() x_cpu=() floor_cpu=() memory=() exits=()

measure_floor() {
  local x0 x1
  sleep "$settle"
  x0=$(cpu_ns "$TODDLE_X_PID")
  sleep "$seconds"
  x1=$(cpu_ns "$TODDLE_X_PID")
  floor_cpu+=("$(per_minute_ms $((x1 - x0)))")
}

measure_hack() {
  local h0 h1 x0 x1 t0 t1 status
  "$hack" --root &
  hack_pid=$!
  sleep "$settle"
  h0=$(cpu_ns "$hack_pid")
  x0=$(cpu_ns "$TODDLE_X_PID")
  sleep "$seconds"
  h1=$(cpu_ns "$hack_pid")
  x1=$(cpu_ns "$TODDLE_X_PID")
  hack_cpu+=("$(per_minute_ms $((h1 - h0)))")
  x_cpu+=("$(per_minute_ms $((x1 - x0)))")
  memory+=("$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' /proc/"$hack_pid"/status)")
  t0=$(now_us)
  kill -TERM "$hack_pid"
  set +e
  wait "$hack_pid"
  status=$?
  set -e
  t1=$(now_us)
  hack_pid=""
  [ "$status" -eq 0 ] || { toddle_say "the hack ended with status $status on SIGTERM"; exit 1; }
  exits+=("$(awk -v us=$((t1 - t0)) 'BEGIN { printf "%.1f", us / 1000 }')")
}

echo "toddle --root on Xvfb $screen: $runs runs of ${seconds}s each (after ${settle}s), alternating with the floor"
for ((run = 1; run <= runs; run++)); do
  if ((run % 2)); then measure_hack; measure_floor; else measure_floor; measure_hack; fi
  echo "run $run: hack ${hack_cpu[-1]} ms, X server ${x_cpu[-1]} ms (floor ${floor_cpu[-1]} ms) per minute"
done

hack_m=$(median "${hack_cpu[@]}")
x_m=$(median "${x_cpu[@]}")
floor_m=$(median "${floor_cpu[@]}")
both=$(awk -v a="$hack_m" -v b="$x_m" 'BEGIN { printf "%.1f", a + b }')
percent=$(awk -v ms="$both" 'BEGIN { printf "%.3f", ms / 60000 * 100 }')
echo
echo "| Metric (medians of $runs runs) | Value |"
echo "| --- | ---: |"
echo "| hack CPU time per 60 s | $hack_m ms |"
echo "| X server CPU time per 60 s, same window | $x_m ms |"
echo "| hack + X server | $both ms ($percent % of one core) |"
echo "| X server CPU time per 60 s with no hack (floor) | $floor_m ms |"
echo "| hack peak resident memory (VmHWM) | $(median "${memory[@]}") MB |"
echo "| SIGTERM to exit | $(median "${exits[@]}") ms |"
