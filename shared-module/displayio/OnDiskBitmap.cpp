// OnDiskBitmap over a FAT file: the BMP reader's results become the
// module's exceptions here, and its reads go through the file's stream.
#include "shared-module/displayio/OnDiskBitmap.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

namespace {

// The errno number for an I/O error, used where the stream supplies no code of its own.
constexpr int EIO_ = 5;

// The read callback handed to the BMP reader. It returns 0 or an errno value, and *got tells how
// much arrived. Reaching the end of the file is not an error: 16 bytes asked for at offset 90 of a
// 100-byte file give 0 with *got at 10.
int file_read_at(void *ctx, uint32_t offset, uint8_t *buf, uint32_t len, uint32_t *got) {
    ov_obj_t file = (ov_obj_t)ctx;
    const ov_stream_p_t *stream = ov_get_stream(file);
    *got = 0;
    if (stream == nullptr || stream->read == nullptr || stream->ioctl == nullptr) {
        return EIO_;
    }
    int err = 0;
    ov_stream_seek_t seek = {(ov_off_t)offset, 0};
    // With 32-bit pointers this refuses offsets above 0x7fffffff before seeking, and err is then
    // still 0, so EIO_ is returned. With 64-bit pointers the cast limit is 0xffffffff and no
    // offset is refused.
    if (offset > (uint32_t)INTPTR_MAX || stream->ioctl(file, OV_STREAM_SEEK, (uintptr_t)&seek, &err) == OV_STREAM_ERROR) {
        return err ? err : EIO_;
    }
    if ((uint32_t)seek.offset != offset) {
        return 0; // past the end: nothing to read
    }
    // A stream may deliver fewer bytes than asked for, so reading goes on until the buffer is full
    // or a read gives 0.
    while (*got < len) {
        ov_uint_t n = stream->read(file, buf + *got, len - *got, &err);
        if (n == OV_STREAM_ERROR) {
            return err ? err : EIO_;
        }
        if (n == 0) {
            break;
        }
        *got += (uint32_t)n;
    }
    return 0;
}

} // namespace

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, ov_obj_t file) {
    self->file = file;
    // Lives only for the reads made here; get_pixel builds its own from self->file, so the file
    // has to stay open as long as the bitmap is in use.
    bmp_source_t src = {OV_OBJ_TO_PTR(file), file_read_at};
    bmp_result_t r = bmp_read_header(&src, &self->info);
    switch (r) {
        case BMP_OK:
            break;
        case BMP_ERR_READ:
            // The raise calls don't return, so these cases need no break.
            ov_raise_OSError(EIO_);
        case BMP_ERR_HEADER_SIZE:
            ov_raise_ValueError_varg(
                OV_COMPRESSED_ROM_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
                (int)self->info.header_size);
        case BMP_ERR_COMPRESSED:
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("RLE-compressed BMP not supported"));
        default:
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_file);
    }
    self->width = (uint16_t)self->info.width;
    self->height = (uint16_t)self->info.height;
    // Above 8 bits a pixel holds a colour instead of a palette index, so a converter from RGB888
    // serves as the shader and no colour table is read.
    if (self->info.bits_per_pixel > 8) {
        displayio_colorconverter_t *cc = ov_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
        common_hal_displayio_colorconverter_construct(cc, false, DISPLAYIO_COLORSPACE_RGB888);
        self->pixel_shader = OV_OBJ_FROM_PTR(cc);
        return;
    }
    // On the heap, not the stack: 1 KB.
    uint32_t *colors = m_new(uint32_t, 256);
    r = bmp_read_palette(&src, &self->info, colors);
    if (r == BMP_ERR_READ) {
        ov_raise_OSError(EIO_);
    }
    if (r != BMP_OK) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unable to read color palette data"));
    }
    uint32_t count = self->info.palette_count;
    displayio_palette_t *palette = ov_obj_malloc(displayio_palette_t, &displayio_palette_type);
    if (count == 1) {
        // A one-colour table: shown as black and white, as 1-bit images are.
        common_hal_displayio_palette_construct(palette, 2, false);
        common_hal_displayio_palette_set_color(palette, 0, 0x000000);
        common_hal_displayio_palette_set_color(palette, 1, 0xffffff);
    } else {
        common_hal_displayio_palette_construct(palette, count, false);
        for (uint32_t i = 0; i < count; i++) {
            common_hal_displayio_palette_set_color(palette, i, colors[i]);
        }
    }
    // The palette was given each colour by value, so the buffer is no longer needed.
    m_del(uint32_t, colors, 256);
    self->pixel_shader = OV_OBJ_FROM_PTR(palette);
}

// Goes back to the file for the pixel, using the layout read at construction; no pixel is kept in
// this object.
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    bmp_source_t src = {OV_OBJ_TO_PTR(self->file), file_read_at};
    return bmp_get_pixel(&src, &self->info, x, y);
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(const displayio_ondiskbitmap_t *self) { return self->width; }
uint16_t common_hal_displayio_ondiskbitmap_get_height(const displayio_ondiskbitmap_t *self) { return self->height; }
ov_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(const displayio_ondiskbitmap_t *self) {
    return self->pixel_shader;
}
