#!/bin/sh
# Builds the GIF player's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_gif_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# The player stands alone (no interpreter), so the target is the player and
# the harness, built by clang with the libFuzzer hooks, AddressSanitizer and
# UndefinedBehaviorSanitizer. Seeds: GIF files written by PIL and by the
# recorder's format (tools/fuzz/make_image_seeds.py), each behind the
# harness's control byte.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install -y clang)" >&2; exit 1; }
mkdir -p "$BUILD"
clang++ -std=gnu++20 -m32 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT/lib" "$ROOT/tools/fuzz/gif_fuzz.cpp" "$ROOT/lib/gif/gif.cpp" -o "$BUILD/gif_fuzz"

SEEDS="$BUILD/gif_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$BUILD/gif_fuzz_corpus"
/usr/bin/python3 "$ROOT/tools/fuzz/make_image_seeds.py" gif "$SEEDS"
cd "$BUILD"
jobs=""
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    jobs="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
fi
# shellcheck disable=SC2086
"$BUILD/gif_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 $jobs \
    -artifact_prefix="$BUILD/gif_fuzz_" "$@" "$BUILD/gif_fuzz_corpus" "$SEEDS"
