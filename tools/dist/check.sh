#!/usr/bin/env bash
# The release checks of make test: what the downloads, the Windows installer and the Debian
# package hold, that they are made again byte for byte, and that lintian finds no error in the
# package. The installer's behaviour under Windows Installer is tested under Wine (the windows
# suite's msi.* cases).
#   usage: tools/dist/check.sh DIST_DIR AGAIN_DIR
# DIST_DIR holds what make dist and make deb wrote; AGAIN_DIR what they wrote a second time
# (from the same source, into another folder).
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: ${0##*/} DIST_DIR AGAIN_DIR" >&2; exit 2; }
dist=$1 again=$2
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The release's version, written once: the file VERSION.
version=$(head -n 1 "$repo/VERSION" 2>/dev/null)
[[ "$version" =~ ^([0-9]+)\.([0-9]+)(\.([0-9]+))?$ ]] || { echo "${0##*/}: no version in $repo/VERSION" >&2; exit 2; }
# The same as a version block's numbers: each part read as a number, the fourth 0.
version_numbers="$((10#${BASH_REMATCH[1]})).$((10#${BASH_REMATCH[2]})).$((10#${BASH_REMATCH[4]:-0})).0"
zip="$dist/toddle-$version-windows-x64.zip"
msi="$dist/toddle-$version-windows-x64.msi"
tar="$dist/toddle-$version-linux-x86_64.tar.gz"
deb="$dist/toddle_$version-1_amd64.deb"
web="$dist/toddle-$version-web.zip"
passed=0 failed=0
check() {  # NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
lists() {  # EXPECTED ACTUAL: newline-separated lists that must be equal
  [ "$1" = "$2" ] || { printf '  expected:\n%s\n  found:\n%s\n' "$1" "$2"; return 1; }
}

license=$repo/LICENSE
check "the zip holds exactly LICENSE.txt, README.txt and toddle.scr" \
  lists "$(printf 'LICENSE.txt\nREADME.txt\ntoddle.scr')" "$(unzip -Z1 "$zip" 2>&1)"
check "the zip's LICENSE.txt is the licence, with CRLF lines" \
  bash -c "unzip -p '$zip' LICENSE.txt | tr -d '\r' | cmp -s - '$license' && unzip -p '$zip' LICENSE.txt | head -1 | grep -q \$'\r\$'"
check "the tarball holds exactly the hack, its idle watcher, its settings window, its XML, its manual page and the licence" \
  lists "$(printf 'toddle-%s/\ntoddle-%s/LICENSE\ntoddle-%s/toddle\ntoddle-%s/toddle-idle\ntoddle-%s/toddle-settings\ntoddle-%s/toddle.6\ntoddle-%s/toddle.xml' "$version" "$version" "$version" "$version" "$version" "$version" "$version")" \
  "$(tar -tzf "$tar" 2>&1)"
check "the tarball's LICENSE is the licence" bash -c "tar -xzOf '$tar' toddle-$version/LICENSE | cmp -s - '$license'"
check "the web zip holds exactly LICENSE.txt, README.txt and toddle.html" \
  lists "$(printf 'LICENSE.txt\nREADME.txt\ntoddle.html')" "$(unzip -Z1 "$web" 2>&1)"
check "the web zip's LICENSE.txt is the licence" bash -c "unzip -p '$web' LICENSE.txt | cmp -s - '$license'"
check "the web zip's page is one file: its program and pictures inside, nothing loaded from elsewhere" \
  bash -c "unzip -p '$web' toddle.html | grep -q 'data:application/octet-stream;base64,' &&
    ! unzip -p '$web' toddle.html | grep -Eq '<script[^>]* src=|<link[^>]* href=\"[^d]|\\.wasm\"'"
check "the web page weighs at most 1.5 MB" bash -c "[ \$(unzip -p '$web' toddle.html | wc -c) -le 1500000 ]"
check "SHA256SUMS lists the four downloads and matches them" \
  bash -c "cd '$dist' && [ \$(wc -l <SHA256SUMS) -eq 4 ] && grep -q ' toddle-$version-windows-x64.msi\$' SHA256SUMS &&
    sha256sum --quiet -c SHA256SUMS"
check "a second build gives the same SHA256SUMS" cmp -s "$dist/SHA256SUMS" "$again/SHA256SUMS"
check "a second build gives the same installer" cmp -s "$msi" "$again/$(basename "$msi")"
check "a second build gives the same package" cmp -s "$deb" "$again/$(basename "$deb")"

# The installer, read back with msitools (whose tables come with CRLF lines): what it installs,
# where, and what its Apps entry says.
msi_rows() {  # TABLE: the table's rows, without its three lines of heading
  msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4
}
msi_property() {  # NAME
  msi_rows Property | awk -F '\t' -v name="$1" '$1 == name { print $2 }'
}
msi_files=$(mktemp -d "${TMPDIR:-/tmp}/toddle-msi-files.XXXXXX")
root=$(mktemp -d "${TMPDIR:-/tmp}/toddle-deb-root.XXXXXX")
trap 'rm -rf "$msi_files" "$root"' EXIT
home_page=$(sed -n 's/^inline constexpr const char\* kHomePage = "\(.*\)";$/\1/p' "$repo/src/program/settings/ddr.h")
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$repo/tools/dist/toddle.wxs")
check "the installer holds exactly toddle.scr, the zip's own" \
  bash -c "msiextract -C '$msi_files' '$msi' >/dev/null && [ \"\$(cd '$msi_files' && find . -type f)\" = ./toddle.scr ] &&
    unzip -p '$zip' toddle.scr | cmp -s - '$msi_files/toddle.scr'"
check "the installer puts it in the 64-bit system folder (a 64-bit component), for all users, on x64" \
  lists "$(printf 'System64Folder\t256\ttoddle.scr\n1\nx64;1033')" \
  "$(msi_rows Component | cut -f3,4,6; msi_property ALLUSERS; msiinfo suminfo "$msi" | tr -d '\r' | sed -n 's/^Template: //p')"
check "the installer's Apps entry: name, version, publisher, home page, icon and licence" \
  lists "$(printf 'Toddle\n%s\nThe Toddle authors\n%s\ntoddle.ico\n%s; %s' "$version" "$home_page" \
    "$(sed -n 1p "$license")" "$(grep -m1 '^Copyright' "$license")")" \
  "$(for p in ProductName ProductVersion Manufacturer ARPURLINFOABOUT ARPPRODUCTICON ARPCOMMENTS; do msi_property "$p"; done)"
# toddle.scr's version block is made by the build from VERSION: read back (its numbers, which
# Windows Installer and the file's properties compare, and its strings) it names the version
# the installer's entry names.
scr_version_block() {  # SCR: the block's numbers and strings, one a line
  /usr/bin/python3 - "$1" <<'EOF' 2>&1
import sys
import pefile
pe = pefile.PE(sys.argv[1])
fixed = pe.VS_FIXEDFILEINFO[0]
for name, ms, ls in (('FILEVERSION', fixed.FileVersionMS, fixed.FileVersionLS),
                     ('PRODUCTVERSION', fixed.ProductVersionMS, fixed.ProductVersionLS)):
    print('%s %d.%d.%d.%d' % (name, ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
for info in pe.FileInfo[0]:
    if info.Key == b'StringFileInfo':
        for table in info.StringTable:
            for key in (b'FileVersion', b'ProductVersion'):
                print('%s %s' % (key.decode(), table.entries.get(key, b'(none)').decode()))
EOF
}
check "toddle.scr's version block names the release's version, in numbers and in words, as the installer's entry does" \
  lists "$(printf 'FILEVERSION %s\nPRODUCTVERSION %s\nFileVersion %s\nProductVersion %s' "$version_numbers" \
    "$version_numbers" "$version" "$version")" "$(scr_version_block "$msi_files/toddle.scr")"
# The words that ship beside the programs name the version too.
check "the manual page and the Windows and web READMEs name the release's version" \
  bash -c "tar -xzOf '$tar' toddle-$version/toddle.6 | head -n 1 | grep -qF ' \"Toddle $version\" ' &&
    unzip -p '$zip' README.txt | head -n 1 | grep -qF 'Toddle $version ' &&
    unzip -p '$web' README.txt | head -n 1 | grep -qF 'Toddle $version '"
check "the installer's icon is the application icon" \
  bash -c "msiinfo extract '$msi' Icon.toddle.ico | cmp -s - '$repo/src/program/saver/pictures/toddle.ico'"
written=""
for table in $(msiinfo tables "$msi" | tr -d '\r'); do
  case $table in
  Registry | RemoveRegistry | Shortcut | ServiceInstall | ServiceControl | CustomAction | CreateFolder | RemoveFile | \
    IniFile | Environment | Class | Extension | ProgId | TypeLib | MoveFile | DuplicateFile | Font | SelfReg)
    [ -z "$(msi_rows "$table")" ] || written+="$table "
    ;;
  esac
done
check "the installer writes nothing else: no registry, shortcut, service, folder or custom action" lists "" "$written"
check "the installer keeps the upgrade code of every version and refuses a downgrade with a message" \
  lists "$(printf '{%s}\nNOT WIX_DOWNGRADE_DETECTED\tA later version of Toddle is already installed. To install this one, remove that one first in Apps.' "$upgrade_code")" \
  "$(msi_property UpgradeCode; msi_rows LaunchCondition)"

dpkg-deb -x "$deb" "$root"
check "the package installs the hack where the daemon finds hacks" test -x "$root/usr/libexec/xscreensaver/toddle"
check "the package installs the settings description" test -f "$root/usr/share/xscreensaver/config/toddle.xml"
check "the package installs the manual page in section 6" test -f "$root/usr/share/man/man6/toddle.6.gz"
desktop="$root/usr/share/applications/screensavers/toddle.desktop"
check "the package's MATE entry runs the hack it installs, with --root, only in MATE" \
  bash -c "hack=\$(sed -n 's/^TryExec=//p' '$desktop') && [ -n \"\$hack\" ] && test -x '$root'\"\$hack\" &&
    grep -qxF \"Exec=\$hack --root\" '$desktop' && grep -qx 'OnlyShowIn=MATE;' '$desktop'"
copyright="$root/usr/share/doc/toddle/copyright"
check "the copyright file gives the licence as Expat, with its whole text" \
  bash -c "grep -qx 'License: Expat' '$copyright' && grep -qx 'Copyright: 2026 The Toddle authors' '$copyright' &&
    diff <(sed -n '/^Permission is hereby granted/,\$p' '$license' | sed '/^\$/d') \
      <(sed -n '/^ Permission is hereby granted/,\$p' '$copyright' | sed 's/^ //; /^\.\$/d')"
check "the package depends on the C library and recommends the daemon" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libc6 && dpkg-deb -f '$deb' Recommends | grep -qx xscreensaver"
check "the saver and the watcher link no toolkit, font or vector library (the text comes rendered)" \
  bash -c "! readelf -d '$root/usr/libexec/xscreensaver/toddle' '$root/usr/libexec/toddle/toddle-idle' |
    grep -Eq 'libgtk|libgdk|libcairo|libpango|libfontconfig|libfreetype|libpixman'"
check "the package has the settings window where toddle --settings finds it, and depends on GTK 4" \
  bash -c "test -x '$root/usr/libexec/toddle/toddle-settings' && dpkg-deb -f '$deb' Depends | grep -q libgtk-4-1"
check "the package has the command for Wayland idle daemons" test -x "$root/usr/bin/toddle"
check "the package depends on the Wayland client library and suggests an idle daemon" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libwayland-client0 && dpkg-deb -f '$deb' Suggests | grep -qx swayidle"
check "the packaged hack runs: --help" bash -c "'$root/usr/libexec/xscreensaver/toddle' --help | grep -q -- --root"
check "the package has the idle watcher where toddle --idle finds it, built without Xlib or the C++ library" \
  bash -c "test -x '$root/usr/libexec/toddle/toddle-idle' &&
    ! readelf -d '$root/usr/libexec/toddle/toddle-idle' | grep -Eq 'libX11|libstdc'"
# The settings window's application entry, named after the window's application id, as its
# metainfo, its icon and the window itself are.
launcher=$(find "$root/usr/share/applications" -maxdepth 1 -name '*.desktop' | head -n 1)
app_id=$(basename "${launcher:-none.desktop}" .desktop)
check "the package's application entry opens the settings window; its Show now shows the saver at once, on every monitor" \
  bash -c "grep -qx 'Exec=toddle --settings' '$launcher' &&
    sed -n '/^\[Desktop Action show-now\]/,\$p' '$launcher' | grep -qx 'Exec=toddle --fullscreen'"
check "the application entry is named after the window (StartupWMClass, Icon) and valid (desktop-file-validate)" \
  bash -c "grep -qx 'StartupWMClass=$app_id' '$launcher' && grep -qx 'Icon=$app_id' '$launcher' &&
    desktop-file-validate '$launcher'"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
check "the package's AppStream metainfo is valid (appstreamcli validate, no network), launches the entry, and its newest release is VERSION" \
  bash -c "appstreamcli validate --no-net '$metainfo' >/dev/null &&
    grep -qF '<launchable type=\"desktop-id\">$app_id.desktop</launchable>' '$metainfo' &&
    grep -m 1 '<release ' '$metainfo' | grep -qF 'version=\"$version\"'"
check "the package has the application icon, scalable and in the hicolor sizes, and the window's Japanese words" \
  bash -c "test -s '$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg' &&
    for size in 16 24 32 48 64 128 256; do
      python3 -c 'import struct, sys; d = open(sys.argv[1], \"rb\").read(24); sys.exit(d[:8] != b\"\\x89PNG\\r\\n\\x1a\\n\" or struct.unpack(\">II\", d[16:24]) != (int(sys.argv[2]),) * 2)' \\
        '$root'/usr/share/icons/hicolor/\${size}x\$size/apps/$app_id.png \$size || exit 1
    done && test -s '$root/usr/share/locale/ja/LC_MESSAGES/toddle.mo'"
check "lintian reports no error" lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"

echo "dist: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
