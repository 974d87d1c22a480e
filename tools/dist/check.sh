#!/usr/bin/env bash
# The release checks of make test: what the downloads and the Debian package hold, that they
# are made again byte for byte, and that lintian finds no error in the package.
#   usage: tools/dist/check.sh DIST_DIR AGAIN_DIR
# DIST_DIR holds what make dist and make deb wrote; AGAIN_DIR what they wrote a second time
# (from the same source, into another folder).
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: ${0##*/} DIST_DIR AGAIN_DIR" >&2; exit 2; }
dist=$1 again=$2
version=1.00
zip="$dist/toddle-$version-windows-x64.zip"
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

license=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/LICENSE
check "the zip holds exactly LICENSE.txt, README.txt and toddle.scr" \
  lists "$(printf 'LICENSE.txt\nREADME.txt\ntoddle.scr')" "$(unzip -Z1 "$zip" 2>&1)"
check "the zip's LICENSE.txt is the licence, with CRLF lines" \
  bash -c "unzip -p '$zip' LICENSE.txt | tr -d '\r' | cmp -s - '$license' && unzip -p '$zip' LICENSE.txt | head -1 | grep -q \$'\r\$'"
check "the tarball holds exactly the hack, its idle watcher, its settings window, its XML, its manual page and the licence" \
  lists "$(printf 'toddle-%s/\ntoddle-%s/LICENSE\ntoddle-%s/toddle\ntoddle-%s/toddle-idle\ntoddle-%s/toddle-settings\ntoddle-%s/toddle.6\ntoddle-%s/toddle.xml' $version $version $version $version $version $version $version)" \
  "$(tar -tzf "$tar" 2>&1)"
check "the tarball's LICENSE is the licence" bash -c "tar -xzOf '$tar' toddle-$version/LICENSE | cmp -s - '$license'"
check "the web zip holds exactly LICENSE.txt, README.txt and toddle.html" \
  lists "$(printf 'LICENSE.txt\nREADME.txt\ntoddle.html')" "$(unzip -Z1 "$web" 2>&1)"
check "the web zip's LICENSE.txt is the licence" bash -c "unzip -p '$web' LICENSE.txt | cmp -s - '$license'"
check "the web zip's page is one file: its program and pictures inside, nothing loaded from elsewhere" \
  bash -c "unzip -p '$web' toddle.html | grep -q 'data:application/octet-stream;base64,' &&
    ! unzip -p '$web' toddle.html | grep -Eq '<script[^>]* src=|<link[^>]* href=\"[^d]|\\.wasm\"'"
check "the web page weighs at most 1.5 MB" bash -c "[ \$(unzip -p '$web' toddle.html | wc -c) -le 1500000 ]"
check "SHA256SUMS matches the three archives" bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS"
check "a second build gives the same SHA256SUMS" cmp -s "$dist/SHA256SUMS" "$again/SHA256SUMS"
check "a second build gives the same package" cmp -s "$deb" "$again/$(basename "$deb")"

root=$(mktemp -d "${TMPDIR:-/tmp}/toddle-deb-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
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
check "the package's application entry opens the settings window; its Show now shows the saver at once, on every monitor" \
  bash -c "grep -qx 'Exec=toddle --settings' '$root/usr/share/applications/toddle.desktop' &&
    sed -n '/^\[Desktop Action show-now\]/,\$p' '$root/usr/share/applications/toddle.desktop' | grep -qx 'Exec=toddle --fullscreen'"
check "lintian reports no error" lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"

echo "dist: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
