// The vector shapes' change tracking, over a recording bus into the TFT
// panel model: which rectangles a move, a hide or a colour change repaints,
// and what a refresh then leaves on the panel.
#include <gtest/gtest.h>

#include "../display/display_support.h"
#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/displayio/__init__.h"

namespace {

// scene builds the shapes and refreshes once, so that the first full paint is out of the way.
// After that, refresh returns only the rectangles caused by changes made since, in the order in
// which they were sent.
struct Shapes : Interp {
    RecordingBus bus;
    busdisplay_busdisplay_obj_t display = {};
    sim::TftPanel::Config cfg;
    std::unique_ptr<sim::TftPanel> panel;

    void SetUp() override {
        heap_size = 64 * 1024;
        Interp::SetUp();
        cfg.width = cfg.memory_width = 64;
        cfg.height = cfg.memory_height = 48;
        panel = std::make_unique<sim::TftPanel>(cfg);
        bus.tft = panel.get();
        make_tft_display(&display, &bus, 64, 48);
    }
    void TearDown() override {
        release_busdisplay(&display);
        Interp::TearDown();
    }
    // The script passed in is appended to a common start that defines pal and root, and it must
    // add its shapes to root itself.
    void scene(const char *src) {
        ASSERT_EQ(run_python(std::string("import displayio, vectorio\n"
                                         "pal = displayio.Palette(3)\npal[1] = 0xff0000\npal[2] = 0x00ff00\n"
                                         "root = displayio.Group()\n") +
                             src),
                  "");
        ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&display, python_global("root")));
        ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&display));
    }
    // The windows written by one refresh, as (x1, y1, x2, y2) inclusive.
    std::vector<std::array<int, 4>> refresh() {
        size_t from = bus.transfers.size();
        // An expectation, not an assertion: the fatal form cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(busdisplay_busdisplay_refresh_now(&display));
        std::vector<std::array<int, 4>> out;
        for (const auto &w : bus.memory_writes(from)) {
            // Bands of one rectangle follow each other: join them.
            if (!out.empty() && out.back()[0] == w.x1 && out.back()[2] == w.x2 && out.back()[3] + 1 == w.y1) {
                // A band (0, 0, 63, 3) followed by (0, 4, 63, 7) becomes (0, 0, 63, 7). Separate
                // rectangles with equal columns that happen to touch in this order would be joined
                // too, so scenes should keep theirs apart.
                out.back()[3] = w.y2;
            } else {
                out.push_back({w.x1, w.y1, w.x2, w.y2});
            }
        }
        return out;
    }
    uint16_t rgb565(int x, int y) const {
        uint32_t v = panel->memory(x, y);
        return (uint16_t)(((v >> 13) << 11) | (((v >> 6) & 0x3f) << 5) | ((v & 0x3f) >> 1));
    }
};

// The rectangle moves from columns 5 to 14 to columns 6 to 15. The two overlap almost fully, so
// one window over both, 5 to 15, is sent.
TEST_F(Shapes, AOnePixelMoveRepaintsOneMergedRectangle) {
    scene("r = vectorio.Rectangle(pixel_shader=pal, width=10, height=6, x=5, y=4, color_index=1)\nroot.append(r)\n");
    // The scene was already painted, so without a change nothing is pending.
    EXPECT_TRUE(refresh().empty());
    ASSERT_EQ(run_python("r.x = 6\n"), "");
    auto rects = refresh();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (std::array<int, 4>{5, 4, 15, 9}));
    EXPECT_EQ(rgb565(5, 4), 0);
    EXPECT_EQ(rgb565(15, 4), 0xf800);
}

TEST_F(Shapes, AFarMoveRepaintsTheOldRectangleThenTheNew) {
    scene("r = vectorio.Rectangle(pixel_shader=pal, width=4, height=3, x=1, y=1, color_index=1)\nroot.append(r)\n");
    ASSERT_EQ(run_python("r.location = (50, 40)\n"), "");
    auto rects = refresh();
    ASSERT_EQ(rects.size(), 2u);
    // The old area goes first here, columns 1 to 4 and rows 1 to 3, followed by the new one.
    EXPECT_EQ(rects[0], (std::array<int, 4>{1, 1, 4, 3}));
    EXPECT_EQ(rects[1], (std::array<int, 4>{50, 40, 53, 42}));
    EXPECT_EQ(rgb565(1, 1), 0);
    EXPECT_EQ(rgb565(50, 40), 0xf800);
}

TEST_F(Shapes, ColourAndPaletteChangesRepaintTheShapeOnly) {
    scene("c = vectorio.Circle(pixel_shader=pal, radius=3, x=20, y=20, color_index=1)\nroot.append(c)\n");
    ASSERT_EQ(run_python("c.color_index = 2\n"), "");
    auto rects = refresh();
    ASSERT_EQ(rects.size(), 1u);
    // Centre 20 and radius 3 reach from 17 to 23; the tracked box starts one pixel earlier, at 16,
    // on both axes.
    EXPECT_EQ(rects[0], (std::array<int, 4>{16, 16, 23, 23}));
    EXPECT_EQ(rgb565(20, 20), 0x07e0);
    // The shape itself is not touched. It has to notice that its palette changed and repaint by
    // itself.
    ASSERT_EQ(run_python("pal[2] = 0x0000ff\n"), "");
    rects = refresh();
    ASSERT_EQ(rects.size(), 1u);
    // The topmost pixel of the circle, 20 - 3 = 17, so the new colour reached its edge.
    EXPECT_EQ(rgb565(20, 17), 0x001f);
    EXPECT_TRUE(refresh().empty());
}

// One shape is hidden and the other removed before a single refresh, so both ways of vanishing
// have to report their area in the same pass.
TEST_F(Shapes, HidingAndRemovingEraseWhatTheShapeDrew) {
    scene("a = vectorio.Rectangle(pixel_shader=pal, width=3, height=3, x=2, y=2, color_index=1)\n"
          "b = vectorio.Rectangle(pixel_shader=pal, width=3, height=3, x=30, y=2, color_index=2)\n"
          "root.append(a)\nroot.append(b)\n");
    // Shows that the shape was really drawn; otherwise the zeros below would prove nothing.
    ASSERT_EQ(rgb565(3, 3), 0xf800);
    ASSERT_EQ(run_python("a.hidden = True\nroot.remove(b)\n"), "");
    auto rects = refresh();
    EXPECT_EQ(rects.size(), 2u);
    EXPECT_EQ(rgb565(3, 3), 0);
    EXPECT_EQ(rgb565(31, 3), 0);
    ASSERT_EQ(run_python("a.hidden = False\n"), "");
    refresh();
    EXPECT_EQ(rgb565(3, 3), 0xf800);
}

TEST_F(Shapes, ATransparentColourClaimsItsPixelsButIsNotFullCoverage) {
    scene("pal.make_transparent(2)\n"
          "root.append(vectorio.Rectangle(pixel_shader=pal, width=8, height=8, color_index=1))\n"
          "top = vectorio.Rectangle(pixel_shader=pal, width=4, height=4, color_index=2)\nroot.append(top)\n");
    // The lower shape does not show through the transparent one.
    EXPECT_EQ(rgb565(1, 1), 0);
    // The upper shape covers only columns and rows 0 to 3, so the lower one is visible here.
    EXPECT_EQ(rgb565(6, 6), 0xf800);
    // Filling is called directly from here on, because its return value and mask cannot be seen
    // from the panel.
    vectorio_vector_shape_t *top = vectorio_shape_companion(python_global("top"));
    _displayio_colorspace_t cs = display.core.colorspace;
    displayio_area_t area = {0, 0, 4, 4, nullptr};
    // The 4 x 4 area needs 16 mask bits, which fit in one word, and 16 pixels of 2 bytes, which
    // fill the 8 words of the buffer.
    uint32_t mask[1] = {0}, buffer[8] = {};
    EXPECT_FALSE(vectorio_vector_shape_fill_area(top, &cs, &area, mask, buffer));
    // All 16 bits are set, which keeps lower shapes out of these pixels, yet the result is false
    // because the colour is transparent.
    EXPECT_EQ(mask[0], 0xffffu);
    ASSERT_EQ(run_python("pal.make_opaque(2)\n"), "");
    // Set bits mean that a pixel is already taken, so the mask has to be cleared before the same
    // area is filled again.
    mask[0] = 0;
    EXPECT_TRUE(vectorio_vector_shape_fill_area(top, &cs, &area, mask, buffer));
}

// The group's scale moves the shape's origin but does not enlarge the shape, unlike a tile grid,
// whose pixels grow with the scale.
TEST_F(Shapes, AShapeInAScaledGroupKeepsItsSize) {
    scene("g = displayio.Group(scale=2, x=4, y=1)\n"
          "g.append(vectorio.Rectangle(pixel_shader=pal, width=3, height=2, x=3, y=2, color_index=1))\n"
          "root.append(g)\n");
    // Origin (4 + 3 * 2, 1 + 2 * 2) = (10, 5), and 3 x 2 display pixels.
    EXPECT_EQ(rgb565(9, 5), 0);
    EXPECT_EQ(rgb565(10, 5), 0xf800);
    // The last pixel of columns 10 to 12 and rows 5 to 6. At twice the size the shape would also
    // cover (13, 5) and (10, 7), which must stay background.
    EXPECT_EQ(rgb565(12, 6), 0xf800);
    EXPECT_EQ(rgb565(13, 5), 0);
    EXPECT_EQ(rgb565(10, 7), 0);
}

} // namespace
