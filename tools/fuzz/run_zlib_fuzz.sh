#!/bin/sh
# Builds the fuzz target of zlib.decompress (checked against the inflater itself) and runs it; not part of CI.
#   tools/fuzz/run_zlib_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# How the target is built: tools/fuzz/build_target.sh (the module's reading
# side is rebuilt with the fuzz hooks).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

. "$ROOT/tools/fuzz/build_target.sh"
build_fuzz_target zlib_fuzz "" "shared-module/zlib/__init__.cpp"

SEEDS="$BUILD/zlib_fuzz_seeds"
rm -rf "$SEEDS"
/usr/bin/python3 "$ROOT/tools/fuzz/make_module_seeds.py" zlib "$SEEDS"

run_fuzz_target zlib_fuzz "$SECONDS_TO_RUN" "$@"
