#!/bin/sh
# Builds the compiled-module loader's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_loader_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# How the target is built: tools/fuzz/build_target.sh (the loader's sources
# are rebuilt with the fuzz hooks).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

. "$ROOT/tools/fuzz/build_target.sh"
build_fuzz_target loader_fuzz "persistentcode bcverify vm runtime runtime_ops argcheck reader parsenum emitglue bc"

# Seeds: the .ovc files ovc-cross makes of every Python program of the test
# suite, of ovc-cross's own table (every kind of string and object entry) and
# of the fuzz seeds (mode byte 0), the same programs as source (mode byte 1),
# and every code unit the compiler makes of them as a wrapped unit (mode
# byte 2).
ninja -C "$BUILD" ovc-cross
SEEDS="$BUILD/loader_fuzz_seeds"
rm -rf "$SEEDS" "$SEEDS.py"
mkdir -p "$SEEDS" "$SEEDS.py"
n=0
for f in "$ROOT"/tools/fuzz/seeds/*.py "$ROOT"/tests/py/*/*.py "$ROOT"/tests/ovc/programs/*.py; do
    [ -f "$f" ] || continue
    # Programs that drive the board's buses wait for its simulated
    # controllers, which this target does not run.
    case "$f" in */tests/py/hardware/*) continue ;; esac
    n=$((n + 1))
    { printf '\001'; cat "$f"; } > "$SEEDS.py/py_$n"
    if "$BUILD/ovc-cross" -s t.py -o "$SEEDS/ovc.tmp" "$f" 2>/dev/null; then
        { printf '\000'; cat "$SEEDS/ovc.tmp"; } > "$SEEDS/ovc_$n"
    fi
done
rm -f "$SEEDS/ovc.tmp"
FUZZ_SEED_DIR="$SEEDS" ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0 \
    "$BUILD/loader_fuzz" -runs=0 "$SEEDS.py" >/dev/null 2>&1
mv "$SEEDS.py"/* "$SEEDS"/
rmdir "$SEEDS.py"
# Inputs that once found a fault stay among the seeds.
cp "$ROOT"/tools/fuzz/seeds/loader/* "$SEEDS"/

run_fuzz_target loader_fuzz "$SECONDS_TO_RUN" "$@"
