// Pictures of what a simulated panel's glass shows, as PNG files written
// through libpng, atomically: a viewer never reads half a file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

// rgb: width x height pixels, three bytes each, rows top to bottom. Writes
// PATH.tmp-PID and renames it over path. False (and errno set) on failure.
bool png_write_rgb(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);

} // namespace sim
