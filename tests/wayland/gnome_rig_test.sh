#!/usr/bin/env bash
# tools/wayland/gnome.sh stops with a message and status 1 when the session's buses do not
# appear (here they cannot: their sockets' paths are longer than a socket's address may be),
# rather than starting the shell without them and leaving the test to wait for it.
#   gnome_rig_test.sh GNOME_SH
set -u
script=$1
top=$(mktemp -d)
chmod 0755 "$top"
dir=$top/$(printf 'd%.0s' {1..110})
mkdir -m 0755 "$dir"
err=$top/stderr
# In a process group of its own, so that whatever it leaves is ended with it.
setsid bash "$script" --dir "$dir" >/dev/null 2>"$err" </dev/null &
pid=$!
for ((i = 0; i < 300; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
running=0
if kill -0 "$pid" 2>/dev/null; then
  running=1
  kill -KILL -- "-$pid" 2>/dev/null
fi
wait "$pid"
status=$?
said=$(cat "$err")
rm -rf "$top"
if [ "$running" -eq 1 ]; then
  echo "FAIL: gnome.sh still ran 30 s after its buses failed; it said: $said"
  exit 1
fi
if [ "$status" -ne 1 ] || [[ "$said" != *"buses did not appear"* ]]; then
  echo "FAIL: gnome.sh ended with status $status and said: $said"
  exit 1
fi
echo "gnome.sh stopped with status 1: $said"
