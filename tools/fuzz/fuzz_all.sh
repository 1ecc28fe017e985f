#!/bin/sh
# Runs every fuzz target for a given time each; not part of CI.
#   tools/fuzz/fuzz_all.sh [seconds per target] [target...]
# Environment: FUZZ_JOBS (parallel workers per target, default 2),
# FUZZ_BUILD (build folder, default build-fuzz).
#
# A target is any script tools/fuzz/run_NAME_fuzz.sh: it builds NAME, takes
# the run's length in seconds as its first argument, FUZZ_JOBS and
# FUZZ_BUILD from the environment, and keeps its corpus in
# $FUZZ_BUILD/NAME_corpus and its findings as $FUZZ_BUILD/NAME_crash-* (and
# -timeout-, -oom-, -leak-). A new target needs nothing more than such a
# script; naming targets on the command line runs only those.
#
# The targets run one after another, each with its workers in parallel. For
# each the summary gives the inputs run, the coverage reached (libFuzzer's
# edge count), the corpus size and the findings; the logs stay in
# $FUZZ_BUILD/fuzz_all/NAME/.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-600}
[ $# -gt 0 ] && shift
export FUZZ_BUILD="$BUILD" FUZZ_JOBS="${FUZZ_JOBS:-2}"

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(for s in "$ROOT"/tools/fuzz/run_*_fuzz.sh; do
        n=${s##*/run_}
        echo "${n%_fuzz.sh}"
    done)
fi

mkdir -p "$BUILD/fuzz_all"
summary="$BUILD/fuzz_all/summary.txt"
printf '%-10s %10s %8s %8s %8s  %s\n' target inputs cov ft corpus findings > "$summary"
status=0
for t in $targets; do
    script="$ROOT/tools/fuzz/run_${t}_fuzz.sh"
    if [ ! -x "$script" ]; then
        echo "fuzz_all: no target $t ($script)" >&2
        status=1
        continue
    fi
    logs="$BUILD/fuzz_all/$t"
    rm -rf "$logs"
    mkdir -p "$logs"
    stamp="$logs/.start"
    touch "$stamp"
    echo "== $t: $SECONDS_EACH s, $FUZZ_JOBS workers"
    "$script" "$SECONDS_EACH" -print_final_stats=1 > "$logs/run.log" 2>&1
    rc=$?
    # Workers started with -jobs write fuzz-N.log beside the build.
    for l in "$BUILD"/fuzz-*.log; do
        [ -f "$l" ] && [ "$l" -nt "$stamp" ] && mv "$l" "$logs/"
    done
    inputs=0
    for l in "$logs"/*.log; do
        n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$l" | grep -o '[0-9]*$' | tail -1)
        [ -n "$n" ] || n=$(grep -o '^#[0-9]*' "$l" | tail -1 | tr -d '#')
        inputs=$((inputs + ${n:-0}))
    done
    cov=$(cat "$logs"/*.log | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' | sort -n | tail -1)
    ft=$(cat "$logs"/*.log | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' | sort -n | tail -1)
    corpus=$(ls "$BUILD/${t}_fuzz_corpus" 2>/dev/null | wc -l)
    find "$BUILD" -maxdepth 1 -name "${t}_fuzz_*-*" -newer "$stamp" > "$logs/findings.txt"
    findings=$(wc -l < "$logs/findings.txt")
    [ "$findings" -gt 0 ] && status=1
    [ "$rc" -ne 0 ] && [ "$findings" -eq 0 ] && findings="exit $rc"
    printf '%-10s %10s %8s %8s %8s  %s\n' "$t" "$inputs" "${cov:--}" "${ft:--}" "$corpus" "$findings" >> "$summary"
done
cat "$summary"
cat "$BUILD"/fuzz_all/*/findings.txt 2>/dev/null
exit $status
