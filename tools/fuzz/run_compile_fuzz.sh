#!/bin/sh
# Builds the lexer/parser/compiler fuzz target and runs it; not part of CI.
#   tools/fuzz/run_compile_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# How the target is built: tools/fuzz/build_target.sh (the compiler's own
# sources are rebuilt with the fuzz hooks).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

. "$ROOT/tools/fuzz/build_target.sh"
build_fuzz_target compile_fuzz "reader lexer parse parsenum scope compile emitbc emitglue showbc"

CORPUS="$BUILD/compile_fuzz_corpus"
mkdir -p "$CORPUS"
# Seeds: the hand-written ones and every Python program of the test suite,
# each behind a mode byte (0: file input).
SEEDS="$BUILD/compile_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"
n=0
for f in "$ROOT"/tools/fuzz/seeds/*.py "$ROOT"/tests/py/*.py "$ROOT"/tests/py/*/*.py; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    { printf '\000'; cat "$f"; } > "$SEEDS/seed_$n"
done

# Parallel jobs write their logs (fuzz-N.log) into the working folder.
cd "$BUILD"
JOBS=""
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    JOBS="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
fi
# The collector scans the stack; fake stacks would hide its roots.
# shellcheck disable=SC2086
ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0:handle_abort=1 \
UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD/compile_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    $JOBS -artifact_prefix="$BUILD/compile_fuzz_" -dict="$ROOT/tools/fuzz/python.dict" "$@" "$CORPUS" "$SEEDS"
