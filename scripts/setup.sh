#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds Orvane.
# Safe to run again: it installs nothing and rebuilds only what changed.
#   scripts/setup.sh [build-dir]        (default: build)
# Extra packages can be named in ORVANE_EXTRA_PACKAGES and extra configure options in ORVANE_CMAKE_ARGS
# (both used by the benchmarks).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-"$root/build"}

mapfile -t wanted < <(grep -v '^\s*#' "$root/scripts/packages.txt" | sed '/^\s*$/d')
# shellcheck disable=SC2206
wanted+=(${ORVANE_EXTRA_PACKAGES:-})

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
        echo "  ${missing[*]}" >&2
        echo "Install them as an administrator (apt-get install ${missing[*]}) and run this script again." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${ORVANE_BUILD_TYPE:-RelWithDebInfo}" ${ORVANE_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" --parallel "$jobs"
