#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvane from the project root (its working directory:
# config.json and data/*.csv are read from there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
cd "$root"
exec "$root/build/orvane" "$@"
