// A fresh interpreter with the console channel on two pipes: the test types
// keys into one and reads everything the firmware shows from the other.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <zephyr/device.h>

#include "py/ovhal.h"
#include "py/vstr.h"
#include "shared/runtime/pyexec.h"
#include "sim/sim.h"
#include "support/interp_fixture.h"
#include "supervisor/serial.h"
#include "supervisor/usb.h"

struct ConsolePipes {
    int keys = -1;   // written by the test: what the user types
    int screen = -1; // read by the test: what the console shows
};

// The console is attached once per test program, after the port exists.
inline ConsolePipes &console_pipes() {
    static ConsolePipes pipes = [] {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            abort();
        }
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), sim::Link::stdio, in[0], out[1]);
        usb_init();
        serial_init();
        return ConsolePipes{in[1], out[0]};
    }();
    return pipes;
}

struct Console : Interp {
    void SetUp() override {
        Interp::SetUp();
        console_pipes();
        screen();
    }

    // Keys reach the firmware's receive queue, which holds 128 bytes; tests
    // type less than that ahead of the reader.
    void type(const std::string &keys) {
        ASSERT_EQ(write(console_pipes().keys, keys.data(), keys.size()), (ssize_t)keys.size());
    }

    // Everything shown since the last call. Output is written synchronously
    // by the firmware's thread, so it is all in the pipe already.
    std::string screen() {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(console_pipes().screen, buf, sizeof(buf))) > 0) {
            out.append(buf, (size_t)n);
        }
        return out;
    }

    // Runs program text as the file runner does; returns its result code.
    int run(const std::string &code) { return pyexec_str("<test>", code.data(), code.size(), nullptr); }
};
