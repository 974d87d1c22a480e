#!/usr/bin/env bash
# make bench: whole-process figures of toddle.scr under Wine, each beside the same figure of
# two floors built the same way: blank.scr, the least a screen saver can be (for start-up,
# memory and exit), and lean.scr, the least an animated saver can be (a sprite-sized picture
# moved every 200 ms; for the CPU a running saver costs). Then the same CPU figures of
# toddle.scr and lean.scr at a display scale of 150 % (the prefix's LogPixels 144), where
# toddle.scr draws its pictures from copies scaled once from the 2x renders and lean.scr's
# sprite is its walking frame's size at that scale. Then the native micro-benchmark of one
# animation tick.
#   usage: benchmarks/bench.sh [--seconds N] [--runs N] WINDOWS_BUILD_DIR NATIVE_BUILD_DIR
# --seconds: how long CPU time is measured per run (after a settling time), scaled to 60 s;
# --runs: how many runs of each saver. The order of the savers rotates from run to run, so
# machine noise hits all alike; the table shows medians and the ratios of toddle to the floor
# each row is measured against.
#
# How each figure is taken:
# - CPU time and peak memory: the saver is started here with `wine64 SCR /s`, which runs the
#   Windows process as this very Linux process, so /proc/<pid>/stat (utime + stime, 10 ms
#   ticks) and /proc/<pid>/status (VmHWM) are its own figures. (Under Wine 8 GetProcessTimes on
#   another process returns the caller's times, so it cannot be used; GetProcessMemoryInfo
#   does agree with VmHWM.) The same window's CPU time of the prefix's wineserver and of the
#   X server is shown too: part of a Wine program's work is done there.
# - First frame (/s), the preview's window (/p), the exit: bench_probe.exe, timing with
#   QueryPerformanceCounter from CreateProcess (see bench_probe.cpp).
#
# Everything runs in a Wine prefix of the benchmarks' own (build/wineprefix-bench, or
# $TODDLE_BENCH_PREFIX), made once, and on a private Xvfb ($TODDLE_BENCH_SCREEN, default
# 1920x1080x24), so it never meets the test rig's prefix or a person's display. Two things of
# a bare Xvfb that no desktop has are evened out, so that the figures are the program's own:
# there is no window manager, and Wine then waits 2 s for one whenever a full-screen window is
# hidden (the bench prefix turns Wine's window-manager integration off: X11 Driver "Managed" =
# "N", as the test rig's prefix does); and there is no X resource database (see below).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../tools/wine/env.sh
source "$here/../tools/wine/env.sh"
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$here/measure.sh"

seconds=20
runs=3
settle=5  # seconds after start before CPU time is counted: start-up and the intro
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "usage: ${0##*/} [--seconds N] [--runs N] WINDOWS_BUILD_DIR NATIVE_BUILD_DIR" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: ${0##*/} [--seconds N] [--runs N] WINDOWS_BUILD_DIR NATIVE_BUILD_DIR" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "seconds and runs must be positive whole numbers" >&2; exit 2; }
win_dir=$(realpath -- "$1")
native_dir=$(realpath -- "$2")

toddle_scr="$win_dir/toddle.scr"
floor_scr="$win_dir/benchmarks/blank.scr"
lean_scr="$win_dir/benchmarks/lean.scr"
probe="$win_dir/benchmarks/bench_probe.exe"
tick_bench="$native_dir/benchmarks/toddle_tick_bench"
for f in "$toddle_scr" "$floor_scr" "$lean_scr" "$probe" "$tick_bench"; do
  [ -f "$f" ] || { toddle_wine_say "missing $f (build it first: make bench builds everything)"; exit 1; }
done

# The bench's own prefix, made (once) and set up like the test rig's by prefix.sh.
export TODDLE_WINEPREFIX=${TODDLE_BENCH_PREFIX:-$TODDLE_ROOT/build/wineprefix-bench}
# shellcheck source=../tools/wine/env.sh
source "$here/../tools/wine/env.sh"
bash "$here/../tools/wine/prefix.sh"
exec {lock_fd}>"$TODDLE_WINE_LOCK"
flock -n "$lock_fd" || { toddle_wine_say "waiting for another run on $WINEPREFIX"; flock "$lock_fd"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/toddle-bench.XXXXXX")
saver_pid=""

dpi=96
# The prefix's display scale: every Wine program started after it (a new wineserver) reads it.
set_dpi() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1 || true
  dpi=$1
}

cleanup() {
  [ -n "$saver_pid" ] && toddle_stop_pid "$saver_pid"
  [ "$dpi" = 96 ] || set_dpi 96
  [ -d "$WINEPREFIX" ] && "$WINESERVER" -k >/dev/null 2>&1 || true
  toddle_x_stop
  rm -rf "$work"
}
bench_cleanup cleanup

# --- The display ----------------------------------------------------------------------------

screen=${TODDLE_BENCH_SCREEN:-1920x1080x24}
# A desktop session's X server carries a resource database (RESOURCE_MANAGER, loaded at log-in);
# a bare Xvfb has none, and then Xlib looks for ~/.Xdefaults files again on every lookup, which
# Wine makes each time a font is selected into a DC (several times per painted frame). The
# bench's display gets a one-line database, as a desktop has, so that this is not counted.
# The server does not keep the prefix's lock (closed for the call).
toddle_x_start --screen "$screen" --resources "$(printf 'Xft.dpi:\t96\n')" {lock_fd}>&- || exit 1

# --- Measuring ------------------------------------------------------------------------------

now_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}
clk_tck=$(getconf CLK_TCK)

# CPU time (user + system) of a process in ms; empty when it is gone.
cpu_ms() {
  awk -v hz="$clk_tck" '{ sub(/^.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat" 2>/dev/null || true
}

# The wineserver of the bench prefix (its environment names the prefix).
wineserver_pid() {
  local p
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    if tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${p#/proc/}"
      return
    fi
  done
}

probe() {
  "$WINE" "$probe" "$@"
}

# Appends "saver metric value" lines to the results file.
record() {
  echo "$1 $2 $3" >>"$work/results"
}

# One run of one saver: first frame, preview (unless "cpu-only"), then CPU, memory and exit
# over a long /s run.
run_saver() {
  local name=$1 scr=$2 title=$3 what=${4:-all} out line
  local winscr
  winscr=$(toddle_winpath "$scr")

  if [ "$what" != cpu-only ]; then
    out=$(probe first-frame "$winscr") || { toddle_wine_say "$name: first frame: $out"; return 1; }
    record "$name" first_frame_ms "${out##* }"
    out=$(probe preview "$winscr") || { toddle_wine_say "$name: preview: $out"; return 1; }
    while read -r line; do record "$name" $line; done <<<"$out"
  fi

  probe park
  local server t_a t_b cpu_a cpu_b srv_a srv_b x_a x_b hwm status
  "$WINE" "$scr" /s &
  saver_pid=$!
  sleep "$settle"
  server=$(wineserver_pid)
  t_a=$(now_us)
  cpu_a=$(cpu_ms "$saver_pid")
  srv_a=$(cpu_ms "${server:-0}")
  x_a=$(cpu_ms "$TODDLE_X_PID")
  record "$name" startup_cpu_ms "$cpu_a"
  sleep "$seconds"
  t_b=$(now_us)
  cpu_b=$(cpu_ms "$saver_pid")
  srv_b=$(cpu_ms "${server:-0}")
  x_b=$(cpu_ms "$TODDLE_X_PID")
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$saver_pid/status" 2>/dev/null || true)
  [ -n "$cpu_b" ] && [ -n "$hwm" ] || { toddle_wine_say "$name ended by itself during the CPU run"; return 1; }
  local span=$((t_b - t_a))
  record "$name" cpu_per_60s_ms "$(awk -v a="$cpu_a" -v b="$cpu_b" -v s="$span" 'BEGIN { print (b - a) * 60e6 / s }')"
  [ -n "$server" ] && [ -n "$srv_b" ] &&
    record "$name" wineserver_cpu_per_60s_ms "$(awk -v a="$srv_a" -v b="$srv_b" -v s="$span" 'BEGIN { print (b - a) * 60e6 / s }')"
  record "$name" xserver_cpu_per_60s_ms "$(awk -v a="$x_a" -v b="$x_b" -v s="$span" 'BEGIN { print (b - a) * 60e6 / s }')"
  # What the machine pays: the process, the prefix's wineserver and the X server together.
  [ -n "$server" ] && [ -n "$srv_b" ] &&
    record "$name" total_cpu_per_60s_ms "$(awk -v a="$cpu_a" -v b="$cpu_b" -v sa="$srv_a" -v sb="$srv_b" \
      -v xa="$x_a" -v xb="$x_b" -v s="$span" 'BEGIN { print ((b - a) + (sb - sa) + (xb - xa)) * 60e6 / s }')"
  record "$name" peak_rss_kib "$hwm"

  out=$(probe exit "$title") || { toddle_wine_say "$name: exit: $out"; return 1; }
  while read -r line; do record "$name" $line; done <<<"$out"
  set +e
  wait "$saver_pid"
  status=$?
  set -e
  saver_pid=""
  [ "$status" -eq 0 ] || { toddle_wine_say "$name ended with exit code $status"; return 1; }
}

: >"$work/results"
echo "Warming up Wine (the first start of a session is slower than any later one)..."
probe park
probe first-frame "$(toddle_winpath "$toddle_scr")" >/dev/null
probe first-frame "$(toddle_winpath "$floor_scr")" >/dev/null
: >"$work/results"

savers=(toddle lean floor)
run_one() {
  case "$1" in
    toddle) run_saver toddle "$toddle_scr" "Setting Window" ;;
    lean) run_saver lean "$lean_scr" "Lean animator" cpu-only ;;
    floor) run_saver floor "$floor_scr" "Blank saver" ;;
  esac
}
started=$SECONDS
for ((run = 1; run <= runs; run++)); do
  echo "Run $run of $runs ($((SECONDS - started)) s so far)..."
  for ((k = 0; k < 3; k++)); do run_one "${savers[(run - 1 + k) % 3]}"; done
done
# At 150 %: toddle.scr and lean.scr alone, their order alternating from run to run.
set_dpi 144
probe park
for ((run = 1; run <= runs; run++)); do
  echo "Run $run of $runs at 144 DPI ($((SECONDS - started)) s so far)..."
  if ((run % 2)); then order=(toddle lean); else order=(lean toddle); fi
  for saver in "${order[@]}"; do
    case "$saver" in
      toddle) run_saver toddle144 "$toddle_scr" "Setting Window" cpu-only ;;
      lean) run_saver lean144 "$lean_scr" "Lean animator" cpu-only ;;
    esac
  done
done
set_dpi 96

record toddle scr_bytes "$(stat -c %s "$toddle_scr")"
record lean scr_bytes "$(stat -c %s "$lean_scr")"
record floor scr_bytes "$(stat -c %s "$floor_scr")"
# As built the files carry their symbols and debug sections; stripped copies show the rest.
if command -v x86_64-w64-mingw32-strip >/dev/null; then
  x86_64-w64-mingw32-strip -o "$work/toddle-stripped.scr" "$toddle_scr"
  x86_64-w64-mingw32-strip -o "$work/floor-stripped.scr" "$floor_scr"
  record toddle stripped_bytes "$(stat -c %s "$work/toddle-stripped.scr")"
  record floor stripped_bytes "$(stat -c %s "$work/floor-stripped.scr")"
fi
mkdir -p "$native_dir"
cp "$work/results" "$native_dir/wine-runs.txt"

# --- The table ------------------------------------------------------------------------------

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
value() {
  awk -v s="$1" -v m="$2" '$1 == s && $2 == m { print $3 }' "$work/results" | median
}

echo
echo "toddle.scr against two floors under Wine on Xvfb ${screen%x*}: lean.scr (an animated sprite, the"
echo "floor for CPU) and blank.scr (a black window, the floor for start-up, memory and exit);"
echo "medians of $runs runs; CPU over ${seconds} s after ${settle} s of running, scaled to 60 s (10 ms resolution)."
echo
printf '%-52s %11s %11s %11s %7s %7s\n' metric toddle lean floor /lean /floor
# A row: the three medians, and toddle's ratio to the floor the row is measured against
# ("lean" or "floor"; "both" shows both).
row() {
  local label=$1 metric=$2 unit=$3 scale=$4 against=$5 t l f
  t=$(value toddle "$metric")
  l=$(value lean "$metric")
  f=$(value floor "$metric")
  [ -n "$t" ] || return 0
  awk -v lb="$label" -v t="$t" -v l="$l" -v f="$f" -v u="$unit" -v k="$scale" -v a="$against" 'BEGIN {
    rl = (a != "floor" && l != "" && l > 0) ? sprintf("%.2f", t / l) : "";
    rf = (a != "lean" && f != "" && f > 0) ? sprintf("%.2f", t / f) : "";
    sl = (l == "") ? "-" : sprintf("%.1f %s", l / k, u);
    sf = (f == "") ? "-" : sprintf("%.1f %s", f / k, u);
    printf "%-52s %11s %11s %11s %7s %7s\n", lb, sprintf("%.1f %s", t / k, u), sl, sf, rl, rf
  }'
}
row "CPU per 60 s of /s: process, wineserver, X server" total_cpu_per_60s_ms ms 1 lean
row "  the process itself (user+system)" cpu_per_60s_ms ms 1 lean
row "  the prefix's wineserver, same window" wineserver_cpu_per_60s_ms ms 1 lean
row "  the X server, same window" xserver_cpu_per_60s_ms ms 1 lean
row "CPU time of the first ${settle} s (start-up and intro)" startup_cpu_ms ms 1 floor
row "peak resident memory (VmHWM)" peak_rss_kib MB 1024 floor
row "process start to first painted frame, /s" first_frame_ms ms 1 floor
row "process start to its window shown in the pane, /p" preview_shown_ms ms 1 floor
row "pane destroyed to process exit, /p" preview_close_ms ms 1 floor
row "ending pointer movement to process exit, /s" exit_ms ms 1 floor
row "  pointer movements made until it ended (3 expected)" exit_moves "" 1 floor
row "size of the .scr, as built" scr_bytes KB 1024 floor
row "size of the .scr, stripped of symbols" stripped_bytes KB 1024 floor
echo
echo "At a display scale of 150 % (144 DPI; toddle.scr draws copies scaled once from its 2x renders,"
echo "lean.scr a sprite of the walking frame's size at that scale): medians of $runs runs."
echo
printf '%-52s %11s %11s %7s\n' metric toddle lean /lean
# A row of the 150 % runs: the two medians and toddle's ratio to lean.
row144() {
  local label=$1 metric=$2 unit=$3 scale=$4 t l
  t=$(value toddle144 "$metric")
  l=$(value lean144 "$metric")
  [ -n "$t" ] || return 0
  awk -v lb="$label" -v t="$t" -v l="$l" -v u="$unit" -v k="$scale" 'BEGIN {
    r = (l != "" && l > 0) ? sprintf("%.2f", t / l) : "";
    sl = (l == "") ? "-" : sprintf("%.1f %s", l / k, u);
    printf "%-52s %11s %11s %7s\n", lb, sprintf("%.1f %s", t / k, u), sl, r
  }'
}
row144 "CPU per 60 s of /s: process, wineserver, X server" total_cpu_per_60s_ms ms 1
row144 "  the process itself (user+system)" cpu_per_60s_ms ms 1
row144 "  the prefix's wineserver, same window" wineserver_cpu_per_60s_ms ms 1
row144 "  the X server, same window" xserver_cpu_per_60s_ms ms 1
row144 "peak resident memory (VmHWM)" peak_rss_kib MB 1024
echo
echo "Raw values per run: $native_dir/wine-runs.txt"
echo
echo "One animation tick on the headless model, 1920 x 1080 (toddle_tick_bench):"
"$tick_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1
