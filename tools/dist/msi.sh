#!/usr/bin/env bash
# The Windows installer, reproducibly: toddle.scr into the 64-bit system folder, per machine,
# with its Apps entry (tools/dist/toddle.wxs, built by wixl from Debian's msitools).
#   usage: tools/dist/msi.sh VERSION TODDLE_SCR OUT.msi
# What the package says is taken from where the repository keeps it: the home page from the
# settings dialog (kHomePage in src/program/settings/ddr.h), the licence's name and copyright
# from LICENSE, the icon from the pictures (toddle.ico, as toddle.scr carries it).
# Reproducible: the product code is derived from the upgrade code and the version as Windows
# Installer reads it, the package code from the upgrade code and a digest of everything that
# makes the package (this script, the WiX document, the payload, the values passed to wixl and
# wixl's own version); wixl writes the summary information's times from the clock and a random
# package code, so it runs under faketime at SOURCE_DATE_EPOCH (by default the last commit's
# time), and msibuild then sets the package code; the cabinet's file times are the inputs'
# times, set to SOURCE_DATE_EPOCH.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: ${0##*/} VERSION TODDLE_SCR OUT.msi" >&2; exit 2; }
version=$1 scr=$2
out=$(realpath -m -- "$3")
wxs="$here/toddle.wxs"
icon="$root/src/program/saver/pictures/toddle.ico"
license="$root/LICENSE"
for f in "$scr" "$wxs" "$icon" "$license"; do
  [ -f "$f" ] || { echo "${0##*/}: missing $f" >&2; exit 1; }
done
for tool in wixl msibuild faketime python3; do
  command -v "$tool" >/dev/null || { echo "${0##*/}: missing $tool (run tools/deps.sh release)" >&2; exit 1; }
done
# Another wixl may write other tables from the same document.
wixl_version=$(wixl --version 2>&1) || { echo "${0##*/}: wixl --version failed: $wixl_version" >&2; exit 1; }

# Windows Installer compares versions as major.minor[.build], each part a number (major and
# minor below 256, build below 65536): 1.0, 1.00 and 1.0.0 are one version to it, so the
# product code is derived from the parts as numbers (a second spelling of a version is the
# same product, never a second one installed beside it).
if ! [[ "$version" =~ ^([0-9]{1,3})\.([0-9]{1,3})(\.([0-9]{1,5}))?$ ]] ||
  [ "$((10#${BASH_REMATCH[1]}))" -gt 255 ] || [ "$((10#${BASH_REMATCH[2]}))" -gt 255 ] ||
  [ "$((10#${BASH_REMATCH[4]:-0}))" -gt 65535 ]; then
  echo "${0##*/}: '$version' is not a version Windows Installer compares (major.minor[.build])" >&2
  exit 2
fi
msi_version="$((10#${BASH_REMATCH[1]})).$((10#${BASH_REMATCH[2]})).$((10#${BASH_REMATCH[4]:-0}))"

# The values below go into the WiX document's attributes through wixl's preprocessor, which
# substitutes them as they are: each is checked to be plain text that cannot end an attribute.
plain() {  # NAME VALUE
  [[ "$2" =~ ^[][A-Za-z0-9\ .,:/_~\;\(\)-]+$ ]] ||
    { echo "${0##*/}: the $1 '$2' holds characters the package does not take" >&2; exit 1; }
}
home_page=$(sed -n 's/^inline constexpr const char\* kHomePage = "\(.*\)";$/\1/p' \
  "$root/src/program/settings/ddr.h")
[[ "$home_page" =~ ^https?:// ]] || { echo "${0##*/}: no home page found in ddr.h" >&2; exit 1; }
plain "home page" "$home_page"
# "MIT License; Copyright (c) 2026 The Toddle authors": the licence's title and copyright line.
comments="$(sed -n 1p "$license"); $(grep -m1 '^Copyright' "$license")"
plain "licence line" "$comments"
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]\{36\}\)".*/\1/p' "$wxs")
[ -n "$upgrade_code" ] || { echo "${0##*/}: no UpgradeCode in $wxs" >&2; exit 1; }

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/toddle-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
# wixl finds sources relative to the folder it runs in.
cp "$wxs" "$work/toddle.wxs"
cp "$scr" "$work/toddle.scr"
cp "$icon" "$work/toddle.ico"
chmod 644 "$work"/*
touch -d "@$SOURCE_DATE_EPOCH" "$work"/*

# Name-based (version 5) codes in the upgrade code's namespace.
code() {
  python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade_code" "$1"
}
product_code=$(code "product $msi_version")
script_digest=$(sha256sum <"$here/${BASH_SOURCE[0]##*/}" | cut -c1-64)
# Each value on a line of its own, named, so that no two sets of values give the same text.
inputs=$(cd "$work" && {
  sha256sum toddle.wxs toddle.scr toddle.ico
  printf '%s  msi.sh\n' "$script_digest"
  printf 'version %s\nhome page %s\ncomments %s\ntime %s\nwixl %s\n' "$version" "$home_page" "$comments" \
    "$SOURCE_DATE_EPOCH" "$wixl_version"
} | sha256sum | cut -c1-64)
package_code=$(code "package $inputs")

clock=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
(
  cd "$work"
  faketime -f "$clock" wixl -a x64 -o toddle.msi \
    -D Version="$version" -D ProductCode="$product_code" -D Scr=toddle.scr -D Icon=toddle.ico \
    -D HomePage="$home_page" -D Comments="$comments" toddle.wxs
  # The summary information's subject, author and template as wixl wrote them, and the package code.
  faketime -f "$clock" msibuild toddle.msi -s "Toddle $version, a screen saver" "The Toddle authors" "x64;1033" \
    "{$package_code}"
)
mkdir -p "$(dirname "$out")"
chmod 644 "$work/toddle.msi"
mv "$work/toddle.msi" "$out.tmp"
mv "$out.tmp" "$out"
echo "${0##*/}: wrote $out"
