#!/usr/bin/env bash
# Checks an installed copy of Orvane: from a Debian package (unpacked, not installed) or from a build folder
# (installed into a temporary prefix). Its programs, desktop entry, icon and AppStream metadata are in place,
# and the two validators accept the entry and the metadata.
#   tests/packaging/check_package.sh orvane_<version>_<arch>.deb | BUILD_DIR
set -euo pipefail
source=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

if [[ "$source" == *.deb ]]; then
    dpkg-deb -x "$source" "$tree"
else
    cmake --install "$source" --prefix "$tree/usr" >/dev/null
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for program in orvane orvane-cli; do
    [[ -x "$tree/usr/bin/$program" ]] || fail "usr/bin/$program missing"
done
for file in share/applications/orvane.desktop share/icons/hicolor/scalable/apps/orvane.svg \
    share/metainfo/orvane.metainfo.xml; do
    [[ -s "$tree/usr/$file" ]] || fail "usr/$file missing"
done
desktop-file-validate "$tree/usr/share/applications/orvane.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$tree/usr/share/metainfo/orvane.metainfo.xml" >/dev/null ||
    fail "AppStream metadata refused"

echo "installed copy OK: $source"
