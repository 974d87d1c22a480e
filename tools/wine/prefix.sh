#!/usr/bin/env bash
# Makes the rig's private Wine prefix (build/wineprefix) once, and keeps its settings current.
#   usage: tools/wine/prefix.sh
# A new prefix takes 10-40 s (wineboot -i). When the prefix is complete and its settings match
# this script, it returns at once. The stamp file is written last, so an interrupted run is
# redone from scratch next time; changed settings are re-imported without remaking the prefix.
# Settings: Japanese font names mapped to the IPA Gothic fonts (so text in "ＭＳ Ｐゴシック"
# renders), no crash dialog (a crash ends the process instead of waiting for a click), and
# windows not handed to a window manager (see below).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=env.sh
source "$here/env.sh"

# The registry settings, as .reg text. The font names must be exact: the program asks for the
# full-width Japanese name. Replacements make the name a real font family in Wine (enumerable,
# and GetTextFace reports it), backed by the installed IPA font.
# Managed=N: the rig's Xvfb has no window manager, and Wine waits 2 s for one to acknowledge
# every managed window that is destroyed or hidden, which delays each process end by 2 s.
# Unmanaged windows end at once; keyboard, mouse and SendInput still reach them.
registry_settings() {
  cat <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
"ＭＳ ゴシック"="IPAGothic"
"MS Gothic"="IPAGothic"
"MS UI Gothic"="IPAPGothic"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

REG
}

# The stamp records which settings the prefix has, so a change here re-applies them.
wanted_stamp=$( { registry_settings; echo "$WINE $WINEARCH marlett"; } | sha256sum | cut -c1-16)

stamp_current() {
  [ -f "$TODDLE_WINE_STAMP" ] && [ "$(cat "$TODDLE_WINE_STAMP")" = "$wanted_stamp" ]
}

stamp_current && exit 0

for tool in "$WINE" "$WINESERVER" iconv; do
  command -v "$tool" >/dev/null || { toddle_wine_say "missing $tool (run tools/deps.sh)"; exit 1; }
done
fc-list IPAPGothic family | grep -q . ||
  { toddle_wine_say "font IPAPGothic not found (package fonts-ipafont-gothic)"; exit 1; }

mkdir -p "$(dirname "$TODDLE_WINE_LOCK")"
# The run lock keeps other runs' Wine programs off the prefix while it is made; inside a rig
# run (with-display.sh, which says so by TODDLE_WINE_LOCKED) it is already held. The second
# lock keeps programs of that same run (say, tests run in parallel) from making it twice.
exec {run_lock_fd}>"$TODDLE_WINE_LOCK"
[ -n "${TODDLE_WINE_LOCKED:-}" ] || flock "$run_lock_fd"
exec {make_lock_fd}>"$TODDLE_WINE_LOCK.make"
flock "$make_lock_fd"
stamp_current && exit 0

# Runs a Wine command. Wine's server outlives the commands that start it, so it must not
# inherit the locks. The command runs in the background so that INT or TERM reaches the trap
# below at once, which stops everything in the prefix instead of leaving wineboot running.
wine_cmd() {
  "$@" <&0 {run_lock_fd}>&- {make_lock_fd}>&- &
  wait $!
}
interrupted() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
trap 'interrupted 129' HUP

log=$(mktemp)
trap 'rm -f "$log"' EXIT

fail() {
  toddle_wine_say "$1; Wine said:"
  cat "$log" >&2
  exit 1
}

# Wine output goes to the log and is shown only on failure. No display is needed: wineboot
# runs headless, and its "updating" window must never appear on a person's screen.
if [ ! -f "$TODDLE_WINE_STAMP" ]; then
  started=$SECONDS
  wine_cmd "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  wine_cmd env -u DISPLAY "$WINE" wineboot -i >"$log" 2>&1 || fail "wineboot -i failed"
  wine_cmd "$WINESERVER" -w >>"$log" 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -e "$WINEPREFIX/dosdevices/z:" ]; then
    fail "wineboot made no usable prefix"
  fi
  made_in=$((SECONDS - started))
fi

# regedit reads UTF-16 .reg files, which keeps the Japanese names intact whatever the locale.
reg_file="$WINEPREFIX/toddle-settings.reg"
{ printf '\xff\xfe'; registry_settings | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } >"$reg_file"
wine_cmd env -u DISPLAY "$WINE" regedit /S "$(toddle_winpath "$reg_file")" >>"$log" 2>&1 ||
  fail "importing $reg_file failed"
# The registry reaches the .reg files on disk only when the server ends.
wine_cmd "$WINESERVER" -w >>"$log" 2>&1 || true
grep -q 'Software\\\\Wine\\\\Fonts\\\\Replacements' "$WINEPREFIX/user.reg" ||
  fail "font settings missing from user.reg after import"

# Title bars draw their buttons with Wine's Marlett font, which this Wine does not find on
# its own ("0 1 r" instead of the symbols); a copy in the prefix's font folder is found.
marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$marlett" ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -f "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
fi

echo "$wanted_stamp" >"$TODDLE_WINE_STAMP.tmp"
mv "$TODDLE_WINE_STAMP.tmp" "$TODDLE_WINE_STAMP"
[ -n "${made_in:-}" ] && toddle_wine_say "made Wine prefix $WINEPREFIX in ${made_in}s"
exit 0
