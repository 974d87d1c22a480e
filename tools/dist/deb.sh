#!/usr/bin/env bash
# make deb: the Debian package of the Linux hack, toddle_VERSION-1_amd64.deb, into OUT.
#   usage: tools/dist/deb.sh VERSION HACK IDLE SETTINGS HACK_XML HACK_MAN HACK_DESKTOP SHARE OUT
# The hack goes where Debian's screen-saver daemon looks for hacks, its idle watcher (IDLE,
# toddle-idle) and its settings window (SETTINGS, toddle-settings) to /usr/libexec/toddle; what
# the build made of the settings window for /usr/share (SHARE, the build's share/ folder): the
# application entry that opens the settings window and shows the saver at once, the AppStream
# metainfo where GNOME Software and KDE Discover read it, the application icon in the hicolor
# theme, the window's translations; the hack's settings description
# where the daemon's settings tool reads them, its desktop file where the MATE screen saver
# lists hacks, the manual page into section 6; the copyright file carries the licence (LICENSE
# at the top of the tree) in the machine-readable format. The dependencies are computed from
# the binary (dpkg-shlibdeps); the daemon is recommended, and a Wayland idle daemon suggested
# for the command /usr/bin/toddle. Reproducible: one time for every file (SOURCE_DATE_EPOCH, by
# default the last commit's), root as owner.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -eq 9 ] || { echo "usage: ${0##*/} VERSION HACK IDLE SETTINGS HACK_XML HACK_MAN HACK_DESKTOP SHARE OUT" >&2; exit 2; }
version=$1 hack=$2 idle=$3 settings=$4 xml=$5 man=$6 desktop=$7 share=$8
out=$(realpath -m -- "$9")
license="$here/../../LICENSE"
for f in "$hack" "$idle" "$settings" "$xml" "$man" "$desktop" "$license"; do
  [ -f "$f" ] || { echo "${0##*/}: missing $f" >&2; exit 1; }
done
[ -d "$share/applications" ] && [ -d "$share/metainfo" ] || { echo "${0##*/}: $share holds no application entry or metainfo" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
debversion="$version-1"
date=$(date -R -d "@$SOURCE_DATE_EPOCH")

work=$(mktemp -d "${TMPDIR:-/tmp}/toddle-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/toddle_${debversion}_amd64"
umask 022
install -D -m 755 "$hack" "$root/usr/libexec/xscreensaver/toddle"
# The same program as a command, for the idle daemons of Wayland desktops.
mkdir -p "$root/usr/bin"
ln -s ../libexec/xscreensaver/toddle "$root/usr/bin/toddle"
install -D -m 644 "$xml" "$root/usr/share/xscreensaver/config/toddle.xml"
install -D -m 644 "$desktop" "$root/usr/share/applications/screensavers/toddle.desktop"
# The idle watcher (toddle --idle runs it), the settings window (toddle --settings), and its
# entry, metainfo, icon and translations.
install -D -m 755 "$idle" "$root/usr/libexec/toddle/toddle-idle"
install -D -m 755 "$settings" "$root/usr/libexec/toddle/toddle-settings"
(cd "$share" && find . -type f | sort) | while read -r file; do
  install -D -m 644 "$share/$file" "$root/usr/share/${file#./}"
done
mkdir -p "$root/usr/share/man/man6" "$root/usr/share/doc/toddle"
gzip -n -9 <"$man" >"$root/usr/share/man/man6/toddle.6.gz"
# The licence's text after its title and copyright line, as the format's continuation lines.
{
  cat <<'TEXT'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: toddle
Upstream-Contact: tavrel <https://example.com/toddle/>
Source: https://example.com/toddle/

Files: *
Copyright: 2026 The Toddle authors
License: Expat

License: Expat
TEXT
  sed -n '/^Permission is hereby granted/,$p' "$license" | sed 's/^$/./; s/^/ /'
} >"$root/usr/share/doc/toddle/copyright"
cat >"$work/changelog" <<TEXT
toddle ($debversion) unstable; urgency=medium

  * First package of the Linux hack: the saver for the X11 screen-saver daemon.

 -- tavrel <tavrel@example.com>  $date
TEXT
gzip -n -9 <"$work/changelog" >"$root/usr/share/doc/toddle/changelog.Debian.gz"

# The shared libraries the binary needs, as package dependencies.
mkdir -p "$work/debian"
printf 'Source: toddle\n\nPackage: toddle\nArchitecture: amd64\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$root/usr/libexec/xscreensaver/toddle" \
  -e"$root/usr/libexec/toddle/toddle-idle" -e"$root/usr/libexec/toddle/toddle-settings" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "${0##*/}: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<TEXT
Package: toddle
Version: $debversion
Architecture: amd64
Maintainer: tavrel <tavrel@example.com>
Installed-Size: $size
Depends: $depends
Recommends: xscreensaver
Suggests: swayidle
Section: x11
Priority: optional
Homepage: https://example.com/toddle/
Description: cartoon rodent screen saver for X11 and Wayland desktops
 A small cartoon rodent walks about a black screen, now and then comes up
 close, waves, and walks away again. The hack runs in the X11 screen-saver
 daemon's window and in its settings tool's preview; add "toddle --root" to
 the list of programs. The MATE screen saver lists it among its themes as
 Toddle. On other desktops (GNOME, KDE Plasma, Cinnamon, Xfce, sway) its
 settings window, Toddle among the applications, previews it and makes it
 start by itself after the idle minutes chosen (as "toddle --autostart 5"
 does), never while a video plays; it covers every monitor until a key, a
 click or the pointer moves.
TEXT
(cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/toddle_${debversion}_amd64.deb" >/dev/null
echo "${0##*/}: wrote $out/toddle_${debversion}_amd64.deb"
