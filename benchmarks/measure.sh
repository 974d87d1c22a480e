#!/usr/bin/env bash
# What the benchmarks share: their options, the programs they need, their clean-up, and the
# scheduler's CPU count. Sourced, after set -euo pipefail:
#   bench_options "$@"; set -- "${bench_rest[@]}"
#                  reads [--seconds N] [--runs N] and leaves one BUILD_DIR in bench_rest; sets
#                  seconds (default 60), runs (default 3) and settle (5 s for start-up and the
#                  intro before anything is counted); a wrong call prints the usage and ends
#                  the script with status 2
#   bench_need FILE...
#                  ends the script with status 1 and a line unless each FILE is a program
#   bench_cleanup FUNCTION
#                  runs FUNCTION once when the script ends, however it ends (its end, an error,
#                  SIGINT, SIGTERM or SIGHUP, each with its usual status)
#   cpu_ns PID     CPU nanoseconds of a process so far, all its threads: the scheduler's own
#                  count (/proc/<pid>/task/*/schedstat, first field), so a few milliseconds a
#                  minute are seen, which the 10 ms ticks of /proc/<pid>/stat would round away
#   now_us         the wall clock in microseconds
#   median N...    the median of the numbers, to a tenth; empty without any
#   per_minute_ms NS
#                  nanoseconds over the measuring time ($seconds) as milliseconds a minute
#   measure_floor  the X server's CPU alone ($TODDLE_X_PID) over the measuring time, after
#                  the settling time, appended to the caller's floor_cpu array

bench_usage() {
  echo "usage: ${0##*/} [--seconds N] [--runs N] BUILD_DIR" >&2
  exit 2
}

# The variables it sets are the caller's.
# shellcheck disable=SC2034
bench_options() {
  seconds=60
  runs=3
  settle=5
  while [ $# -gt 0 ]; do
    case "$1" in
      --seconds) [ $# -ge 2 ] || bench_usage; seconds=$2; shift 2 ;;
      --runs) [ $# -ge 2 ] || bench_usage; runs=$2; shift 2 ;;
      -*) bench_usage ;;
      *) break ;;
    esac
  done
  [ $# -eq 1 ] || bench_usage
  [[ "$seconds" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]] || bench_usage
  bench_rest=("$@")
}

bench_need() {
  local f
  for f in "$@"; do
    [ -x "$f" ] || { echo "${0##*/}: missing $f (make bench builds it)" >&2; exit 1; }
  done
}

bench_cleanup() {
  bench_cleanup_function=$1
  trap 'trap - EXIT INT TERM HUP; "$bench_cleanup_function"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

cpu_ns() {
  awk '{ sum += $1 } END { printf "%d\n", sum }' /proc/"$1"/task/*/schedstat
}

now_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

median() {
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

per_minute_ms() {
  awk -v ns="$1" -v s="$seconds" 'BEGIN { printf "%.1f", ns / 1e6 * 60 / s }'
}

# floor_cpu is the caller's.
# shellcheck disable=SC2034
measure_floor() {
  local x0 x1
  sleep "$settle"
  x0=$(cpu_ns "$TODDLE_X_PID")
  sleep "$seconds"
  x1=$(cpu_ns "$TODDLE_X_PID")
  floor_cpu+=("$(per_minute_ms $((x1 - x0)))")
}
