// The page's own files, built into the simulator (generated from sim/view/page
// and the terminal widget's package by tools/embed_assets.py): the only
// files the view serves.
#pragma once

#include <stddef.h>

namespace sim::view {

struct Asset {
    const char *name; // as requested: "view.js"
    const char *type; // its Content-Type
    const unsigned char *data;
    size_t size;
};

const Asset *assets(size_t *count);

} // namespace sim::view
