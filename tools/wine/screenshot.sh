#!/usr/bin/env bash
# Saves a screenshot of the whole current X display ($DISPLAY) as a picture file.
#   usage: tools/wine/screenshot.sh OUT.png
# The file type follows OUT's extension (ImageMagick). Use it inside with-display.sh, or on a
# person's display.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: ${0##*/} OUT.png" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "${0##*/}: no DISPLAY (run it inside tools/wine/with-display.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$1")"
import -window root -silent "$1"
