#!/usr/bin/env bash
# Records a Windows program (normally the saver in its full-screen mode) to an animated GIF.
#   usage: tools/wine/record.sh OUT.gif [SECONDS] EXE [ARGS...]
# SECONDS defaults to 25 and ARGS to "/s". Runs in the rig (prefix.sh, with-display.sh: a private
# Xvfb when there is no $DISPLAY), starts EXE ARGS, takes a screenshot about every 200 ms for
# SECONDS, then moves the mouse to a new place on each following shot until the program ends
# (the saver ends on pointer movement), and assembles the shots into OUT.gif with each frame
# shown for as long as it really lasted. Fails if the program does not end within
# $TODDLE_RECORD_END_WAIT seconds (default 20) of the first movement, or ends with a non-zero
# code; the GIF is written in any case. $TODDLE_RECORD_SCALE sets the GIF's size in percent of
# the screen (default 50).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

usage() {
  echo "usage: ${0##*/} OUT.gif [SECONDS] EXE [ARGS...]" >&2
  exit 2
}

[ $# -ge 2 ] || usage
out=$1
shift
seconds=25
if [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ $# -ge 1 ] || usage
exe=$1
shift
[ $# -ge 1 ] || set -- /s
[ -f "$exe" ] || { toddle_wine_say "no such program: $exe"; exit 2; }
case "$out" in *.gif) ;; *) toddle_wine_say "OUT must end in .gif: $out"; exit 2 ;; esac
out=$(realpath -m -- "$out")
exe=$(realpath -- "$exe")

# Outside the rig: make the prefix, then run this script again inside with-display.sh.
if [ -z "${TODDLE_WINE_LOCKED:-}" ]; then
  bash "$here/prefix.sh"
  exec bash "$here/with-display.sh" bash "${BASH_SOURCE[0]}" "$out" "$seconds" "$exe" "$@"
fi

end_wait=${TODDLE_RECORD_END_WAIT:-20}
scale=${TODDLE_RECORD_SCALE:-50}
period_us=200000
frames=$(mktemp -d "${TMPDIR:-/tmp}/toddle-record.XXXXXX")
app_pid=""

now_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

app_gone() { toddle_pid_gone "$app_pid"; }

cleanup() {
  # The program itself is ended by with-display.sh's clean-up (wineserver -k) if still running.
  rm -rf "$frames"
}
trap cleanup EXIT

bash "$here/run-exe.sh" "$exe" "$@" &
app_pid=$!

# The pointer positions visited to end the program: each differs from the one before.
positions=("100 100" "900 120" "200 600" "800 650" "512 300" "300 420")
start=$(now_us)
record_end=$((start + seconds * 1000000))
move_deadline=""
moves=0
failures=0
times=()
n=0
ended_by_itself=""
while :; do
  t=$(now_us)
  if app_gone; then
    [ -z "$move_deadline" ] && ended_by_itself=$(((t - start) / 1000000))
    break
  fi
  if [ -n "$move_deadline" ] && [ "$t" -ge "$move_deadline" ]; then
    break
  fi
  # Raw shots are quick to take (about 30 ms) and gzip keeps the mostly black frames small;
  # ImageMagick reads them back by their gzip signature despite the .xwd name.
  file=$(printf '%s/f%05d.xwd' "$frames" "$n")
  if import -window root -silent xwd:- 2>"$frames/import.log" | gzip -1 >"$file"; then
    times+=("$t")
    n=$((n + 1))
    failures=0
  else
    rm -f "$file"
    failures=$((failures + 1))
    if [ "$failures" -ge 5 ]; then
      toddle_wine_say "screenshots fail on $DISPLAY:"
      cat "$frames/import.log" >&2
      exit 1
    fi
  fi
  if [ "$t" -ge "$record_end" ]; then
    [ -z "$move_deadline" ] && move_deadline=$((t + end_wait * 1000000))
    read -r x y <<<"${positions[moves % ${#positions[@]}]}"
    xdotool mousemove "$x" "$y"
    moves=$((moves + 1))
  fi
  # Next shot on the 200 ms grid; when a shot ran late, the next one follows at once.
  next=$((start + (n > 0 ? n : 1) * period_us))
  now=$(now_us)
  if [ "$next" -gt "$now" ]; then
    wait_us=$((next - now))
    sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"
  fi
done
finished=$(now_us)

status=0
if app_gone; then
  set +e
  wait "$app_pid"
  app_status=$?
  set -e
  if [ -n "$ended_by_itself" ]; then
    toddle_wine_say "the program ended by itself after ${ended_by_itself}s (exit code $app_status)"
    status=1
  elif [ "$app_status" -ne 0 ]; then
    toddle_wine_say "the program ended with exit code $app_status"
    status=1
  fi
else
  toddle_wine_say "the program did not end within ${end_wait}s of the mouse moving ($moves moves); stopping it"
  kill -TERM "$app_pid" 2>/dev/null || true
  status=1
fi

if [ "$n" -eq 0 ]; then
  toddle_wine_say "no screenshot was taken"
  exit 1
fi

# Each frame lasts until the next shot was taken (GIF delays are in 1/100 s).
args=()
for ((i = 0; i < n; i++)); do
  if ((i + 1 < n)); then
    delay=$(((times[i + 1] - times[i] + 5000) / 10000))
  else
    delay=$(((finished - times[i] + 5000) / 10000))
  fi
  ((delay >= 2)) || delay=2
  args+=(-delay "$delay" "$frames/$(printf 'f%05d.miff' "$i")")
done
# Scale every shot on its own first: a whole recording at full size exceeds ImageMagick's
# default resource limits.
mogrify -path "$frames" -format miff -scale "${scale}%" "$frames"/f*.xwd
mkdir -p "$(dirname "$out")"
convert "${args[@]}" -loop 0 -layers Optimize "$out"

span_us=$((times[n - 1] - times[0]))
fps="n/a"
((n > 1 && span_us > 0)) && fps=$(awk -v n="$n" -v s="$span_us" 'BEGIN { printf "%.1f", (n - 1) * 1e6 / s }')
echo "wrote $out ($n frames, $fps frames per second)"
exit "$status"
