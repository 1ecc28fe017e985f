#!/bin/sh
# Builds the on-disk font reader's fuzz target and runs it; not part of CI.
#   tools/fuzz/run_lvfont_fuzz.sh [seconds] [extra libFuzzer options...]
# Environment: FUZZ_BUILD (build folder, default build-fuzz), FUZZ_JOBS.
#
# How the target is built: tools/fuzz/build_target.sh (the reader is rebuilt
# with the fuzz hooks). Seeds: small fonts written by
# tools/fuzz/make_lvfont_seeds.py, and fonts that lv_font_conv makes from
# Debian's DejaVu fonts when the build has fetched it (tests/fonts).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-600}
[ $# -gt 0 ] && shift

. "$ROOT/tools/fuzz/build_target.sh"
# The simulated drive's chip comes with the board's parts, whose panels write PNG.
FUZZ_LDFLAGS="${FUZZ_LDFLAGS:-} -lpng"
build_fuzz_target lvfont_fuzz "" "shared-module/lvfontio/OnDiskFont.cpp"

SEEDS="$BUILD/lvfont_fuzz_seeds"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"
/usr/bin/python3 "$ROOT/tools/fuzz/make_lvfont_seeds.py" "$SEEDS"
CONV=$(ls "$ROOT"/build*/tests/fonts/npm/node_modules/.bin/lv_font_conv 2>/dev/null | head -n 1 || true)
if [ -n "$CONV" ]; then
    for bpp in 1 2 4; do
        "$CONV" --font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -r 0x20-0x2f --size 8 --bpp $bpp \
            --format bin --no-compress --no-kerning -o "$SEEDS/dejavu_mono_$bpp.bin" >/dev/null
        "$CONV" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -r 0x41-0x4a --size 10 --bpp $bpp \
            --format bin --no-compress --no-kerning -o "$SEEDS/dejavu_sans_$bpp.bin" >/dev/null
    done
fi
if [ -d "$ROOT/tools/fuzz/seeds/lvfont" ]; then
    cp "$ROOT"/tools/fuzz/seeds/lvfont/* "$SEEDS"/ 2>/dev/null || true
fi

run_fuzz_target lvfont_fuzz "$SECONDS_TO_RUN" "$@"
