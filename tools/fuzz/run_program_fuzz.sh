#!/bin/sh
# Builds the whole-program fuzz target and runs it; not part of CI.
#   tools/fuzz/run_program_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# How the target is built: tools/fuzz/build_target.sh; the hash maps, the
# runtime, the virtual machine and the builtins are rebuilt with the fuzz
# hooks and the sanitizers (the files with constant type records stay with
# GCC, see there), and the collector with OV_GC_STRESS, so that it collects
# before every allocation and a table freed under a native operation is
# reused at once.
# Seeds: the inputs kept in tools/fuzz/seeds/program (each one a program,
# FUZZ_PRINT_PROGRAM=1 shows it).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

. "$ROOT/tools/fuzz/build_target.sh"
FUZZ_CXXFLAGS="-DOV_GC_STRESS=1" build_fuzz_target program_fuzz \
    "gc map runtime runtime_ops vm modbuiltins modcollections objnamedtuple objstr_format mpz binary stream argcheck"

SEEDS="$BUILD/program_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"
cp "$ROOT"/tools/fuzz/seeds/program/* "$SEEDS"/ 2>/dev/null || true

# Programs grow with their input: start at full length (libFuzzer otherwise
# begins with inputs of a few bytes, a statement or two).
run_fuzz_target program_fuzz "$SECONDS_TO_RUN" -max_len=1024 -len_control=0 "$@"
