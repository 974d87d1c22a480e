#!/usr/bin/env bash
# The Wayland rows of make bench: CPU time per minute of `toddle` covering a headless sway's
# two outputs, and of sway itself over the same time, beside the same figures of lean-wayland
# (benchmarks/lean_wayland.cpp: the least an animated shared-memory client can be, a
# sprite-sized picture moved by the sprite's step every 200 ms, on the first output) and of sway
# with no client (the floor: a headless output's frame timer wakes sway 60 times a second even
# when nothing changes); the peak resident memory of both clients, and the time from SIGTERM to
# their exit. Two screens: two outputs of 1920 x 1080 at scale 1, and two of 3840 x 2160 at
# scale 2 (TODDLE_BENCH_SCREENS="WxH@S ..." for others; each is two outputs of that size and
# scale side by side).
#   usage: benchmarks/bench_wayland.sh [--seconds N] [--runs N] BUILD_DIR
# BUILD_DIR holds `toddle` and `benchmarks/lean-wayland` built for measuring (Release, no
# sanitizers; make bench builds build/bench). --seconds: how long CPU time is measured per run,
# after 5 s for start-up and the intro, scaled to 60 s; --runs: how many runs (medians are
# shown). The order of toddle, lean and the floor rotates from run to run, so that machine
# noise hits all alike. Every measurement has a sway of its own (tools/wayland/sway.sh, an
# unprivileged user's), and the clients run as its user. A measurement during which sway
# stalls (see sway_kept_running) is taken again.
#
# CPU time is the scheduler's own count in nanoseconds (/proc/<pid>/task/*/schedstat, first
# field), so a few milliseconds a minute are seen, which the 10 ms ticks of /proc/<pid>/stat
# would round away.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tools/wayland/sway.sh
source "$here/../tools/wayland/sway.sh"

# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$here/measure.sh"
bench_options "$@"
set -- "${bench_rest[@]}"
build=$(realpath -- "$1")
bench_need "$build/toddle" "$build/benchmarks/lean-wayland"

client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then toddle_stop_pid "$client_pid"; fi
  toddle_sway_stop
}
bench_cleanup cleanup

read -ra screens <<<"${TODDLE_BENCH_SCREENS:-1920x1080@1 3840x2160@2}"
for screen in "${screens[@]}"; do
  [[ "$screen" =~ ^[1-9][0-9]*x[1-9][0-9]*@[1-9]$ ]] || { toddle_say "not WxH@S: $screen"; exit 2; }
done
# A fresh sway for every measurement, with the clients where its user may run them: one that
# has served clients for some minutes stalls more and more often (see sway_kept_running). Its
# second output sits to the right of the first, of the same size and scale.
fresh_sway() {
  local size=${screen%@*} scale=${screen#*@}
  toddle_sway_stop
  toddle_sway_start --output "$size" --scale "$scale" || exit 1
  toddle_swaymsg create_output >/dev/null
  toddle_swaymsg output HEADLESS-2 resolution "$size" position $((${size%x*} / scale)) 0 scale "$scale" >/dev/null
  cp "$build/toddle" "$build/benchmarks/lean-wayland" "$TODDLE_SWAY_DIR/"
  chmod 0755 "$TODDLE_SWAY_DIR/toddle" "$TODDLE_SWAY_DIR/lean-wayland"
}

# Per 60 s, in ms, from nanoseconds over microseconds of measuring time.
per_minute_ms() {
  awk -v ns="$1" -v us="$2" 'BEGIN { printf "%.1f", ns / 1e6 * 60 / (us / 1e6) }'
}


# Sleeps for the measuring time, looking at sway's CPU time every second. sway's headless
# backend, minutes into a session that has served clients, now and then sleeps for seconds or
# minutes with its frame timer due (it wakes when anything touches it): then no client is shown a
# frame and the figures are not the programs' own. True when sway ran in every second.
sway_kept_running() {
  local i before now stalled=0
  before=$(cpu_ns "$TODDLE_SWAY_PID")
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    now=$(cpu_ns "$TODDLE_SWAY_PID")
    [ "$now" -gt "$before" ] || stalled=1
    before=$now
  done
  [ "$stalled" -eq 0 ]
}

measure_floor() {
  local s0 s1 w0 w1
  sleep "$settle"
  w0=$(now_us)
  s0=$(cpu_ns "$TODDLE_SWAY_PID")
  sway_kept_running || return 1
  s1=$(cpu_ns "$TODDLE_SWAY_PID")
  w1=$(now_us)
  floor_cpu+=("$(per_minute_ms $((s1 - s0)) $((w1 - w0)))")
}

# measure NAME: runs the client NAME (toddle or lean-wayland) in the session.
measure() {
  local name=$1 c0 c1 s0 s1 w0 w1 t0 t1 status ran=1 hwm
  toddle_sway_exec_as_session_user "$TODDLE_SWAY_DIR/$name" </dev/null >"$TODDLE_SWAY_DIR/$name.log" 2>&1 &
  client_pid=$!
  sleep "$settle"
  toddle_pid_gone "$client_pid" && { toddle_say "$name ended by itself:"; cat "$TODDLE_SWAY_DIR/$name.log" >&2; exit 1; }
  w0=$(now_us)
  c0=$(cpu_ns "$client_pid")
  s0=$(cpu_ns "$TODDLE_SWAY_PID")
  sway_kept_running || ran=0
  c1=$(cpu_ns "$client_pid")
  s1=$(cpu_ns "$TODDLE_SWAY_PID")
  w1=$(now_us)
  hwm=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' /proc/"$client_pid"/status)
  t0=$(now_us)
  kill -TERM "$client_pid"
  set +e
  wait "$client_pid"
  status=$?
  set -e
  t1=$(now_us)
  client_pid=""
  [ "$status" -eq 0 ] || { toddle_say "$name ended with status $status on SIGTERM"; exit 1; }
  [ "$ran" -eq 1 ] || return 1
  client_cpu[$name]+="$(per_minute_ms $((c1 - c0)) $((w1 - w0))) "
  sway_cpu[$name]+="$(per_minute_ms $((s1 - s0)) $((w1 - w0))) "
  memory[$name]+="$hwm "
  exits[$name]+="$(awk -v us=$((t1 - t0)) 'BEGIN { printf "%.1f", us / 1000 }') "
}

# The last figure of a list.
last() {
  local list
  read -ra list <<<"$1"
  echo "${list[-1]}"
}

# The runs on one screen, and its table.
bench_screen() {
  declare -gA client_cpu=() sway_cpu=() memory=() exits=()
  floor_cpu=()
  echo "toddle and lean-wayland on a headless sway, two outputs of ${screen%@*} at scale ${screen#*@}:" \
    "$runs runs of ${seconds}s each (after ${settle}s), rotating with the floor, a fresh sway for each"
  order=(toddle lean-wayland floor)
  for ((run = 1; run <= runs; run++)); do
    for ((i = 0; i < 3; i++)); do
      what=${order[(run - 1 + i) % 3]}
      for ((try = 1; ; try++)); do
        fresh_sway
        if [ "$what" = floor ]; then measure_floor && break; else measure "$what" && break; fi
        toddle_say "sway stalled while measuring $what; measuring again"
        ((try < 3)) || { toddle_say "sway stalled three times; no figures"; exit 1; }
      done
    done
    echo "run $run: toddle $(last "${client_cpu[toddle]}") ms + sway $(last "${sway_cpu[toddle]}") ms," \
      "lean $(last "${client_cpu[lean-wayland]}") ms + sway $(last "${sway_cpu[lean-wayland]}") ms," \
      "sway alone ${floor_cpu[-1]} ms per minute"
  done

  # The lists are words: unquoted on purpose.
  # shellcheck disable=SC2086
  t_c=$(median ${client_cpu[toddle]}) t_s=$(median ${sway_cpu[toddle]}) t_m=$(median ${memory[toddle]}) \
    t_e=$(median ${exits[toddle]})
  # shellcheck disable=SC2086
  l_c=$(median ${client_cpu[lean-wayland]}) l_s=$(median ${sway_cpu[lean-wayland]}) \
    l_m=$(median ${memory[lean-wayland]}) l_e=$(median ${exits[lean-wayland]})
  floor_m=$(median "${floor_cpu[@]}")
  t_both=$(awk -v a="$t_c" -v b="$t_s" 'BEGIN { printf "%.1f", a + b }')
  l_both=$(awk -v a="$l_c" -v b="$l_s" 'BEGIN { printf "%.1f", a + b }')
  ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
  }
  echo
  echo "| Two outputs of ${screen%@*} at scale ${screen#*@} (medians of $runs runs) | toddle | lean-wayland | toddle / lean |"
  echo "| --- | ---: | ---: | ---: |"
  echo "| client CPU time per 60 s | $t_c ms | $l_c ms | $(ratio "$t_c" "$l_c") |"
  echo "| sway CPU time per 60 s, same time | $t_s ms | $l_s ms | $(ratio "$t_s" "$l_s") |"
  echo "| client + sway | $t_both ms | $l_both ms | $(ratio "$t_both" "$l_both") |"
  echo "| sway CPU time per 60 s with no client (floor) | $floor_m ms | | |"
  # What the client costs the compositor beyond its idle work (its frame timer runs at 60 Hz).
  t_above=$(awk -v a="$t_both" -v f="$floor_m" 'BEGIN { printf "%.1f", a - f }')
  l_above=$(awk -v a="$l_both" -v f="$floor_m" 'BEGIN { printf "%.1f", a - f }')
  echo "| client + sway above the floor | $t_above ms | $l_above ms | $(ratio "$t_above" "$l_above") |"
  echo "| client peak resident memory (VmHWM) | $t_m MB | $l_m MB | $(ratio "$t_m" "$l_m") |"
  echo "| SIGTERM to exit | $t_e ms | $l_e ms | |"
  local ratio_both
  ratio_both=$(ratio "$t_both" "$l_both")
  summary+=("| two outputs of ${screen%@*} at scale ${screen#*@} | $t_m MB | $l_m MB | $t_both ms | $l_both ms | $ratio_both |")
}

summary=()
for screen in "${screens[@]}"; do
  bench_screen
  echo
done
echo "| Screen (medians of $runs runs) | toddle peak RSS | lean-wayland peak RSS | toddle + sway per 60 s |" \
  "lean-wayland + sway per 60 s | toddle / lean |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
printf '%s\n' "${summary[@]}"
