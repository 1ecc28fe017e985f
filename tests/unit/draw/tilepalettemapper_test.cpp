// Tile palette mappers on a panel: each tile of one bitmap shown through its
// own mapping, a changed mapping repainting its tile only, and values beyond
// a tile's mapping drawn transparent.
#include <gtest/gtest.h>

#include "../display/display_support.h"
#include "shared-module/displayio/__init__.h"

namespace {

// The display has one fixed size, built in SetUp, so a test only has to run its script, set the
// root group and refresh. Colours are checked in the panel's memory, and the recorded bus traffic
// shows which tile was repainted.
struct Mapper : Interp {
    RecordingBus bus;
    busdisplay_busdisplay_obj_t display = {};
    sim::TftPanel::Config cfg;
    std::unique_ptr<sim::TftPanel> panel;

    void SetUp() override {
        heap_size = 64 * 1024;
        Interp::SetUp();
        cfg.width = cfg.memory_width = 32;
        cfg.height = cfg.memory_height = 16;
        panel = std::make_unique<sim::TftPanel>(cfg);
        bus.tft = panel.get();
        make_tft_display(&display, &bus, 32, 16);
    }
    void TearDown() override {
        // Released before the interpreter goes down, since the display still holds a group made by
        // it.
        release_busdisplay(&display);
        Interp::TearDown();
    }
    uint16_t rgb565(int x, int y) const {
        // Drops the lowest bit of the 6-bit red and blue and keeps green whole, so full blue,
        // 0x3f, becomes 0x001f.
        uint32_t v = panel->memory(x, y);
        return (uint16_t)(((v >> 13) << 11) | (((v >> 6) & 0x3f) << 5) | ((v & 0x3f) >> 1));
    }
};

// All six tiles show the same 4 x 4 bitmap, whose columns hold 0, 1, 2, 0, so any difference
// between tiles comes from the mapper. A plain index counts tiles along the rows, making m[1] the
// tile (1, 0); a pair is column, then row.
TEST_F(Mapper, EachTileShowsItsOwnMapping) {
    ASSERT_EQ(run_python("import displayio, tilepalettemapper\n"
                         "pal = displayio.Palette(4)\n"
                         "pal[0] = 0x000000\npal[1] = 0xff0000\npal[2] = 0x00ff00\npal[3] = 0x0000ff\n"
                         "b = displayio.Bitmap(4, 4, 4)\n"
                         "for i in range(16):\n    b[i] = (i % 4) % 3\n"
                         "m = tilepalettemapper.TilePaletteMapper(pal, 3)\n"
                         "g = displayio.TileGrid(b, pixel_shader=m, width=3, height=2, tile_width=4, tile_height=4)\n"
                         "m[1] = [3, 3, 3]\n"
                         "m[(2, 0)] = [0, 2, 1]\n"
                         "m[(0, 1)] = [2]\n"
                         "root = displayio.Group()\nroot.append(g)\n"),
              "");
    ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&display, python_global("root")));
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // Tile (0, 0): identity, columns show 0, 1, 2, 0.
    EXPECT_EQ(rgb565(1, 0), 0xf800);
    EXPECT_EQ(rgb565(2, 0), 0x07e0);
    // Tile (1, 0): every value blue.
    EXPECT_EQ(rgb565(4, 2), 0x001f);
    // Columns 4 and 6 hold the values 0 and 2, and both are mapped to 3.
    EXPECT_EQ(rgb565(6, 2), 0x001f);
    // Tile (2, 0): 1 and 2 exchanged.
    EXPECT_EQ(rgb565(9, 1), 0x07e0);
    // Column 9 holds value 1, now green, and column 10 holds value 2, now red.
    EXPECT_EQ(rgb565(10, 1), 0xf800);
    // Tile (0, 1): only value 0 remapped (to green).
    EXPECT_EQ(rgb565(0, 5), 0x07e0);
    // The list given for this tile had one entry, so value 1 keeps its identity mapping.
    EXPECT_EQ(rgb565(1, 5), 0xf800);

    size_t from = bus.transfers.size();
    ASSERT_EQ(run_python("m[(1, 1)] = [1, 1, 1]\n"), "");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto writes = bus.memory_writes(from);
    ASSERT_EQ(writes.size(), 1u);
    // Tile (1, 1) spans 4 to 7 in both directions. The window matches it exactly, so the other
    // five tiles are not sent again.
    EXPECT_EQ(writes[0].x1, 4);
    EXPECT_EQ(writes[0].x2, 7);
    EXPECT_EQ(writes[0].y1, 4);
    EXPECT_EQ(writes[0].y2, 7);
    // The bitmap holds 2 here, which the new mapping turns into 1.
    EXPECT_EQ(rgb565(6, 6), 0xf800);
}

// The mapper covers the values 0 and 1 only, while the upper bitmap is filled with 3 except for
// its first pixel. The upper grid is appended last and so lies on top.
TEST_F(Mapper, AValueBeyondTheMappingIsTransparent) {
    ASSERT_EQ(run_python("import displayio, tilepalettemapper\n"
                         "pal = displayio.Palette(4)\npal[1] = 0xff0000\npal[3] = 0xffffff\n"
                         "under = displayio.Bitmap(8, 4, 4)\nunder.fill(3)\n"
                         "b = displayio.Bitmap(8, 4, 4)\nb.fill(3)\nb[0] = 1\n"
                         "m = tilepalettemapper.TilePaletteMapper(pal, 2)\n"
                         "root = displayio.Group()\n"
                         "root.append(displayio.TileGrid(under, pixel_shader=pal))\n"
                         "root.append(displayio.TileGrid(b, pixel_shader=m))\n"),
              "");
    ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&display, python_global("root")));
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // Value 1 is inside the mapping and unchanged by it, so the upper grid's red covers the white.
    EXPECT_EQ(rgb565(0, 0), 0xf800);
    // Value 3 has no entry in a mapping of 2 values: the grid below shows.
    EXPECT_EQ(rgb565(1, 0), 0xffff);
}

} // namespace
