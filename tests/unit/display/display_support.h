// Helpers of the display tests: Python scenes run in the test's
// interpreter, and a display bus that records every transfer and feeds a
// simulated panel.
#pragma once

#include <string>
#include <vector>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "sim/board/panels.h"
#include "shared-module/busdisplay/BusDisplay.h"
#include "support/interp_fixture.h"

// Runs Python source in the current interpreter; the printed exception, or
// "" when it ran to its end.
inline std::string run_python(const std::string &src) {
    ov_obj_t exc = catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_obj_t fun = ov_compile(&tree, qstr_from_str("<test>"), false);
        ov_call_function_0(fun);
    });
    return exc ? exception_text(exc) : "";
}

inline ov_obj_t python_global(const char *name) { return ov_load_global(qstr_from_str(name)); }

// One transaction as the bus saw it.
struct Transfer {
    std::vector<uint8_t> commands; // command bytes in order
    std::vector<uint8_t> data;     // data bytes in order
};

// A display bus with the four-wire bus's framing: commands and data as the
// data/command line marks them, into a TFT panel model.
struct RecordingBus {
    std::vector<Transfer> transfers;
    sim::TftPanel *tft = nullptr;
    sim::OledPanel *oled = nullptr;
    bool busy = false;
    bool in_transaction = false;

    static RecordingBus *of(ov_obj_t o) { return (RecordingBus *)o; }
    static bool bus_free(ov_obj_t o) { return !of(o)->busy; }
    static bool begin(ov_obj_t o) {
        RecordingBus *b = of(o);
        if (b->busy) {
            return false;
        }
        b->in_transaction = true;
        b->transfers.emplace_back();
        if (b->tft) {
            b->tft->select(true);
        }
        return true;
    }
    static void send(ov_obj_t o, display_byte_type_t type, display_chip_select_behavior_t, const uint8_t *data,
                     uint32_t len) {
        RecordingBus *b = of(o);
        Transfer &t = b->transfers.back();
        for (uint32_t i = 0; i < len; i++) {
            (type == DISPLAY_COMMAND ? t.commands : t.data).push_back(data[i]);
            if (b->tft) {
                b->tft->write(data[i], type == DISPLAY_DATA);
            }
        }
        if (b->oled) {
            // The I2C display bus's framing: a data run, or a command per pair.
            b->oled->start();
            if (type == DISPLAY_DATA) {
                b->oled->write(0x40);
                for (uint32_t i = 0; i < len; i++) {
                    b->oled->write(data[i]);
                }
            } else {
                for (uint32_t i = 0; i < len; i++) {
                    b->oled->write(0x80);
                    b->oled->write(data[i]);
                }
            }
            b->oled->stop();
        }
    }
    static void end(ov_obj_t o) {
        RecordingBus *b = of(o);
        b->in_transaction = false;
        if (b->tft) {
            b->tft->select(false);
        }
    }

    displayio_display_bus_t ops() {
        displayio_display_bus_t bus = {};
        bus.bus = (ov_obj_t)this;
        bus.bus_free = bus_free;
        bus.begin_transaction = begin;
        bus.send = send;
        bus.end_transaction = end;
        return bus;
    }

    // The memory writes since `from`: (window, pixel bytes) per write.
    struct Write {
        int x1, x2, y1, y2; // inclusive, as sent
        size_t bytes;
    };
    std::vector<Write> memory_writes(size_t from = 0) const {
        std::vector<Write> out;
        Write w = {0, 0, 0, 0, 0};
        for (size_t i = from; i < transfers.size(); i++) {
            const Transfer &t = transfers[i];
            if (t.commands.size() == 1 && t.commands[0] == 0x2a && t.data.size() == 4) {
                w.x1 = t.data[0] << 8 | t.data[1];
                w.x2 = t.data[2] << 8 | t.data[3];
            } else if (t.commands.size() == 1 && t.commands[0] == 0x2b && t.data.size() == 4) {
                w.y1 = t.data[0] << 8 | t.data[1];
                w.y2 = t.data[2] << 8 | t.data[3];
            } else if (!t.commands.empty() && t.commands[0] == 0x2c) {
                w.bytes = t.data.size();
                out.push_back(w);
            }
        }
        return out;
    }
};

// SWRESET, SLPOUT, 16-bit pixels, no mirroring, display on.
inline const std::vector<uint8_t> &tft_init_sequence() {
    static const std::vector<uint8_t> seq = {0x01, 0x80, 0x00, 0x11, 0x80, 0x00, 0x3a, 0x01, 0x55,
                                             0x36, 0x01, 0x00, 0x29, 0x80, 0x00};
    return seq;
}

// A 16-bit bus display of the given size on `bus`, not refreshing by itself.
inline void make_tft_display(busdisplay_busdisplay_obj_t *d, RecordingBus *bus, uint16_t w, uint16_t h,
                             uint16_t rotation = 0, int16_t colstart = 0, int16_t rowstart = 0) {
    displayio_display_bus_t ops = bus->ops();
    const std::vector<uint8_t> &seq = tft_init_sequence();
    *d = {};
    d->base.type = &busdisplay_busdisplay_type;
    common_hal_busdisplay_busdisplay_construct(d, &ops, w, h, colstart, rowstart, rotation, 16, false, true, 1, false,
                                               true, 0x2a, 0x2b, 0x2c, seq.data(), (uint32_t)seq.size(),
                                               ov_const_none, NO_COMMAND, 1.0f, false, false, false, 60, true, false);
}
