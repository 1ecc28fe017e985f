// libFuzzer target for the on-disk font reader (lvfontio.OnDiskFont): the
// input is a font file on the drive. The reader must open it or refuse it
// with a result code, and every glyph it caches must lie in the cache: slots
// below the cache size, a full-width glyph's second half too, no reference
// count lost, nothing drawn outside the cache bitmap. Both allocators are
// tried: the heap's (programs) and the port pool's (the console).
#include <stdint.h>
#include <string.h>

#define FUZZ_TARGET_NAME "lvfont_fuzz"
#include "tools/fuzz/fuzz_interp.h"

#include "extmod/vfs_fat.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "sim/sim_flash.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"

namespace {

bool drive_ready;

bool write_file(const uint8_t *data, size_t size) {
    fs_user_mount_t *vfs = filesystem_tazmel();
    FIL f;
    if (f_open(&vfs->fatfs, &f, "/f.bin", FA_CREATE_ALWAYS | FA_WRITE) != FR_OK) {
        return false;
    }
    UINT n;
    bool ok = f_write(&f, data, (UINT)size, &n) == FR_OK && n == size;
    return f_close(&f) == FR_OK && ok;
}

void exercise(lvfontio_ondiskfont_t *font, const uint8_t *data, size_t size) {
    uint16_t w, h;
    common_hal_lvfontio_ondiskfont_get_dimensions(font, &w, &h);
    uint32_t n = font->max_glyphs;
    if (w == 0 || h == 0 || n == 0 || font->bitmap == nullptr || font->bitmap->width != n * w ||
        font->bitmap->height != h) {
        fuzz::fail("cache size does not match the cell size");
    }
    // Code points of every cmap range's ends, some ASCII, some from the input.
    uint32_t cps[48];
    size_t k = 0;
    for (uint16_t i = 0; i < font->cmap_range_count && k + 2 <= 16; i++) {
        cps[k++] = font->cmap_ranges[i].range_start;
        cps[k++] = font->cmap_ranges[i].range_end - 1;
    }
    for (uint32_t c = 0x20; c < 0x30 && k < 32; c++) {
        cps[k++] = c;
    }
    for (size_t i = 0; i + 2 < size && k < 48; i += size / 16 + 1) {
        cps[k++] = (uint32_t)data[i] << 8 | data[i + 1];
    }
    int16_t slots[48];
    bool full[48];
    for (size_t i = 0; i < k; i++) {
        slots[i] = common_hal_lvfontio_ondiskfont_cache_glyph(font, cps[i], &full[i]);
        if (slots[i] >= (int32_t)n || slots[i] < -1 || (slots[i] >= 0 && full[i] && slots[i] + 1 >= (int32_t)n)) {
            fuzz::fail("a slot outside the cache");
        }
    }
    for (size_t i = 0; i < k; i++) {
        if (slots[i] >= 0) {
            common_hal_lvfontio_ondiskfont_release_glyph(font, (uint32_t)slots[i]);
            if (full[i]) {
                common_hal_lvfontio_ondiskfont_release_glyph(font, (uint32_t)slots[i] + 1);
            }
        }
    }
    for (uint32_t s = 0; s < n; s++) {
        if (font->reference_counts[s] != 0) {
            fuzz::fail("a reference count left over after every release");
        }
    }
    common_hal_lvfontio_ondiskfont_release_glyph(font, n + 5); // ignored
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::start_interp();
    if (!drive_ready) {
        drive_ready = true;
        sim::flash_attach_memory();
        supervisor_flash_init();
        if (!filesystem_init(true, false)) {
            fuzz::fail("no drive");
        }
    }
    if (!write_file(data, size)) {
        fuzz::fail("cannot write the input to the drive");
    }
    // The first byte also chooses the cache size asked for.
    uint16_t max_glyphs = size ? (uint16_t)(1 + data[0] % 64) : 1;
    for (int pool = 0; pool < 2; pool++) {
        lvfontio_ondiskfont_t font;
        memset(&font, 0, sizeof(font));
        font.base.type = &lvfontio_ondiskfont_type;
        lvfontio_result_t r = lvfontio_ondiskfont_open(&font, "/f.bin", max_glyphs, pool == 0);
        if (r == LVFONTIO_OK) {
            exercise(&font, data, size);
            common_hal_lvfontio_ondiskfont_deinit(&font);
        } else if (!common_hal_lvfontio_ondiskfont_deinited(&font)) {
            fuzz::fail("a refused font left its file open");
        }
    }
    fuzz::stop_interp();
    return 0;
}
