// The simulated panels on their own, driven with the controllers' command
// bytes: address windows, memory access control, pixel formats, 9-bit words,
// offsets; the OLED's control bytes and addressing modes; the pictures they
// write, read back through libpng.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "display_support.h"
#include "sim/board/panels.h"

namespace {

using sim::OledPanel;
using sim::TftPanel;

void cmd(TftPanel &p, uint8_t c, std::vector<uint8_t> params = {}) {
    p.write(c, false);
    for (uint8_t b : params) {
        p.write(b, true);
    }
}

void window(TftPanel &p, int x1, int x2, int y1, int y2) {
    cmd(p, 0x2a, {(uint8_t)(x1 >> 8), (uint8_t)x1, (uint8_t)(x2 >> 8), (uint8_t)x2});
    cmd(p, 0x2b, {(uint8_t)(y1 >> 8), (uint8_t)y1, (uint8_t)(y2 >> 8), (uint8_t)y2});
}

std::vector<uint8_t> read_png(const std::string &path, int *w, int *h) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        return {};
    }
    *w = (int)image.width;
    *h = (int)image.height;
    return out;
}

std::string temp_dir() {
    char t[] = "/tmp/tazmel-panel-XXXXXX";
    return mkdtemp(t);
}

TEST(TftPanel, WindowsFormatsAndMemoryAccessControl) {
    TftPanel::Config cfg;
    cfg.width = cfg.memory_width = 8;
    cfg.height = cfg.memory_height = 4;
    TftPanel p(cfg);
    cmd(p, 0x01);
    cmd(p, 0x11);
    cmd(p, 0x3a, {0x55});
    window(p, 1, 2, 1, 2);
    cmd(p, 0x2c, {0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, 0xff, 0xff, 0x12}); // a ninth byte waits for its pair
    EXPECT_EQ(p.memory(1, 1), 0x3fu << 12);       // red, 5 bits widened to 6
    EXPECT_EQ(p.memory(2, 1), 0x3fu << 6);        // green
    EXPECT_EQ(p.memory(1, 2), 0x3fu);             // blue
    EXPECT_EQ(p.memory(2, 2), 0x3ffffu);          // white
    EXPECT_EQ(p.memory(3, 1), 0u);                // outside the window
    // Memory write continue goes on from where the last write stopped:
    // after the window's end it wraps to the start.
    // A command drops the half pixel (0x12) left before it.
    cmd(p, 0x3c, {0x34, 0x00, 0x1f});
    EXPECT_EQ(p.memory(1, 1), (12u << 12) | (0x20u << 6)); // 0x3400: red 6, green 32
    // 18-bit pixels take three bytes, the top six bits of each.
    cmd(p, 0x3a, {0x66});
    window(p, 0, 0, 0, 0);
    cmd(p, 0x2c, {0x80, 0x40, 0xfc});
    EXPECT_EQ(p.memory(0, 0), (0x20u << 12) | (0x10u << 6) | 0x3fu);
    // Column mirror, row mirror, exchange, and BGR order.
    struct Case {
        uint8_t madctl;
        int x, y;
        uint32_t rgb;
    } cases[] = {
        {0x00, 1, 0, 0x3fu << 12}, {0x40, 6, 0, 0x3fu << 12}, {0x80, 1, 3, 0x3fu << 12},
        {0x20, 0, 1, 0x3fu << 12}, {0x60, 0, 2, 0x3fu << 12}, {0x08, 1, 0, 0x3fu},
    };
    for (const Case &c : cases) {
        cmd(p, 0x36, {c.madctl});
        cmd(p, 0x3a, {0x55});
        window(p, 1, 1, 0, 0);
        cmd(p, 0x2c, {0xf8, 0x00});
        EXPECT_EQ(p.memory(c.x, c.y), c.rgb) << (int)c.madctl;
        window(p, 0, 7, 0, 3);
        cmd(p, 0x36, {0x00});
        cmd(p, 0x2c, std::vector<uint8_t>(8 * 4 * 2, 0)); // clear
    }
}

TEST(TftPanel, NineBitWordsCarryTheDataCommandBit) {
    TftPanel::Config cfg;
    cfg.width = cfg.memory_width = 4;
    cfg.height = cfg.memory_height = 4;
    TftPanel p(cfg);
    // COLMOD 0x55 as 9-bit items: 0 0x3a, 1 0x55 -> bits 000111010 101010101,
    // sent as bytes 0x1d 0x55 0x40 (the last padded), then a deselect.
    p.select(true);
    p.write_bits(0x1d, 8);
    p.write_bits(0x55, 8);
    p.write_bits(0x40, 8);
    p.select(false);
    EXPECT_EQ(p.colmod(), 0x55);
    EXPECT_EQ(p.bytes_received(), 2u);
}

TEST(TftPanel, OffsetsInversionAndThePicture) {
    std::string dir = temp_dir();
    TftPanel::Config cfg;
    cfg.width = 2;
    cfg.height = 2;
    cfg.memory_width = 8;
    cfg.memory_height = 8;
    cfg.column_offset = 3;
    cfg.row_offset = 5;
    cfg.png = dir + "/glass.png";
    TftPanel p(cfg);
    EXPECT_TRUE(p.frame()); // dark glass before the display is on
    int w = 0, h = 0;
    std::vector<uint8_t> px = read_png(cfg.png, &w, &h);
    ASSERT_EQ(px.size(), 12u);
    EXPECT_EQ(px, std::vector<uint8_t>(12, 0));
    cmd(p, 0x11);
    cmd(p, 0x29);
    cmd(p, 0x3a, {0x55});
    window(p, 3, 3, 5, 5);
    cmd(p, 0x2c, {0xf8, 0x00});
    EXPECT_TRUE(p.frame());
    EXPECT_FALSE(p.frame()); // nothing changed since
    px = read_png(cfg.png, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 0);
    cmd(p, 0x21);
    EXPECT_TRUE(p.frame());
    px = read_png(cfg.png, &w, &h);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(p.frames_written(), 3);
    // No temporary file is left beside the picture.
    std::string ls = "ls " + dir + " | wc -l";
    FILE *f = popen(ls.c_str(), "r");
    int n = 0;
    ASSERT_EQ(fscanf(f, "%d", &n), 1);
    pclose(f);
    EXPECT_EQ(n, 1);
    std::string rm = "rm -rf " + dir;
    ASSERT_EQ(system(rm.c_str()), 0);
}

void oled(OledPanel &p, std::vector<uint8_t> bytes) {
    p.start();
    for (uint8_t b : bytes) {
        p.write(b);
    }
    p.stop();
}

TEST(OledPanel, ControlBytesAndAddressingModes) {
    OledPanel::Config cfg;
    OledPanel p(cfg);
    // A command stream: display on, horizontal mode, columns 126-127, pages 0-1.
    oled(p, {0x00, 0xaf, 0x20, 0x00, 0x21, 126, 127, 0x22, 0, 1});
    EXPECT_TRUE(p.display_on());
    oled(p, {0x40, 0x01, 0x02, 0x04, 0x08, 0x10});
    EXPECT_FALSE(p.memory(126, 0)); // overwritten by the fifth byte
    EXPECT_TRUE(p.memory(127, 1));
    EXPECT_TRUE(p.memory(126, 8 + 2)); // third byte: next page
    EXPECT_TRUE(p.memory(127, 8 + 3));
    EXPECT_TRUE(p.memory(126, 4)); // fifth wraps to the first page
    // Single commands with their parameters in separate pairs, then page
    // mode: the column wraps within the page.
    oled(p, {0x80, 0x20, 0x80, 0x02, 0x80, 0xb3, 0x80, 0x0f, 0x80, 0x17, 0xc0, 0x80, 0x40, 0x81});
    EXPECT_TRUE(p.memory(127, 24 + 7));
    EXPECT_TRUE(p.memory(0, 24 + 0));
    EXPECT_TRUE(p.memory(0, 24 + 7));
}

TEST(OledPanel, SegmentRemapAndComScanShowMirroredGlass) {
    OledPanel::Config cfg;
    cfg.width = 128;
    cfg.height = 64;
    OledPanel p(cfg);
    oled(p, {0x00, 0xaf, 0x20, 0x00, 0x21, 0, 127, 0x22, 0, 7});
    oled(p, {0x40, 0x01}); // memory (0, 0)
    auto lit = [&](int x, int y) { return p.glass()[((size_t)y * 128 + x) * 3] == 255; };
    EXPECT_TRUE(lit(0, 0));
    oled(p, {0x00, 0xa1});
    EXPECT_TRUE(lit(127, 0));
    oled(p, {0x00, 0xc8});
    EXPECT_TRUE(lit(127, 63));
    oled(p, {0x00, 0xa7});
    EXPECT_FALSE(lit(127, 63));
    EXPECT_TRUE(lit(0, 0));
    oled(p, {0x00, 0xae});
    EXPECT_FALSE(lit(0, 0));
}

struct OledRefresh : Interp {
    void SetUp() override {
        heap_size = 32 * 1024;
        Interp::SetUp();
    }
};

TEST_F(OledRefresh, AMonochromeOledRefreshIsTwoBandsOfThirtyTwoRows) {
    OledPanel::Config cfg;
    OledPanel panel(cfg);
    RecordingBus bus;
    bus.oled = &panel;
    displayio_display_bus_t ops = bus.ops();
    const uint8_t seq[] = {0xae, 0x00, 0x20, 0x01, 0x00, 0xa8, 0x01, 0x3f, 0xaf, 0x00};
    busdisplay_busdisplay_obj_t d = {};
    d.base.type = &busdisplay_busdisplay_type;
    common_hal_busdisplay_busdisplay_construct(&d, &ops, 128, 64, 0, 0, 0, 1, true, false, 1, false, true, 0x21, 0x22,
                                               0x2c, seq, sizeof(seq), ov_const_none, NO_COMMAND, 1.0f, true, true,
                                               false, 60, true, false);
    ASSERT_EQ(run_python("import displayio\n"
                         "b = displayio.Bitmap(128, 64, 2)\n"
                         "b[0, 1] = 1\n"
                         "b[1, 0] = 1\n"
                         "b[127, 63] = 1\n"
                         "p = displayio.Palette(2)\n"
                         "p[1] = 0xffffff\n"
                         "root = displayio.Group()\n"
                         "root.append(displayio.TileGrid(b, pixel_shader=p))\n"),
              "");
    ASSERT_TRUE(common_hal_busdisplay_busdisplay_set_root_group(&d, python_global("root")));
    size_t from = bus.transfers.size();
    ASSERT_TRUE(busdisplay_busdisplay_refresh_now(&d));
    std::vector<size_t> data_sizes;
    for (size_t i = from; i < bus.transfers.size(); i++) {
        if (!bus.transfers[i].data.empty()) {
            data_sizes.push_back(bus.transfers[i].data.size());
        }
    }
    EXPECT_EQ(data_sizes, std::vector<size_t>({512, 512}));
    // Columns 0-127 and pages 0-3, then pages 4-7, as commands.
    EXPECT_EQ(bus.transfers[from].commands, std::vector<uint8_t>({0x21, 0, 127}));
    EXPECT_EQ(bus.transfers[from + 1].commands, std::vector<uint8_t>({0x22, 0, 3}));
    EXPECT_TRUE(panel.memory(0, 1));
    EXPECT_TRUE(panel.memory(1, 0));
    EXPECT_TRUE(panel.memory(127, 63));
    EXPECT_FALSE(panel.memory(0, 0));
    release_busdisplay(&d);
}

} // namespace
