#!/bin/sh
# Builds the JPEG decoder's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_jpeg_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# The decoder stands alone (no interpreter), so the target is the decoder and
# the harness, built by clang with the libFuzzer hooks, AddressSanitizer and
# UndefinedBehaviorSanitizer. Seeds: JPEG files written by PIL at several
# qualities and samplings, grey, and a progressive one
# (tools/fuzz/make_image_seeds.py), each behind the harness's control byte.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install -y clang)" >&2; exit 1; }
mkdir -p "$BUILD"
clang++ -std=gnu++20 -m32 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT/lib" "$ROOT/tools/fuzz/jpeg_fuzz.cpp" "$ROOT/lib/jpeg/jpeg.cpp" -o "$BUILD/jpeg_fuzz"

SEEDS="$BUILD/jpeg_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$BUILD/jpeg_fuzz_corpus"
/usr/bin/python3 "$ROOT/tools/fuzz/make_image_seeds.py" jpeg "$SEEDS"
cd "$BUILD"
jobs=""
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    jobs="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
fi
# shellcheck disable=SC2086
"$BUILD/jpeg_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 $jobs \
    -artifact_prefix="$BUILD/jpeg_fuzz_" "$@" "$BUILD/jpeg_fuzz_corpus" "$SEEDS"
