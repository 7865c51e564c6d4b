#!/usr/bin/env bash
# Builds the Debian package of the packaged build (data and logs under the per-user folder) in build-package,
# then checks it: lists its contents, validates its desktop entry and AppStream metadata, and runs the unpacked
# orvane-cli --version.
#   scripts/package.sh          -> build-package/orvane_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_PACKAGE_DIR:-"$root/build-package"}

ORVANE_EXTRA_PACKAGES="dpkg-dev file desktop-file-utils appstream help2man ${ORVANE_EXTRA_PACKAGES:-}" \
    ORVANE_BUILD_TYPE=Release \
    ORVANE_CMAKE_ARGS="-DORVANE_PACKAGED=ON -DORVANE_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr ${ORVANE_CMAKE_ARGS:-}" \
    "$root/scripts/setup.sh" "$build"
(cd "$build" && cpack -G DEB)

deb=$(ls -t "$build"/orvane_*.deb | head -1)
echo "== $deb"
dpkg-deb --field "$deb"
echo "== contents"
dpkg-deb --contents "$deb" | awk '{print $6}'
"$root/tests/packaging/check_package.sh" "$deb"
