#!/usr/bin/env bash
# Records the Linux hack in a window of its own to an animated GIF, on a private Xvfb of the
# window's size (800 x 600): what `make run-native` does without a display.
#   usage: tools/x11/record.sh OUT.gif SECONDS HACK
# Takes a screenshot about every 200 ms for SECONDS, then ends the hack with SIGTERM, as the
# daemon does, and assembles the shots with each frame shown as long as it really lasted.
# Fails if the hack ends before that or with a status other than 0; the GIF is written in any
# case.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../xserver.sh
source "$here/../xserver.sh"

[ $# -eq 3 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "usage: ${0##*/} OUT.gif SECONDS HACK" >&2; exit 2; }
out=$(realpath -m -- "$1")
seconds=$2
hack=$(realpath -- "$3")
case "$out" in *.gif) ;; *) toddle_say "OUT must end in .gif: $out"; exit 2 ;; esac

frames=$(mktemp -d "${TMPDIR:-/tmp}/toddle-record.XXXXXX")
hack_pid=""
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$hack_pid" ]; then toddle_stop_pid "$hack_pid"; fi
  toddle_x_stop
  rm -rf "$frames"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

toddle_x_start --screen 800x600x24 || exit 1
"$hack" &
hack_pid=$!

clock_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

start=$(clock_us)
end=$((start + seconds * 1000000))
times=()
while ! toddle_pid_gone "$hack_pid"; do
  t=$(clock_us)
  [ "$t" -ge "$end" ] && break
  if import -window root -silent "xwd:$frames/${#times[@]}.xwd" 2>/dev/null; then times+=("$t"); fi
  sleep 0.2
done

status=0
if toddle_pid_gone "$hack_pid"; then
  toddle_say "the hack ended before it was asked to"
  status=1
fi
kill -TERM "$hack_pid" 2>/dev/null || true
set +e
wait "$hack_pid"
hack_status=$?
set -e
hack_pid=""
[ "$hack_status" -eq 0 ] || { toddle_say "the hack ended with status $hack_status"; status=1; }
[ ${#times[@]} -gt 0 ] || { toddle_say "no screenshot was taken"; exit 1; }

# Each frame lasts until the next shot was taken (GIF delays are in 1/100 s).
args=()
for i in "${!times[@]}"; do
  until=$end
  [ $((i + 1)) -lt ${#times[@]} ] && until=${times[i + 1]}
  delay=$(((until - times[i] + 5000) / 10000))
  args+=(-delay "$((delay < 2 ? 2 : delay))" "$frames/$i.xwd")
done
mkdir -p "$(dirname "$out")"
convert "${args[@]}" -loop 0 -layers Optimize "$out"
echo "wrote $out (${#times[@]} frames)"
exit "$status"
