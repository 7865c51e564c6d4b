#!/usr/bin/env bash
# Builds the parser harnesses with clang, libFuzzer, ASan and UBSan (in build-fuzz) and runs each in turn for the
# given seconds on one core, starting from a copy of its seed corpus. Corpora and findings stay in a scratch folder
# outside the source tree; a table of executions and findings per harness ends the run. Exit status 1 on a finding.
#   scripts/fuzz.sh [seconds-per-harness] [name-filter]        (default: 60 s, every harness)
# ORVANE_EXTRA_PACKAGES and ORVANE_CMAKE_ARGS add to what scripts/setup.sh is given; ORVANE_FUZZ_DIR names the
# scratch folder (default: a new folder under $TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_BUILD_DIR:-"$root/build-fuzz"}
seconds=${1:-60}
filter=${2:-}
scratch=${ORVANE_FUZZ_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/orvane-fuzz.XXXXXX")}

ORVANE_EXTRA_PACKAGES="clang libclang-rt-14-dev ${ORVANE_EXTRA_PACKAGES:-}" \
    ORVANE_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON ${ORVANE_CMAKE_ARGS:-}" \
    "$root/scripts/setup.sh" "$build" >/dev/null

rows=()
found=0
for exe in "$build"/tests/fuzz/fuzz_*; do
    name=$(basename "$exe")
    name=${name#fuzz_}
    [[ -x "$exe" && "$name" == *"$filter"* ]] || continue
    work="$scratch/$name"
    mkdir -p "$work/corpus" "$work/findings"
    cp -R "$root/tests/fuzz/corpus/$name/." "$work/corpus/"
    echo "== $name: ${seconds} s, log in $work/fuzz.log"
    # A finding ends the harness's run; libFuzzer's own status is read from the findings folder instead.
    (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$work/fuzz.log" 2>&1) || true
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log" | tail -1)
    findings=$(find "$work/findings" -type f | wc -l)
    corpus=$(find "$work/corpus" -type f | wc -l)
    ((findings == 0)) || found=1
    rows+=("$(printf '%-14s %12s %10s %9s %8s' "$name" "${execs:-?}" "${rate:-?}" "$findings" "$corpus")")
done

echo
printf '%-14s %12s %10s %9s %8s\n' harness executions "exec/s" findings corpus
printf '%s\n' "${rows[@]}"
echo "Corpora, findings and logs: $scratch"
exit "$found"
