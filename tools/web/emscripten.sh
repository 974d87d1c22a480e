#!/usr/bin/env bash
# Runs a command (emcmake, cmake --build) with Debian's emscripten set up for this machine:
# emscripten's JavaScript optimiser needs Debian's node modules (acorn) when the node on PATH
# is not Debian's. Its system libraries come prebuilt in its frozen cache, so nothing is
# downloaded or built there.
set -euo pipefail
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
exec "$@"
