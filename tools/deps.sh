#!/usr/bin/env bash
# Installs the Debian packages of the groups named (tools/packages.txt) that are missing.
#   usage: tools/deps.sh [GROUP...]     e.g. tools/deps.sh windows; with no group, every group
#          tools/deps.sh --list         the groups, one a line
# The group `base` comes with every group. Quick when everything is already there: it only asks
# dpkg. Runs of it at once (make -j) take turns, so that one apt-get installs at a time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/packages.txt"

# The groups' names, in the file's order.
groups_in_file() {
  sed -n 's/^\[\([a-z0-9-]*\)\]\s*$/\1/p' "$list"
}

# The packages of one group: the words of its lines up to the next header, comments left out.
packages_of() {
  awk -v group="$1" '
    /^\[[a-z0-9-]*\][ \t]*$/ { inside = ($0 ~ "^\\[" group "\\]"); next }
    /^[ \t]*#/ { next }
    inside { for (i = 1; i <= NF; i++) print $i }
  ' "$list"
}

mapfile -t known < <(groups_in_file)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${known[@]}"
  exit 0
fi
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${known[@]}")
# Matched in the shell: a pipe into grep -q may end its writer early (SIGPIPE), which
# pipefail would count as no match.
for group in "${chosen[@]}"; do
  found=false
  for k in "${known[@]}"; do [ "$k" = "$group" ] && found=true; done
  if ! $found; then
    echo "${0##*/}: no group '$group' in tools/packages.txt (groups: ${known[*]})" >&2
    exit 2
  fi
done

mapfile -t wanted < <(for group in base "${chosen[@]}"; do packages_of "$group"; done | sort -u)

# One run at a time in this clone: a second waits, then finds what the first installed.
mkdir -p "$here/../build"
exec {lock_fd}>"$here/../build/deps.lock"
flock "$lock_fd"

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing (${chosen[*]}): ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another clone's install may hold dpkg's lock: wait for it rather than fail.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
