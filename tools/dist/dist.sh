#!/usr/bin/env bash
# make dist: the downloads, reproducibly, into OUT:
#   toddle-VERSION-windows-x64.zip   toddle.scr, README.txt and LICENSE.txt
#   toddle-VERSION-windows-x64.msi   the installer: toddle.scr into the system folder, with its
#                                    entry in Apps (tools/dist/msi.sh)
#   toddle-VERSION-linux-x86_64.tar.gz   the hack, its idle watcher and settings window
#                                        (toddle-idle, toddle-settings, beside it, where toddle
#                                        looks first), its settings description, manual page
#                                        and LICENSE
#   toddle-VERSION-web.zip   toddle.html (the browser page, one file), README.txt and LICENSE.txt
#   SHA256SUMS   over the four
#   usage: tools/dist/dist.sh VERSION TODDLE_SCR HACK IDLE SETTINGS HACK_XML HACK_MAN WEB_PAGE OUT
# Archives hold their files in a fixed order with one time (SOURCE_DATE_EPOCH, by default the
# last commit's) and no owner names, so two builds of the same source give the same bytes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -eq 9 ] || { echo "usage: ${0##*/} VERSION TODDLE_SCR HACK IDLE SETTINGS HACK_XML HACK_MAN WEB_PAGE OUT" >&2; exit 2; }
version=$1 scr=$2 hack=$3 idle=$4 settings=$5 xml=$6 man=$7 page=$8
out=$(realpath -m -- "$9")
license="$here/../../LICENSE"
for f in "$scr" "$hack" "$idle" "$settings" "$xml" "$man" "$page" "$license"; do
  [ -f "$f" ] || { echo "${0##*/}: missing $f" >&2; exit 1; }
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/toddle-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT

# zip_folder DIR NAME FILE...: DIR's FILEs, in that order, as OUT/NAME, each readable by all
# and dated SOURCE_DATE_EPOCH, with no extra attributes or folder entries.
zip_folder() {
  local dir=$1 name=$2
  shift 2
  chmod 644 "$dir"/*
  touch -d "@$SOURCE_DATE_EPOCH" "$dir"/*
  rm -f "$out/$name"
  (cd "$dir" && zip -q -X -D "$out/$name.tmp" "$@")
  mv "$out/$name.tmp" "$out/$name"
}

# Windows: the saver, and a README and the licence that Notepad reads (CRLF lines; the README
# in UTF-8 with its mark, the licence is ASCII).
win="$work/windows"
mkdir -p "$win"
cp "$scr" "$win/toddle.scr"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$here/README-windows.txt"; } >"$win/README.txt"
sed 's/$/\r/' "$license" >"$win/LICENSE.txt"
zip_name="toddle-$version-windows-x64.zip"
zip_folder "$win" "$zip_name" LICENSE.txt README.txt toddle.scr
msi_name="toddle-$version-windows-x64.msi"
bash "$here/msi.sh" "$version" "$scr" "$out/$msi_name" >/dev/null

# Linux: the hack with its settings description, manual page and licence.
lin="$work/toddle-$version"
mkdir -p "$lin"
cp "$hack" "$lin/toddle"
cp "$idle" "$lin/toddle-idle"
cp "$settings" "$lin/toddle-settings"
cp "$xml" "$lin/toddle.xml"
cp "$man" "$lin/toddle.6"
cp "$license" "$lin/LICENSE"
chmod 755 "$lin/toddle" "$lin/toddle-idle" "$lin/toddle-settings"
chmod 644 "$lin/toddle.xml" "$lin/toddle.6" "$lin/LICENSE"
tar_name="toddle-$version-linux-x86_64.tar.gz"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
  -C "$work" -cf - "toddle-$version" | gzip -n -9 >"$out/$tar_name"

# The browser: the page, a README on where to use it, and the licence.
web="$work/web"
mkdir -p "$web"
cp "$page" "$web/toddle.html"
cp "$here/README-web.txt" "$web/README.txt"
cp "$license" "$web/LICENSE.txt"
web_name="toddle-$version-web.zip"
zip_folder "$web" "$web_name" LICENSE.txt README.txt toddle.html

(cd "$out" && sha256sum "$zip_name" "$msi_name" "$tar_name" "$web_name" >SHA256SUMS)
echo "${0##*/}: wrote $out/$zip_name, $out/$msi_name, $out/$tar_name, $out/$web_name and SHA256SUMS"
