#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client. A start that finds
# no game makes a small local game on the client's personal server and opens it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
exec "$build/client/zelk" "$@"
