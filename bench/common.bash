# Sourced by scripts/bench.sh and the bench/*.sh comparisons: where the project and the benchmark build are,
# and how to prepare them.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_BUILD_DIR:-"$root/build-bench"}

# Installs the named Debian packages (and the benchmark library) where missing, then builds with the benchmarks on.
prepare_bench_build() {
    ORVANE_EXTRA_PACKAGES="$* libbenchmark-dev" ORVANE_BUILD_TYPE=Release \
        ORVANE_CMAKE_ARGS="-DORVANE_BUILD_BENCH=ON -DORVANE_BUILD_TESTS=OFF" \
        "$root/scripts/setup.sh" "$build" >/dev/null
}

# Runs the calling script again in a private mount and network namespace (only lo), with a fresh temporary folder
# named in ORVANE_BENCH_WORK, and exits with its status; where namespaces cannot be made, says why and exits 0.
rerun_in_private_namespaces() { # what they are needed for, then the script's arguments
    local why=$1 work status=0
    shift
    if ! unshare --mount --net true 2>/dev/null; then
        echo "skipped: needs 'unshare --mount --net' (root) for $why"
        exit 0
    fi
    work=$(mktemp -d)
    ORVANE_BENCH_WORK="$work" ORVANE_BUILD_DIR="$build" unshare --mount --net bash "$0" "$@" || status=$?
    rm -rf "$work"
    exit "$status"
}

# Inside a private mount namespace: the clone's data/ and logs/ become folders below the given one, so that a run
# never touches the clone's own inventory or log.
use_private_data_dirs() {
    mkdir -p "$1/data" "$1/logs" "$root/data" "$root/logs"
    mount --bind "$1/data" "$root/data"
    mount --bind "$1/logs" "$root/logs"
}
