#!/usr/bin/env bash
# Installs the Debian packages of packages.txt that are missing: with apt-get when
# run as root, otherwise prints the one command to run and fails.
# KALIDOR_SKIP_PACKAGE_CHECK=1 skips the check, for machines that have the tools
# another way (another distribution, tools built by hand).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${KALIDOR_SKIP_PACKAGE_CHECK:-0}" = 1 ]; then
  exit 0
fi

missing=()
while read -r pkg; do
  pkg=${pkg%%#*}
  pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < packages.txt

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine's package list may be old or empty: read it again first.
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  echo "(or set KALIDOR_SKIP_PACKAGE_CHECK=1 when the tools are there another way)" >&2
  exit 1
fi
