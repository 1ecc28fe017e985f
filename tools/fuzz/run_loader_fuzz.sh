#!/bin/sh
# Builds the compiled-module loader's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_loader_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# As for the compiler's target: the firmware is built by GCC, and the
# loader's sources with the harness are rebuilt by clang with the libFuzzer
# coverage hooks, AddressSanitizer, UndefinedBehaviorSanitizer and the
# interpreter's assertions; they replace their GCC objects at link.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install -y clang)" >&2; exit 1; }

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD" firmware sim_kernel tazmel_libs

FUZZED="persistentcode reader parsenum emitglue bc"
OBJ="$BUILD/loader_fuzz_obj"
mkdir -p "$OBJ"
cp "$BUILD/libfirmware.a" "$OBJ/libfirmware_rest.a"
for f in $FUZZED; do
    ar d "$OBJ/libfirmware_rest.a" "$f.cpp.o"
done

CXXFLAGS="-std=gnu++20 -m32 -O1 -g -DOV_DEBUG=1 -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-strict-aliasing -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-sanitize=vptr,function,alignment -mllvm -asan-stack=0
    -I$ROOT -I$ROOT/ports/zephyr-tz -I$ROOT/ports/zephyr-tz/boards/raspberrypi_rpi_pico_zephyr
    -I$BUILD/genhdr -I$ROOT/sim/include -I$ROOT/lib"
OBJS=""
for f in $FUZZED; do
    # shellcheck disable=SC2086
    clang++ $CXXFLAGS -c "$ROOT/py/$f.cpp" -o "$OBJ/$f.o"
    OBJS="$OBJS $OBJ/$f.o"
done
# shellcheck disable=SC2086
clang++ $CXXFLAGS -c "$ROOT/tools/fuzz/loader_fuzz.cpp" -o "$OBJ/loader_fuzz.o"
# shellcheck disable=SC2086
clang++ -m32 -fsanitize=fuzzer,address,undefined "$OBJ/loader_fuzz.o" $OBJS \
    "$OBJ/libfirmware_rest.a" "$BUILD/sim/libsim_kernel.a" "$BUILD/lib/libtazmel_libs.a" \
    "$OBJ/libfirmware_rest.a" -lpthread -o "$BUILD/loader_fuzz"

CORPUS="$BUILD/loader_fuzz_corpus"
mkdir -p "$CORPUS"
# Seeds: small .ovc files of every entry kind (mode byte 0), and every
# Python program of the test suite as source (mode byte 1).
SEEDS="$BUILD/loader_fuzz_seeds"
rm -rf "$SEEDS"
/usr/bin/python3 "$ROOT/tools/fuzz/make_ovc_seeds.py" "$SEEDS"
n=0
for f in "$ROOT"/tools/fuzz/seeds/*.py "$ROOT"/tests/py/*/*.py; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    { printf '\001'; cat "$f"; } > "$SEEDS/py_$n"
done

cd "$BUILD"
JOBS=""
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    JOBS="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
fi
# The collector scans the stack; fake stacks would hide its roots.
# shellcheck disable=SC2086
ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0:handle_abort=1 \
UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD/loader_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    $JOBS -artifact_prefix="$BUILD/loader_fuzz_" "$@" "$CORPUS" "$SEEDS"
