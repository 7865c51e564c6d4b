#!/usr/bin/env bash
# Checks an installed copy of Orvane: from a Debian package (unpacked, not installed) or from a build folder
# (installed into a temporary prefix). Its programs, desktop entry, icon and AppStream metadata are in place,
# the two validators accept the entry and the metadata, orvane-cli --version runs, and the man page and the bash
# completion are in place and complete what they should.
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
    share/metainfo/orvane.metainfo.xml share/man/man1/orvane-cli.1 share/bash-completion/completions/orvane-cli \
    share/orvane/prometheus/orvane-rules.yml share/orvane/prometheus/orvane-rules.test.yml \
    share/orvane/grafana/orvane-dashboard.json; do
    [[ -s "$tree/usr/$file" ]] || fail "usr/$file missing"
done
desktop-file-validate "$tree/usr/share/applications/orvane.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$tree/usr/share/metainfo/orvane.metainfo.xml" >/dev/null ||
    fail "AppStream metadata refused"


# --version touches neither the inventory nor the log.
version=$("$tree/usr/bin/orvane-cli" --version) || fail "orvane-cli --version failed"
[[ "$version" == "orvane-cli v"* ]] || fail "unexpected version text: $version"
for command in 'inventory export' 'monitor run' 'notify add'; do
    grep -q "$command" "$tree/usr/share/man/man1/orvane-cli.1" || fail "man page lacks $command"
done

# The completion offers the commands, then each command's options, then the presets' names.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));
             _orvane_cli; printf "%s|" "${COMPREPLY[@]}"' _ "$tree/usr/share/bash-completion/completions/orvane-cli" "$@"
}
[[ $(complete_words orvane-cli "") == "sweep|ports|web|inventory|monitor|map|audit|watch|events|notify|completion|--help|--version|" ]] ||
    fail "commands not completed: $(complete_words orvane-cli "")"
[[ $(complete_words orvane-cli ports 127.0.0.1 --p) == "--ports|--preset|" ]] || fail "ports options not completed"
[[ $(complete_words orvane-cli ports 127.0.0.1 --preset W) == 'Web\ Ports|' ]] ||
    fail "presets not completed: $(complete_words orvane-cli ports 127.0.0.1 --preset W)"
[[ $(complete_words orvane-cli monitor "") == "add|edit|list|remove|run|retention|maintenance|" ]] || fail "monitor actions not completed"
[[ $(complete_words orvane-cli monitor add --kind "") == "host|port|web|" ]] || fail "monitor kinds not completed"
[[ $(complete_words orvane-cli monitor run --m) == "--metrics|--mqtt|--mqtt-user|" ]] || fail "monitor run options not completed"
[[ $(complete_words orvane-cli watch add 10.0.0.0/24 --scan-new W) == 'Web\ Ports|' ]] ||
    fail "watch presets not completed: $(complete_words orvane-cli watch add 10.0.0.0/24 --scan-new W)"
[[ $(complete_words orvane-cli events --kind device-) == "device-left|device-back|" ]] ||
    fail "event kinds not completed: $(complete_words orvane-cli events --kind device-)"
echo "installed copy OK: $source"
