#!/usr/bin/env bash
# The Windows installer under Wine's msiexec, each case in a fresh prefix of its own
# (build/wineprefix-msi, made again for every case), so that the rig's shared prefix never
# holds an installed Toddle and every case starts from a system that never had one.
#   usage: tests/e2e/installer.sh CASE VERSION MSI SAVER_E2E_EXE DIALOG_TEXT_EXE
# VERSION is the release's (the Makefile's), MSI the package make dist made of it, SAVER_E2E_EXE
# the saver's end-to-end program (it plays the host for the installed toddle.scr), DIALOG_TEXT_EXE
# the helper that reads and closes another program's message box. Cases:
#   InstallRunRemove   a silent install puts toddle.scr in the 64-bit system folder and one Apps
#                      entry with the package's name, version, publisher, home page, icon and
#                      licence; the installed file draws the intro (saver_e2e's check); a
#                      silent removal leaves the files and the registry as they were before
#   UpgradeDowngradeRemove   a package of an earlier version (built here from the same document,
#                      with a toddle.scr that differs) is replaced in place by this one: one
#                      entry, the new file; that earlier package is then refused, silently
#                      with an error status, interactively with the downgrade message, and
#                      changes nothing; removal leaves no trace
# Prints a line per check ("ok: ..." or "FAILED: ...") and returns non-zero if one failed.
# Needs a display for the saver: outside the rig it runs itself inside with-display.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ $# -eq 5 ] || { echo "usage: ${0##*/} CASE VERSION MSI SAVER_E2E_EXE DIALOG_TEXT_EXE" >&2; exit 2; }
case_name=$1 version=$2
[ -f "$3" ] || { echo "${0##*/}: no package $3 (make msi or make dist makes it)" >&2; exit 1; }
msi=$(realpath -- "$3")
saver_e2e=$(realpath -- "$4")
dialog_text=$(realpath -- "$5")
case "$case_name" in InstallRunRemove | UpgradeDowngradeRemove) ;; *) echo "${0##*/}: no case $case_name" >&2; exit 2 ;; esac

export TODDLE_WINEPREFIX="$repo/build/wineprefix-msi"
# shellcheck source-path=SCRIPTDIR source=../../tools/wine/env.sh
source "$repo/tools/wine/env.sh"
if [ -z "${TODDLE_WINE_LOCKED:-}" ] || [ -z "${DISPLAY:-}" ]; then
  exec bash "$repo/tools/wine/with-display.sh" bash "${BASH_SOURCE[0]}" "$@"
fi

# Its files (the logs, the earlier package, the snapshots, saver_e2e's screenshots) stay after
# the run, in the build tree beside the package's.
work="$repo/build/installer-test/$case_name"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }
check() {  # NAME COMMAND...: the check passes when COMMAND does
  local name=$1
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}
lists() {  # EXPECTED ACTUAL
  [ "$1" = "$2" ] || { printf '  expected:\n%s\n  found:\n%s\n' "$1" "$2"; return 1; }
}

keeper_pid=""
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -z "$keeper_pid" ] || toddle_stop_pid "$keeper_pid"
}
trap cleanup EXIT

# A fresh prefix: the rig's settings (prefix.sh) on a new wineboot. One wineserver and one
# desktop serve the whole case: Wine writes a new display adapter key each time its desktop
# starts on a display, and the desktop ends a while after its last program, so a program that
# waits the whole case (dialog_text, looking for a window that never comes) keeps it up. The
# desktop has written its keys before the first snapshot, so that they are not taken for the
# package's.
"$WINESERVER" -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX" "$TODDLE_WINE_STAMP"
bash "$repo/tools/wine/prefix.sh"
"$WINESERVER" -p
"$WINE" "$dialog_text" 'a window that never comes' 3600000 >/dev/null 2>&1 &
keeper_pid=$!
desktop_ready=""
for _ in $(seq 1 100); do
  if "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Video' /s 2>/dev/null | grep -q 'GraphicsDriver.*winex11'; then
    desktop_ready=1
    break
  fi
  sleep 0.1
done
[ -n "$desktop_ready" ] || { echo "FAILED: Wine's desktop wrote no display driver key within 10 s"; exit 1; }

system32="$WINEPREFIX/drive_c/windows/system32"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
home_page=$(sed -n 's/^inline constexpr const char\* kHomePage = "\(.*\)";$/\1/p' "$repo/src/program/settings/ddr.h")
licence_line="$(sed -n 1p "$repo/LICENSE"); $(grep -m1 '^Copyright' "$repo/LICENSE")"

# msiexec ARGS...: Wine's msiexec, its exit code in $msiexec_status: 0 when done. Windows
# Installer's 1603 (a fatal error, as when a launch condition refuses) reaches Linux as its
# low byte, 67.
fatal_error=$((1603 % 256))
msiexec() {
  set +e
  "$WINE" msiexec "$@" >/dev/null 2>&1
  msiexec_status=$?
  set -e
}

# The Apps entries named Toddle, one line each: "KEY|DisplayName|DisplayVersion|Publisher|URLInfoAbout|Comments".
toddle_entries() {
  "$WINE" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
    function flush() { if (v["DisplayName"] == "Toddle") print key "|" v["DisplayName"] "|" v["DisplayVersion"] "|" v["Publisher"] "|" v["URLInfoAbout"] "|" v["Comments"]; delete v }
    /^HKEY_/ { flush(); key = $0; sub(/.*\\/, "", key); next }
    /^    [^ ]/ { line = $0; sub(/^    /, "", line); name = line; sub(/    .*/, "", name)
                  data = line; if (!sub(/^[^ ]+    REG_[A-Z_]+    /, "", data)) data = ""; v[name] = data }
    END { flush() }'
}
# The entry's fields after its key, for comparing with what is expected.
entry_fields() { cut -d'|' -f2-; }

# The whole registry as one line per key ("[KEY]") and per value ("[KEY] NAME=DATA"), for
# comparing before and after: regedit's export, its wrapped hex lines joined.
registry_snapshot() {  # OUT
  "$WINE" regedit /E "$(toddle_winpath "$work/export.reg")" >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' | awk '
    pending != "" { sub(/^[ \t]+/, ""); $0 = pending $0; pending = "" }
    /\\$/ { pending = substr($0, 1, length($0) - 1); next }
    /^\[/ { key = $0; print key; next }
    /^$/ || /^Windows Registry Editor/ { next }
    { print key " " $0 }' | LC_ALL=C sort >"$1"
  rm -f "$work/export.reg"
}
# Every folder of the prefix's drive C:, and every file with its size and time, one a line (a
# folder's own time changes with what comes and goes in it, so it is left out).
files_snapshot() {  # OUT
  (cd "$WINEPREFIX/drive_c" && { find . -type d -printf 'd %P\n'; find . ! -type d -printf '%y %P %s %T@\n'; } |
    LC_ALL=C sort) >"$1"
}

# After a removal the registry must hold what it held before, value for value. Windows
# Installer's own bookkeeping folders (the product lists under Classes\Installer and
# CurrentVersion\Installer, which Windows always has) may stay behind as keys without values,
# but none that names a product, a component or an upgrade code (a packed code of 32 hex digits).
registry_as_before() {  # BEFORE AFTER
  local removed added
  removed=$(LC_ALL=C comm -23 "$1" "$2")
  added=$(LC_ALL=C comm -13 "$1" "$2" | grep -vE \
    '^\[HKEY_LOCAL_MACHINE\\Software\\(Classes\\Installer|Microsoft\\Windows\\CurrentVersion\\Installer)(\\(Features|Products|UpgradeCodes|UserData|S-1-5-18|Components))*\]$' || true)
  [ -z "$removed" ] && [ -z "$added" ] && return 0
  [ -z "$removed" ] || printf '  gone since the install:\n%s\n' "$removed" | head -40
  [ -z "$added" ] || printf '  left by it:\n%s\n' "$added" | head -40
  return 1
}
# The files likewise; Windows Installer's cache folder, windows\Installer, may stay, empty.
files_as_before() {  # BEFORE AFTER
  local diff
  diff=$(diff "$1" "$2" | grep -E '^[<>]' | grep -vx '> d windows/Installer' || true)
  [ -z "$diff" ] && return 0
  printf '  changed (< before, > after):\n%s\n' "$diff" | head -40
  return 1
}

# The user's choice of saver, as Screen Saver Settings stores it: the upgrade case starts with
# Toddle chosen (as after an earlier install), and nothing the package does may change it.
desktop_key='HKCU\Control Panel\Desktop'
chosen_saver() {
  "$WINE" reg query "$desktop_key" /v SCRNSAVE.EXE 2>/dev/null | tr -d '\r' | sed -n 's/^ *SCRNSAVE.EXE *REG_SZ *//p'
}
if [ "$case_name" = UpgradeDowngradeRemove ]; then
  "$WINE" reg add "$desktop_key" /v SCRNSAVE.EXE /d 'C:\windows\system32\toddle.scr' /f >/dev/null 2>&1
fi

registry_snapshot "$work/registry-before.txt"
files_snapshot "$work/files-before.txt"

# What the package holds, to compare the installed file with.
mkdir -p "$work/package"
msiextract -C "$work/package" "$msi" >/dev/null
new_scr="$work/package/toddle.scr"

expected_entry() {  # VERSION: the entry's fields as the package of that version writes them
  printf 'Toddle|%s|The Toddle authors|%s|%s' "$1" "$home_page" "$licence_line"
}

installed_file_is() {  # SCR: that file is toddle.scr in the 64-bit system folder, none in the 32-bit one
  cmp -s "$1" "$system32/toddle.scr" && [ ! -e "$WINEPREFIX/drive_c/windows/syswow64/toddle.scr" ]
}
check_installed() {  # VERSION SCR: one entry of that version, and that file in the system folder
  check "one Apps entry, of version $1, with its publisher, home page and licence" \
    lists "$(expected_entry "$1")" "$(toddle_entries | entry_fields)"
  check "toddle.scr of version $1 is in the 64-bit system folder, and only there" installed_file_is "$2"
}

case "$case_name" in
InstallRunRemove)
  msiexec /i "$(toddle_winpath "$msi")" /qn /l*v "$(toddle_winpath "$work/install.log")"
  check "the silent install succeeds" [ "$msiexec_status" -eq 0 ]
  check_installed "$version" "$new_scr"
  # The entry's icon: Windows Installer keeps the package's icon for Apps in a folder named
  # after the product, and names it under the product's key.
  product_code=$(toddle_entries | cut -d'|' -f1)
  icon=$("$WINE" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
    sed -n 's/^    ProductIcon    REG_SZ    //p')
  icon_unix="$WINEPREFIX/drive_c/${icon#C:\\}"
  icon_unix=${icon_unix//\\//}
  icon_is_the_application_icon() {
    [ -n "$product_code" ] && [[ "$icon" == *"\\$product_code\\"* ]] &&
      cmp -s "$icon_unix" "$repo/src/program/saver/pictures/toddle.ico"
  }
  check "the Apps entry's icon is the application icon" icon_is_the_application_icon

  # The installed saver, run as Screen Saver Settings runs it (/s), draws the intro.
  set +e
  bash "$repo/tools/wine/run-exe.sh" "$saver_e2e" 'C:\windows\system32\toddle.scr' \
    SaverCoversTheScreenInBlackAndShowsTheIntro >"$work/saver_e2e.log" 2>&1
  saver_status=$?
  set -e
  # saver_e2e saves what it saw beside itself; a copy is kept with this case's files.
  cp -f "$(dirname "$saver_e2e")/screenshots/saver_intro.bmp" "$work/" 2>/dev/null || true
  check "the installed toddle.scr /s covers the screen and draws the intro (saver_e2e)" [ "$saver_status" -eq 0 ]
  [ "$saver_status" -eq 0 ] || sed 's/^/  /' "$work/saver_e2e.log"

  msiexec /x "$(toddle_winpath "$msi")" /qn /l*v "$(toddle_winpath "$work/remove.log")"
  check "the silent removal succeeds" [ "$msiexec_status" -eq 0 ]
  ;;

UpgradeDowngradeRemove)
  # The earlier version: the same document at 0.99, around a toddle.scr that differs from the
  # release's (a marker after its last section, which Windows ignores), so that the test can
  # tell which of the two is installed.
  earlier=0.99
  cp "$new_scr" "$work/toddle-$earlier.scr"
  printf 'toddle %s\n' "$earlier" >>"$work/toddle-$earlier.scr"
  bash "$repo/tools/dist/msi.sh" "$earlier" "$work/toddle-$earlier.scr" "$work/toddle-$earlier.msi" >/dev/null
  old_msi="$work/toddle-$earlier.msi"

  msiexec /i "$(toddle_winpath "$old_msi")" /qn /l*v "$(toddle_winpath "$work/install-$earlier.log")"
  check "the earlier version installs" [ "$msiexec_status" -eq 0 ]
  check_installed "$earlier" "$work/toddle-$earlier.scr"
  old_entry=$(toddle_entries | cut -d'|' -f1)

  msiexec /i "$(toddle_winpath "$msi")" /qn /l*v "$(toddle_winpath "$work/upgrade.log")"
  check "the upgrade succeeds" [ "$msiexec_status" -eq 0 ]
  check_installed "$version" "$new_scr"
  entry_gone() { ! "$WINE" reg query "$uninstall_key\\$1" >/dev/null 2>&1; }
  check "the earlier version's entry is gone" entry_gone "$old_entry"
  check "the user's choice of saver still names toddle.scr in the system folder" \
    lists 'C:\windows\system32\toddle.scr' "$(chosen_saver)"

  # Silently, as an administrator's deployment would: refused with Windows Installer's error.
  msiexec /i "$(toddle_winpath "$old_msi")" /qn /l*v "$(toddle_winpath "$work/downgrade.log")"
  check "the earlier version over the later one is refused (silent, status 1603)" [ "$msiexec_status" -eq "$fatal_error" ]
  # Interactively, as a person would run it: Windows Installer's message box says why, and
  # OK ends it with the same refusal. Its screenshot is kept as downgrade.png.
  "$WINE" msiexec /i "$(toddle_winpath "$old_msi")" >/dev/null 2>&1 &
  ui_pid=$!
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^Install Failed$' >/dev/null 2>&1 && break
    toddle_pid_gone "$ui_pid" && break
    sleep 0.2
  done
  import -window root -silent "$work/downgrade.png" 2>/dev/null || true
  # Its controls' texts, in a fixed order (the order Wine lists them in is its own).
  dialog=$("$WINE" "$dialog_text" 'Install Failed' 10000 2>/dev/null | tr -d '\r' | LC_ALL=C sort || true)
  # OK ends it; when the box was never found, nothing will, so it is stopped after 20 s.
  for _ in $(seq 1 100); do
    toddle_pid_gone "$ui_pid" && break
    sleep 0.2
  done
  toddle_pid_gone "$ui_pid" || { echo "  msiexec still runs 20 s after the box was closed; stopping it"; toddle_stop_pid "$ui_pid"; }
  set +e
  wait "$ui_pid"
  ui_status=$?
  set -e
  check "the refusal says why, in a message box (see downgrade.png)" \
    lists "$(printf 'A later version of Toddle is already installed. To install this one, remove that one first in Apps.\nOK')" \
    "$dialog"
  check "the refused install ends with status 1603" [ "$ui_status" -eq "$fatal_error" ]
  check_installed "$version" "$new_scr"

  msiexec /x "$(toddle_winpath "$msi")" /qn /l*v "$(toddle_winpath "$work/remove.log")"
  check "the silent removal succeeds" [ "$msiexec_status" -eq 0 ]
  ;;
esac

check "no Apps entry is left" lists "" "$(toddle_entries)"
check "the system folder has no toddle.scr" test ! -e "$system32/toddle.scr"
registry_snapshot "$work/registry-after.txt"
files_snapshot "$work/files-after.txt"
check "the registry is as it was before the install" registry_as_before "$work/registry-before.txt" "$work/registry-after.txt"
check "the files are as they were before the install" files_as_before "$work/files-before.txt" "$work/files-after.txt"

echo "msi.$case_name: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
