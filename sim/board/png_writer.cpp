// PNG writing through libpng, into a temporary file that is renamed over
// the target once complete.
#include "sim/board/png_writer.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <unistd.h>

namespace sim {

bool png_write_rgb(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    // Widening to size_t first keeps the product from overflowing int. Bad input is refused before
    // any file is created.
    if (width <= 0 || height <= 0 || rgb.size() < (size_t)width * height * 3) {
        return false;
    }
    // The temporary file sits beside the target, so the rename stays within one directory, and the
    // process id keeps two simulators from sharing it.
    std::string tmp = path + ".tmp-" + std::to_string(getpid());
    FILE *f = fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        unlink(tmp.c_str());
        return false;
    }
    // Built before setjmp(), since a longjmp() must not skip the destructor of a vector made after
    // it.
    std::vector<png_bytep> rows((size_t)height);
    for (int y = 0; y < height; y++) {
        rows[(size_t)y] = (png_bytep)rgb.data() + (size_t)y * width * 3;
    }
    // With no error handler given, libpng reports an error by jumping back here with a nonzero
    // result, so this branch cleans up for every png_ call below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        unlink(tmp.c_str());
        return false;
    }
    png_init_io(png, f);
    // Fast compression: panels write a picture after every changed frame.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fflush(f) != 0 || fclose(f) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    // Until this succeeds, the previous picture stays in place untouched.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace sim
