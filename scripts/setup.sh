#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Quiet and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6svg6
  libpugixml-dev libzip-dev zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev
  libxkbcommon-dev xvfb xauth
)
# Each part of the suite may list further packages (one name a line, "#"
# starts a comment) in scripts/packages/<part>.txt.
for f in "$(dirname "$0")"/packages/*.txt; do
  [ -f "$f" ] || continue
  while read -r line; do
    line=${line%%#*}
    for p in $line; do PACKAGES+=("$p"); done
  done <"$f"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
