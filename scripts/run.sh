#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
exec "$build/client/zelk" "$@"
