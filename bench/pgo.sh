#!/bin/sh
# Profile-guided optimisation of the release build: builds a profiling copy
# of the simulator in build-pgo-gen, runs the benchmark programs and the
# Python test programs in it (their execution counts go to build-pgo-data),
# then configures and builds `build` optimised with those counts. Run it
# again after changing the interpreter (stale counts only cost speed);
# `cmake -S . -B build -DTAZMEL_PGO_PROFILE=` goes back to the plain release
# build. (Warnings are not errors there: the counts bring warnings of
# their own about code the training did not run.)
#
# usage: bench/pgo.sh [extra cmake options for build]
# BUILD=DIR optimises that build folder instead of build/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
gen="$root/build-pgo-gen"
data="$root/build-pgo-data"
build=${BUILD:-$root/build}
jobs=${JOBS:-6}

rm -rf "$data"
mkdir -p "$data"
cmake -S "$root" -B "$gen" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAZMEL_PGO_PROFILE= \
    -DTAZMEL_PGO_GENERATE="$data" >/dev/null
ninja -C "$gen" -j "$jobs" tazmel
# Training: every benchmark program and every Python test program, each in
# its own folder's working directory, their output discarded.
for prog in "$root"/bench/vm/programs/*.py "$root"/tests/py/*/*.py; do
    (cd "$(dirname "$prog")" && timeout 120 "$gen/tazmel" --run "$(basename "$prog")" >/dev/null 2>&1 </dev/null) || true
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAZMEL_PGO_GENERATE= \
    -DTAZMEL_PGO_PROFILE="$data" -DTAZMEL_WERROR=OFF "$@" >/dev/null
ninja -C "$build" -j "$jobs"
echo "bench/pgo.sh: $build is optimised with the counts in $data"
