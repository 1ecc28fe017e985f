# Shared by the run_*_fuzz.sh scripts (sourced, not run): builds the fuzz
# target NAME from tools/fuzz/NAME.cpp into $BUILD/NAME.
#   build_fuzz_target NAME "firmware sources rebuilt with the fuzz hooks" ["further sources"]
# FUZZ_CXXFLAGS adds compiler options for those sources and the harness,
# FUZZ_LDFLAGS libraries for the link.
#
# The object model's constant type records need GCC (clang rejects their
# initialised flexible arrays), so the firmware is built by GCC as usual and
# only the named sources and the harness are rebuilt by clang with the
# libFuzzer coverage hooks, AddressSanitizer, UndefinedBehaviorSanitizer and
# the interpreter's assertions; they replace their GCC objects at link.
# The second argument names sources of py/; the optional third names others
# by their path from ROOT: those are linked ahead of the archive, whose own
# copies are then never pulled in. Needs ROOT and BUILD.
build_fuzz_target() {
    name=$1
    fuzzed=$2
    command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install -y clang)" >&2; exit 1; }

    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    ninja -C "$BUILD" firmware sim_kernel tazmel_libs

    obj="$BUILD/${name}_obj"
    mkdir -p "$obj"
    cp "$BUILD/libfirmware.a" "$obj/libfirmware_rest.a"
    for f in $fuzzed; do
        ar d "$obj/libfirmware_rest.a" "$f.cpp.o"
    done

    cxxflags="-std=gnu++20 -m32 -O1 -g -DOV_DEBUG=1 -fno-exceptions -fno-rtti -fno-threadsafe-statics
        -fno-strict-aliasing -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-sanitize=vptr,function,alignment -mllvm -asan-stack=0
        -I$ROOT -I$ROOT/ports/zephyr-tz -I$ROOT/ports/zephyr-tz/boards/raspberrypi_rpi_pico_zephyr
        -I$BUILD/genhdr -I$ROOT/sim/include -I$ROOT/lib ${FUZZ_CXXFLAGS:-}"
    objs=""
    for f in $fuzzed; do
        # shellcheck disable=SC2086
        clang++ $cxxflags -c "$ROOT/py/$f.cpp" -o "$obj/$f.o"
        objs="$objs $obj/$f.o"
    done
    for f in ${3:-}; do
        o="$obj/$(echo "$f" | tr / _).o"
        # shellcheck disable=SC2086
        clang++ $cxxflags -c "$ROOT/$f" -o "$o"
        objs="$objs $o"
    done
    # shellcheck disable=SC2086
    clang++ $cxxflags -c "$ROOT/tools/fuzz/$name.cpp" -o "$obj/$name.o"
    # shellcheck disable=SC2086
    clang++ -m32 -fsanitize=fuzzer,address,undefined "$obj/$name.o" $objs \
        "$obj/libfirmware_rest.a" "$BUILD/sim/libsim_kernel.a" "$BUILD/lib/libtazmel_libs.a" \
        "$obj/libfirmware_rest.a" -lpng -lz -lmbedcrypto -lpthread ${FUZZ_LDFLAGS:-} -o "$BUILD/$name"
}

# Runs $BUILD/NAME for SECONDS over its corpus ($BUILD/NAME_corpus) and the
# seed folder $BUILD/NAME_seeds; further arguments go to libFuzzer. FUZZ_JOBS
# parallel jobs write their logs (fuzz-N.log) into $BUILD.
#   run_fuzz_target NAME SECONDS [libFuzzer options...]
run_fuzz_target() {
    name=$1
    seconds=$2
    shift 2
    corpus="$BUILD/${name}_corpus"
    mkdir -p "$corpus"
    cd "$BUILD"
    jobs=""
    if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
        jobs="-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS"
    fi
    # The collector scans the stack; fake stacks would hide its roots.
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0:handle_abort=1 \
    UBSAN_OPTIONS=print_stacktrace=1 \
        "$BUILD/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        $jobs -artifact_prefix="$BUILD/${name}_" "$@" "$corpus" "$BUILD/${name}_seeds"
}
