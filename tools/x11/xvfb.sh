# shellcheck shell=bash
# A private Xvfb for the Linux hack's scripts (make run-native's recording, the hack's
# benchmark). Source it (bash), then:
#   toddle_xvfb_start SCREEN   starts Xvfb (SCREEN e.g. 1920x1080x24) on a free display number,
#                              exports DISPLAY and sets TODDLE_XVFB_PID; fails if it does not start
#   toddle_xvfb_stop           stops it by that PID (TERM, then KILL after 5 s)
# The process helpers toddle_pid_gone and toddle_stop_pid come from the rig's env.sh.

# shellcheck source=../wine/env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wine/env.sh"

TODDLE_XVFB_PID=""

toddle_xvfb_start() {
  local screen=$1 number="" i file
  command -v Xvfb >/dev/null || { toddle_wine_say "Xvfb is not installed (run tools/deps.sh)"; return 1; }
  file=$(mktemp "${TMPDIR:-/tmp}/toddle-xvfb.XXXXXX")
  # Xvfb writes its display number to descriptor 3 once it takes connections. Its own
  # session keeps a Ctrl-C in the terminal from ending it before the programs that use it.
  setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$file" </dev/null >/dev/null 2>&1 &
  TODDLE_XVFB_PID=$!
  for ((i = 0; i < 400; i++)); do
    read -r number <"$file" && [[ "$number" =~ ^[0-9]+$ ]] && break
    toddle_pid_gone "$TODDLE_XVFB_PID" && break
    sleep 0.05
  done
  rm -f "$file"
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    toddle_wine_say "Xvfb did not start"
    toddle_xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
}

toddle_xvfb_stop() {
  if [ -n "$TODDLE_XVFB_PID" ]; then toddle_stop_pid "$TODDLE_XVFB_PID"; fi
  TODDLE_XVFB_PID=""
}
