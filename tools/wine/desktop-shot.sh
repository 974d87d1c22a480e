#!/usr/bin/env bash
# Screenshots a Windows program inside a Wine virtual desktop, where Wine draws title bars
# itself (the rig's Xvfb has no window manager), then ends it with the prefix's server.
#   usage: tools/wine/desktop-shot.sh OUT.png EXE [ARGS...]
# The shot is taken once the desktop shows more than its plain background, or after 20 s.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

if [ $# -lt 2 ]; then
  echo "usage: ${0##*/} OUT.png EXE [ARGS...]" >&2
  exit 2
fi
if [ "${TODDLE_DESKTOP_SHOT_INNER:-}" != 1 ]; then
  bash "$here/prefix.sh"
  TODDLE_DESKTOP_SHOT_INNER=1 exec bash "$here/with-display.sh" bash "$0" "$@"
fi
out=$(realpath -m -- "$1")
exe=$(toddle_winpath "$2")
shift 2

"$WINE" explorer /desktop=toddle,800x600 "$exe" "$@" >/dev/null 2>&1 &
pid=$!
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; wait "$pid" 2>/dev/null || true' EXIT
shot=$(mktemp --suffix=.png)
for _ in $(seq 1 40); do
  sleep 0.5
  import -window root "$shot" 2>/dev/null || continue
  # The empty desktop is one flat colour; a window brings many.
  if [ "$(identify -format %k "$shot")" -gt 16 ]; then
    sleep 1  # let the window finish painting
    break
  fi
done
import -window root "$out"
rm -f "$shot"
echo "wrote $out"
