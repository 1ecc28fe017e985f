// The refresh pipeline of a bus display, over a recording bus into the TFT
// panel model: bands and their sizes, address windows of exactly the changed
// rectangles, painting of tile grids, groups and rotations, and the init
// sequence, brightness and frame-pacing rules.
#include <gtest/gtest.h>

#include "display_support.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/tick.h"

namespace {

// Tests build a display with make, run a Python script that lays out a scene, hand its root group
// over with show and refresh. The outcome is then read from two sides: the windows and byte counts
// the bus recorded since mark, and the pixels left in the panel's memory, which rgb565 reduces to
// the 16-bit form that the expected colours use.
struct Refresh : Interp {
    RecordingBus bus;
    busdisplay_busdisplay_obj_t display = {};
    sim::TftPanel::Config cfg;
    std::unique_ptr<sim::TftPanel> panel;

    void SetUp() override {
        // Assigned before the base set-up runs, so that set-up already sees this size.
        heap_size = 64 * 1024;
        Interp::SetUp();
    }
    void TearDown() override {
        // The display may still hold a root group made by the interpreter, so it is let go while
        // the interpreter is still up.
        release_busdisplay(&display);
        Interp::TearDown();
    }
    // The width and height are those a program sees. For 90 and 270, rotation % 180 is not zero
    // and the panel's own sides are exchanged: make(6, 4, 90) gives a panel 4 wide and 6 high.
    void make(uint16_t w, uint16_t h, uint16_t rotation = 0) {
        cfg.width = cfg.memory_width = rotation % 180 ? h : w;
        cfg.height = cfg.memory_height = rotation % 180 ? w : h;
        panel = std::make_unique<sim::TftPanel>(cfg);
        // The bus keeps a plain pointer, and replacing the panel above destroys the previous one.
        // A test that calls make again therefore needs the pointer set anew before anything is
        // sent.
        bus.tft = panel.get();
        make_tft_display(&display, &bus, w, h, rotation);
    }
    // The assertion returns from this helper only. A failure is recorded, but the calling test
    // carries on.
    void show(const char *global) {
        ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&display, python_global(global)));
    }
    // Position in the recorded transfers. Taken just before a refresh and passed to memory_writes,
    // it keeps earlier traffic out of the counts.
    size_t mark() const { return bus.transfers.size(); }
    // The panel's memory cell as 16-bit 565 (from its 18-bit cell).
    uint16_t rgb565(int x, int y) const {
        // The cell holds 6 bits for each colour. Red and blue lose their lowest bit and green
        // keeps all six: full red, 0x3f000, shifts down to 0x1f and ends as 0xf800.
        uint32_t v = panel->memory(x, y);
        return (uint16_t)(((v >> 13) << 11) | (((v >> 6) & 0x3f) << 5) | ((v & 0x3f) >> 1));
    }
};

// A band holds whole rows. The blank 32 x 16 display in a later test goes 8 rows, or 256 pixels,
// to a band; a row of 320 is already more than that, so here each row travels alone.
TEST_F(Refresh, AFullRefreshOfAQvgaPanelIsSentAsOneRowBands) {
    make(320, 240);
    ASSERT_EQ(run_python("import displayio\n"
                         "b = displayio.Bitmap(320, 240, 2)\n"
                         "p = displayio.Palette(2)\n"
                         "p[0] = 0xff0000\n"
                         "root = displayio.Group()\n"
                         "root.append(displayio.TileGrid(b, pixel_shader=p))\n"),
              "");
    show("root");
    // Marked after the display was built and the group shown, so the traffic of both stays out of
    // the count.
    size_t from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto writes = bus.memory_writes(from);
    // This one is an assertion because a wrong count would make the row checks below meaningless.
    ASSERT_EQ(writes.size(), 240u);
    for (size_t i = 0; i < writes.size(); i++) {
        // 320 pixels of 2 bytes each.
        EXPECT_EQ(writes[i].bytes, 640u);
        EXPECT_EQ(writes[i].y1, (int)i);
        EXPECT_EQ(writes[i].y2, (int)i);
        EXPECT_EQ(writes[i].x1, 0);
        // Window ends are inclusive, so a full row ends at 319.
        EXPECT_EQ(writes[i].x2, 319);
    }
    // The bitmap is never written, so each pixel has value 0 and takes the red of p[0]. The first
    // and last pixels show that the bands reached both ends of the memory.
    EXPECT_EQ(rgb565(0, 0), 0xf800);
    EXPECT_EQ(rgb565(319, 239), 0xf800);
    // Nothing changed: the next refresh sends nothing.
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(bus.memory_writes(from).size(), 0u);
}

// The twelve pixels carry the values 1 to 12, each with its own shade of red, so a shifted,
// mirrored or transposed grid shows up as a wrong value and not just as a wrong outline.
TEST_F(Refresh, ATileGridIsPaintedWhereItsPlacementSays) {
    make(16, 8);
    ASSERT_EQ(run_python("import displayio\n"
                         "b = displayio.Bitmap(4, 3, 16)\n"
                         "for i in range(12):\n"
                         "    b[i] = i + 1\n"
                         "p = displayio.Palette(16)\n"
                         "for i in range(16):\n"
                         "    p[i] = (i * 16) << 16\n"
                         "g = displayio.TileGrid(b, pixel_shader=p, x=2, y=1)\n"
                         "root = displayio.Group()\n"
                         "root.append(g)\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // The expected colour of value v: its 8-bit red, v * 16, cut to 5 bits and moved to the top.
    // Value 12 gives 192, then 24, then 0xc000. Steps of 16 stay distinct after the cut, which
    // drops only 3 bits.
    auto red = [](int v) { return (uint16_t)(((v * 16) >> 3) << 11); };
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(rgb565(2 + x, 1 + y), red(y * 4 + x + 1)) << x << "," << y;
        }
    }
    // The grid covers columns 2 to 5, so these are its direct neighbours on the left and right.
    EXPECT_EQ(rgb565(1, 1), 0);
    EXPECT_EQ(rgb565(6, 1), 0);
    // flip_x reverses each line; transpose_xy makes the grid 3 wide, 4 high,
    // display column 2 showing the bitmap's first column.
    ASSERT_EQ(run_python("g.flip_x = True\n"), "");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // The first column now shows the last bitmap column, value 4, and the last column shows value
    // 1.
    EXPECT_EQ(rgb565(2, 1), red(4));
    EXPECT_EQ(rgb565(5, 1), red(1));
    // The flip is undone in the same script, so the next checks see the transposition alone.
    ASSERT_EQ(run_python("g.flip_x = False\ng.transpose_xy = True\n"), "");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 3; x++) {
            // Row and column change places in the index: the display pixel at x = 2, y = 3 within
            // the grid reads 2 * 4 + 3 + 1 = 12, the bitmap's last value.
            EXPECT_EQ(rgb565(2 + x, 1 + y), red(x * 4 + y + 1)) << x << "," << y;
        }
    }
    EXPECT_EQ(rgb565(5, 1), 0); // the old area was repainted as background
}

// A move dirties both the old and the new area. When they overlap, one window covering both is
// sent; when they lie far apart, each gets its own, so the pixels between them are not sent.
TEST_F(Refresh, MovingASpriteSendsOnlyTheRectanglesItTouched) {
    make(64, 32);
    ASSERT_EQ(run_python("import displayio\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0xffffff\n"
                         "s = displayio.Bitmap(10, 10, 2)\n"
                         "s.fill(1)\n"
                         "sprite = displayio.TileGrid(s, pixel_shader=p, x=5, y=5)\n"
                         "root = displayio.Group()\n"
                         "root.append(sprite)\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    ASSERT_EQ(run_python("sprite.x = 6\n"), "");
    // The refresh before this painted the whole display for the first time; only the one after the
    // mark belongs to the move.
    size_t from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 1u);
    // The old columns 5 to 14 and the new columns 6 to 15 join to 5 to 15. The rows stay the same.
    EXPECT_EQ(w[0].x1, 5);
    EXPECT_EQ(w[0].x2, 15); // 11 wide
    EXPECT_EQ(w[0].y1, 5);
    EXPECT_EQ(w[0].y2, 14);
    EXPECT_EQ(w[0].bytes, 11u * 10 * 2);
    // Column 5 was left by the sprite and is background again, while column 15 is newly covered.
    EXPECT_EQ(rgb565(5, 5), 0);
    EXPECT_EQ(rgb565(15, 14), 0xffff);
    ASSERT_EQ(run_python("sprite.x = 40\n"), "");
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 2u); // far apart: the two areas, not their union
    // The new position is sent first and the vacated one second.
    EXPECT_EQ(w[0].x1, 40);
    EXPECT_EQ(w[1].x1, 6);
    // Two windows of 10 x 10 pixels at 2 bytes each, 400 bytes together.
    EXPECT_EQ(w[0].bytes + w[1].bytes, 2u * 10 * 10 * 2);
}

// A grid that shows its bitmap as one tile can turn a changed bitmap pixel into an exact place on
// the display. The second grid cuts its bitmap into four 4 x 4 tiles, and there a change is
// reported for the grid as a whole.
TEST_F(Refresh, OneChangedPixelOfASingleTileBitmapIsOnePixelWindow) {
    make(32, 32);
    ASSERT_EQ(run_python("import displayio\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0x00ff00\n"
                         "one = displayio.Bitmap(8, 8, 2)\n"
                         "many = displayio.Bitmap(8, 8, 2)\n"
                         "root = displayio.Group(scale=2)\n"
                         "g1 = displayio.TileGrid(one, pixel_shader=p, x=1, y=1)\n"
                         "g2 = displayio.TileGrid(many, pixel_shader=p, tile_width=4, tile_height=4, width=2, height=2, x=8, y=8)\n"
                         "root.append(g1)\n"
                         "root.append(g2)\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    ASSERT_EQ(run_python("one[3, 2] = 1\n"), "");
    size_t from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 1u);
    // Scale 2: the pixel is a 2x2 block at (2 + 6, 2 + 4).
    EXPECT_EQ(w[0].x1, 8);
    EXPECT_EQ(w[0].x2, 9);
    EXPECT_EQ(w[0].y1, 6);
    EXPECT_EQ(w[0].y2, 7);
    EXPECT_EQ(rgb565(8, 6), 0x07e0);
    EXPECT_EQ(rgb565(9, 7), 0x07e0);
    // The neighbouring bitmap pixel starts at column 10 and was not set.
    EXPECT_EQ(rgb565(10, 6), 0);
    // A bitmap of several tiles reports the grid's whole area.
    ASSERT_EQ(run_python("many[0, 0] = 1\n"), "");
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 1u);
    // The group's scale doubles both position and size: the grid starts at 8 * 2 = 16 and is 2
    // tiles * 4 pixels * 2 = 16 wide, so it ends at 31 although only one pixel changed.
    EXPECT_EQ(w[0].x1, 16);
    EXPECT_EQ(w[0].x2, 31);
}

// Whatever takes an item off the display must repaint the area it leaves, exactly once. The steps
// build on each other: one grid is removed, the other is hidden and shown again, and at last the
// root group itself is taken away.
TEST_F(Refresh, RemovalHidingAndNoRootGroupRepaintTheVacatedPixels) {
    make(32, 16);
    ASSERT_EQ(run_python("import displayio\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0xffffff\n"
                         "s = displayio.Bitmap(4, 4, 2)\n"
                         "s.fill(1)\n"
                         "a = displayio.TileGrid(s, pixel_shader=p, x=2, y=2)\n"
                         "b = displayio.TileGrid(s, pixel_shader=p, x=20, y=2)\n"
                         "root = displayio.Group()\n"
                         "root.append(a)\n"
                         "root.append(b)\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(rgb565(2, 2), 0xffff);
    ASSERT_EQ(run_python("root.remove(a)\n"), "");
    // The mark follows the removal, so the single window counted below is the one that the removal
    // caused.
    size_t from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 1u);
    // Only the removed grid's 4 columns, 2 to 5, are sent; the grid at column 20 is left alone.
    EXPECT_EQ(w[0].x1, 2);
    EXPECT_EQ(w[0].x2, 5);
    EXPECT_EQ(rgb565(2, 2), 0);
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(bus.memory_writes(from).size(), 0u); // reported once
    ASSERT_EQ(run_python("b.hidden = True\n"), "");
    // This refresh erases the hidden grid. The one after it has to stay silent, as hiding must not
    // leave the area dirty.
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(rgb565(20, 2), 0);
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(bus.memory_writes(from).size(), 0u); // skipped while hidden
    ASSERT_EQ(run_python("b.hidden = False\n"), "");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    EXPECT_EQ(rgb565(20, 2), 0xffff);
    // Passing None leaves the display without a root group, and the refresh that follows has to
    // blank it.
    ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&display, ov_const_none));
    from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 2u); // the whole display, blank, in two bands of 8 rows
    // 512 pixels at 2 bytes make 1024 bytes, so the two bands cover the display without gap or
    // overlap.
    EXPECT_EQ(w[0].bytes + w[1].bytes, 32u * 16 * 2);
    EXPECT_EQ(rgb565(20, 2), 0);
}

TEST_F(Refresh, RotationsMapTheRootGroupOntoTheMemory) {
    // A 3x2 bitmap of distinct values at the origin, on a 6x4 display.
    const char *scene = "import displayio\n"
                        "b = displayio.Bitmap(3, 2, 8)\n"
                        "for i in range(6):\n"
                        "    b[i] = i + 1\n"
                        "p = displayio.Palette(8)\n"
                        "for i in range(8):\n"
                        "    p[i] = (i * 32) << 16\n"
                        "root = displayio.Group()\n"
                        "root.append(displayio.TileGrid(b, pixel_shader=p))\n";
    // The same reduction as for the placement test, with steps of 32: value 2 gives 64, then 8,
    // then 0x4000.
    auto red = [](int v) { return (uint16_t)(((v * 32) >> 3) << 11); };
    // The positions follow from turning pixel (1, 0) on the 6 x 4 display. At 90 it lands at (4 -
    // 1 - 0, 1) = (3, 1), at 180 at (6 - 1 - 1, 4 - 1 - 0) = (4, 3), and at 270 at (0, 6 - 1 - 1)
    // = (0, 4). A pixel beside the corner tells the directions of both axes apart, which the
    // corner alone would not.
    struct Case {
        uint16_t rotation;
        int mx, my; // memory position of bitmap pixel (1, 0)
        uint16_t w, h;
    } cases[] = {{0, 1, 0, 6, 4}, {90, 3, 1, 4, 6}, {180, 4, 3, 6, 4}, {270, 0, 4, 4, 6}};
    for (const Case &c : cases) {
        // The same display object is built once per case, so the previous display is released
        // first. In the first round this gets the zero-filled object from the fixture.
        release_busdisplay(&display);
        make(6, 4, c.rotation);
        ASSERT_EQ(run_python(scene), "");
        show("root");
        // The size is what programs see; the memory is transposed for 90 and 270.
        EXPECT_EQ(common_hal_busdisplay_busdisplay_get_width(&display), 6);
        // The core's area is in memory orientation, hence 4 wide for 90 and 270, although the
        // width reported above stays 6.
        EXPECT_EQ(displayio_area_width(&display.core.area), c.w);
        ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
        EXPECT_EQ(rgb565(c.mx, c.my), red(2)) << c.rotation;
        ASSERT_EQ(run_python("root.pop()\n"), "");
    }
}

// The sides follow from the angle itself and are not swapped on each call: going from 90 to 270
// keeps the width at 135, where a swap per call would bring back 240.
TEST_F(Refresh, SettingRotationExchangesWidthAndHeight) {
    make(240, 135);
    common_hal_busdisplay_busdisplay_set_rotation(&display, 90);
    EXPECT_EQ(common_hal_busdisplay_busdisplay_get_width(&display), 135);
    EXPECT_EQ(common_hal_busdisplay_busdisplay_get_height(&display), 240);
    common_hal_busdisplay_busdisplay_set_rotation(&display, 270);
    EXPECT_EQ(common_hal_busdisplay_busdisplay_get_width(&display), 135);
    common_hal_busdisplay_busdisplay_set_rotation(&display, 180);
    EXPECT_EQ(common_hal_busdisplay_busdisplay_get_width(&display), 240);
}

// The cases are a bitmap without any pixels, one with rows but no columns shown in three tiles,
// and a grid of no tiles over an ordinary bitmap. Hiding and showing the last one also sends an
// empty area through the change tracking. No pixel is compared; the test passes when the script
// and both refreshes complete.
TEST_F(Refresh, ZeroSizedBitmapsAndGridsDrawNothingAndDoNotFault) {
    make(16, 16);
    ASSERT_EQ(run_python("import displayio\n"
                         "p = displayio.Palette(2)\n"
                         "root = displayio.Group()\n"
                         "root.append(displayio.TileGrid(displayio.Bitmap(0, 0, 2), pixel_shader=p))\n"
                         "root.append(displayio.TileGrid(displayio.Bitmap(0, 5, 2), pixel_shader=p, width=3))\n"
                         "root.append(displayio.TileGrid(displayio.Bitmap(4, 4, 2), pixel_shader=p, width=0, height=0))\n"
                         "root[2].hidden = True\n"
                         "root[2].hidden = False\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // The second refresh runs on the state that the first one left behind.
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
}

// The display is constructed directly here, without make, because the test needs its own init
// sequence, brightness command and starting brightness.
TEST_F(Refresh, InitSequenceDelaysAndBrightnessCommand) {
    cfg.width = cfg.memory_width = 8;
    cfg.height = cfg.memory_height = 8;
    panel = std::make_unique<sim::TftPanel>(cfg);
    bus.tft = panel.get();
    // 0x11 with a delay byte of 255 waits 500 ms; 0x29 without waits 10 ms.
    const uint8_t seq[] = {0x11, 0x80, 0xff, 0x29, 0x00};
    displayio_display_bus_t ops = bus.ops();
    display = {};
    // The object is a plain member of the fixture, so its type is filled in by hand before
    // construction.
    display.base.type = &busdisplay_busdisplay_type;
    // Construction itself sends the sequence and waits, so the clock is read on both sides of that
    // call.
    uint64_t t0 = supervisor_ticks_ms64();
    common_hal_busdisplay_busdisplay_construct(&display, &ops, 8, 8, 0, 0, 0, 16, false, true, 1, false, true, 0x2a,
                                               0x2b, 0x2c, seq, sizeof(seq), ov_const_none, 0x51, 0.2f, false, false,
                                               false, 60, false, false);
    uint64_t elapsed = supervisor_ticks_ms64() - t0;
    // The two waits add up to 510 ms; the lower bound leaves 5 ms of slack.
    EXPECT_GE(elapsed, 505u);
    ASSERT_GE(bus.transfers.size(), 3u);
    EXPECT_EQ(bus.transfers[0].commands, std::vector<uint8_t>({0x11}));
    // The length byte 0x80 is only the delay flag with a data count of 0. Neither it nor the delay
    // byte may reach the panel as data.
    EXPECT_TRUE(bus.transfers[0].data.empty());
    EXPECT_EQ(bus.transfers[1].commands, std::vector<uint8_t>({0x29}));
    // The panel model acted on both commands: 0x11 ends sleep and 0x29 switches the display on.
    EXPECT_FALSE(panel->sleeping());
    EXPECT_TRUE(panel->display_on());
    // Brightness 0.2 with the backlight on low: 1 - 0.2 of 255.
    EXPECT_EQ(bus.transfers[2].commands, std::vector<uint8_t>({0x51}));
    // 0.8 * 255 = 204. The inversion applies only to the byte sent, and the getter below still
    // returns the 0.2 that was asked for.
    EXPECT_EQ(bus.transfers[2].data, std::vector<uint8_t>({204}));
    EXPECT_FLOAT_EQ(common_hal_busdisplay_busdisplay_get_brightness(&display), 0.2f);
}

// An entry is a command, a length byte and its data. The top bit of the length byte announces one
// more byte, the delay, and the low 7 bits count the data. The valid sequence splits into 3 + 3 +
// 2 = 8 bytes and ends exactly at its size.
TEST(InitSequence, EntriesMustFitTheSequence) {
    const uint8_t ok[] = {0x01, 0x80, 0x96, 0x3a, 0x01, 0x55, 0x29, 0x00};
    EXPECT_TRUE(busdisplay_init_sequence_valid(ok, sizeof(ok)));
    // An empty sequence is valid, as there is no entry that could be cut short.
    EXPECT_TRUE(busdisplay_init_sequence_valid(ok, 0));
    // Announces 5 data bytes but only one follows.
    const uint8_t cut_data[] = {0x3a, 0x05, 0x55};
    EXPECT_FALSE(busdisplay_init_sequence_valid(cut_data, sizeof(cut_data)));
    // The delay flag is set and the delay byte is absent.
    const uint8_t cut_delay[] = {0x11, 0x80};
    EXPECT_FALSE(busdisplay_init_sequence_valid(cut_delay, sizeof(cut_delay)));
    // The first entry is complete; the second has a command but no length byte.
    const uint8_t lone_command[] = {0x29, 0x00, 0x13};
    EXPECT_FALSE(busdisplay_init_sequence_valid(lone_command, sizeof(lone_command)));
    // 0x7f has no delay flag and counts 127 data bytes, far beyond the 3 present.
    const uint8_t long_length[] = {0x2c, 0x7f, 1, 2, 3};
    EXPECT_FALSE(busdisplay_init_sequence_valid(long_length, sizeof(long_length)));
}

// The width of a coordinate on the wire is chosen for each axis by the size of the memory, not by
// the value sent. Columns below 240 fit in one byte; rows run up to 319, so even row 20 goes out
// as two bytes, high byte first.
TEST(AddressWindow, OneOrTwoBytesPerCoordinateByTheMemorySize) {
    RecordingBus bus;
    displayio_display_bus_t b = bus.ops();
    displayio_display_bus_construct(&b, b.bus, 240, 320, 0, 0, 0x2a, 0x2b, NO_COMMAND, NO_COMMAND, false, false, false,
                                    false);
    displayio_display_core_t core = {};
    core.colorspace.depth = 16;
    // The area is half open: columns 10 to 29 and rows 20 to 39. The bus takes inclusive ends, so
    // 30 is sent as 29 (0x1d) and 40 as 39 (0x27).
    displayio_area_t area = {10, 20, 30, 40, nullptr};
    displayio_display_bus_set_region_to_update(&b, &core, &area);
    ASSERT_EQ(bus.transfers.size(), 2u);
    EXPECT_EQ(bus.transfers[0].commands, std::vector<uint8_t>({0x2a}));
    EXPECT_EQ(bus.transfers[0].data, std::vector<uint8_t>({0x0a, 0x1d}));
    EXPECT_EQ(bus.transfers[1].commands, std::vector<uint8_t>({0x2b}));
    EXPECT_EQ(bus.transfers[1].data, std::vector<uint8_t>({0x00, 0x14, 0x00, 0x27}));
}

// With pixels_in_byte_share_row off, a byte holds 8 pixels below one another, the top one in the
// lowest bit, and the next byte belongs to the next column.
TEST(Packing, VerticalOneBitPixelsShareBytesDownAColumn) {
    _displayio_colorspace_t cs = {};
    cs.depth = 1;
    cs.pixels_in_byte_share_row = false;
    displayio_area_t area = {0, 0, 8, 8, nullptr};
    // 64 pixels of one bit fill 8 bytes, which are these two words.
    uint32_t buffer[2] = {0, 0};
    // The pixel index counts along rows of 8, so index 8 is the start of the second row. It lands
    // in the byte of column 0 as bit 1.
    displayio_store_pixel(&cs, &area, 1 * 8 + 0, 1, buffer); // pixel (0, 1)
    EXPECT_EQ(((uint8_t *)buffer)[0], 0x02);
    displayio_store_pixel(&cs, &area, 0 * 8 + 1, 1, buffer); // pixel (1, 0)
    EXPECT_EQ(((uint8_t *)buffer)[1], 0x01);
}

} // namespace

namespace {

TEST_F(Refresh, MovingANestedScaledGroupStepsInItsParentsUnits) {
    // Setting x on a group inside a scaled group must place it exactly where
    // a group made with that x is placed: one unit is the parent's scale.
    make(48, 16);
    ASSERT_EQ(run_python("import displayio\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0xffffff\n"
                         "b = displayio.Bitmap(1, 1, 2)\n"
                         "b[0] = 1\n"
                         "root = displayio.Group()\n"
                         "outer = displayio.Group(scale=2, x=1)\n"
                         "inner = displayio.Group(scale=3)\n"
                         "inner.append(displayio.TileGrid(b, pixel_shader=p))\n"
                         "outer.append(inner)\n"
                         "root.append(outer)\n"
                         "inner.x = 4\n"
                         "inner.y = 1\n"),
              "");
    show("root");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // Origin 1 + 4 * 2 = 9 across, 1 * 2 = 2 down; the pixel is 6 x 6.
    EXPECT_EQ(rgb565(9, 2), 0xffff);
    // The scales multiply to 2 * 3 = 6, so the pixel spans columns 9 to 14 and rows 2 to 7, and
    // this is its last corner. The zeros below lie just outside it.
    EXPECT_EQ(rgb565(14, 7), 0xffff);
    EXPECT_EQ(rgb565(8, 2), 0);
    EXPECT_EQ(rgb565(15, 2), 0);
    EXPECT_EQ(rgb565(9, 1), 0);
    // Scale changes keep the position and resize.
    ASSERT_EQ(run_python("inner.scale = 1\n"), "");
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    // Only the outer scale of 2 is left, so the pixel now covers columns 9 to 10 and rows 2 to 3.
    // Column 11 belonged to the larger block and must have been erased.
    EXPECT_EQ(rgb565(10, 3), 0xffff);
    EXPECT_EQ(rgb565(11, 2), 0);
}

} // namespace

namespace {

// A row of 1200 pixels is too long for one transfer buffer, so the area is first cut into strips
// of 512, 512 and 176 columns. The set pixels lie at the end of the first strip and at the end of
// the last, where a wrong cut would lose or shift them.
TEST_F(Refresh, RowsWiderThanTheStackBufferGoInColumnStrips) {
    make(1200, 2);
    ASSERT_EQ(run_python("import displayio\n"
                         "b = displayio.Bitmap(1200, 2, 2)\n"
                         "b[1199, 1] = 1\n"
                         "b[511, 0] = 1\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0xffffff\n"
                         "root = displayio.Group()\n"
                         "root.append(displayio.TileGrid(b, pixel_shader=p))\n"),
              "");
    show("root");
    size_t from = mark();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    auto w = bus.memory_writes(from);
    ASSERT_EQ(w.size(), 6u); // three strips, each sent row by row
    EXPECT_EQ(w[0].x1, 0);
    EXPECT_EQ(w[0].x2, 511);
    // Each strip takes two writes, one per row, so the strips begin at entries 0, 2 and 4.
    EXPECT_EQ(w[2].x1, 512);
    EXPECT_EQ(w[4].x1, 1024);
    EXPECT_EQ(w[4].x2, 1199);
    // One row of a full strip: 512 pixels at 2 bytes.
    EXPECT_EQ(w[0].bytes, 1024u);
    EXPECT_EQ(rgb565(1199, 1), 0xffff);
    EXPECT_EQ(rgb565(511, 0), 0xffff);
    // First column of the second strip, directly beside the white pixel at 511.
    EXPECT_EQ(rgb565(512, 0), 0);
}

} // namespace
