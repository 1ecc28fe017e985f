#!/bin/sh
# Builds the BMP reader's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_bmp_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# The reader stands alone (no interpreter), so the target is just the reader
# and the harness, built by clang with the libFuzzer hooks, AddressSanitizer
# and UndefinedBehaviorSanitizer. Seeds: the BMP files of the display tests
# (written by tools/fuzz/make_bmp_seeds.py) and the inputs kept in
# tools/fuzz/seeds/bmp.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install -y clang)" >&2; exit 1; }
mkdir -p "$BUILD"
clang++ -std=gnu++20 -m32 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT" "$ROOT/tools/fuzz/bmp_fuzz.cpp" "$ROOT/shared-module/displayio/bmp.cpp" -o "$BUILD/bmp_fuzz"

SEEDS="$BUILD/bmp_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$BUILD/bmp_fuzz_corpus"
/usr/bin/python3 "$ROOT/tools/fuzz/make_bmp_seeds.py" "$SEEDS"
if [ -d "$ROOT/tools/fuzz/seeds/bmp" ]; then
    cp "$ROOT"/tools/fuzz/seeds/bmp/* "$SEEDS"/ 2>/dev/null || true
fi
cd "$BUILD"
jobs=""
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    jobs="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
fi
# shellcheck disable=SC2086
"$BUILD/bmp_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=2048 -timeout=10 $jobs \
    -artifact_prefix="$BUILD/bmp_fuzz_" "$@" "$BUILD/bmp_fuzz_corpus" "$SEEDS"
