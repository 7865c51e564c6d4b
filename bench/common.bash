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
