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

run_fuzz_target compile_fuzz "$SECONDS_TO_RUN" -dict="$ROOT/tools/fuzz/python.dict" "$@"
