// The file runner seen from its callers: result codes for the ways a program
// ends, what reaches the console, the result record, the end-of-output
// markers of the raw REPL, the stored traceback text, and Ctrl-C typed on the
// console while a program runs, waits or reads.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "console_fixture.h"
#include "py/lexer.h"
#include "py/ovstate.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/run_reason.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"

namespace {

struct Runner : Console {
    int run_flags(const std::string &code, unsigned int flags) {
        vstr_t vstr;
        vstr_init_fixed_buf(&vstr, code.size(), (char *)code.data());
        vstr.len = code.size();
        return parse_compile_execute(&vstr, OV_PARSE_FILE_INPUT, flags | PYEXEC_FLAG_SOURCE_VSTR, nullptr,
                                     qstr_from_str("<test>"));
    }
};

TEST_F(Runner, ResultCodesForEachWayOfEnding) {
    struct Case {
        const char *code;
        int result;
        const char *shown; // what the console shows, or the end of it
    } cases[] = {
        {"x = 1\n", 0, ""},
        {"import sys\nsys.exit()\n", PYEXEC_EXIT_FORCED, ""},
        {"import sys\nsys.exit(None)\n", PYEXEC_EXIT_FORCED, ""},
        {"import sys\nsys.exit(3)\n", PYEXEC_EXIT_FORCED | 3, ""},
        {"raise SystemExit(0)\n", PYEXEC_EXIT_FORCED, ""},
        // The status stays in the low byte: a negative or large one never
        // sets the bits that ask for a reload or report an exception.
        {"import sys\nsys.exit(-1)\n", PYEXEC_EXIT_FORCED | 0xff, ""},
        {"import sys\nsys.exit(0x205)\n", PYEXEC_EXIT_FORCED | 5, ""},
        // A big integer status fails, whatever its low bits.
        {"import sys\nsys.exit(2 ** 70 + 9)\n", PYEXEC_EXIT_FORCED | 1, ""},
        {"import sys\nsys.exit(2 ** 100)\n", PYEXEC_EXIT_FORCED | 1, ""},
        {"import sys\nsys.exit('bye now')\n", PYEXEC_EXIT_FORCED | 1, "bye now\r\n"},
        {"raise SystemExit(1.5)\n", PYEXEC_EXIT_FORCED | 1, "1.5\r\n"},
        {"class Quit(SystemExit):\n    pass\nraise Quit(7)\n", PYEXEC_EXIT_FORCED | 7, ""},
        {"print('out')\n1 / 0\n", PYEXEC_EXIT_EXCEPTION,
         "out\r\nTraceback (most recent call last):\r\n  File \"<test>\", line 2, in <module>\r\n"
         "ZeroDivisionError: division by zero\r\n"},
        {"raise KeyboardInterrupt\n", PYEXEC_EXIT_EXCEPTION, "KeyboardInterrupt: \r\n"},
        {"def f(:\n", PYEXEC_EXIT_EXCEPTION, "SyntaxError: invalid syntax\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.code), c.result) << c.code;
        std::string shown = screen();
        std::string tail = c.shown;
        EXPECT_TRUE(shown.size() >= tail.size() && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0)
            << c.code << "\nshown: " << shown;
        if (tail.empty()) {
            EXPECT_EQ(shown, "") << c.code;
        }
        EXPECT_EQ(ov_interrupt_char, -1) << c.code;
    }
}

TEST_F(Runner, APendingExceptionIsRaisedBeforeTheRunEnds) {
    // A reload asked for while the program ran stops it silently.
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    EXPECT_EQ(run("x = 1\n"), PYEXEC_EXIT_RELOAD);
    EXPECT_EQ(screen(), "");
    ov_sched_keyboard_interrupt();
    EXPECT_EQ(run("x = 1\n"), PYEXEC_EXIT_EXCEPTION);
    // Its traceback is empty: no heading, no entries.
    EXPECT_EQ(screen(), "KeyboardInterrupt: \r\n");
    EXPECT_FALSE(ov_hal_is_interrupted());
    EXPECT_EQ(run("x = 1\n"), 0);
}

TEST_F(Runner, TheResultRecordNamesTheInnermostEntry) {
    const char *code = "def inner():\n"
                       "    raise ValueError('deep')\n"
                       "def outer():\n"
                       "    inner()\n"
                       "outer()\n";
    pyexec_result_t result;
    result.exception_line = 1234;
    ASSERT_EQ(pyexec_str("a_rather_long_program_file_name_that_goes_on.py", code, strlen(code), &result),
              PYEXEC_EXIT_EXCEPTION);
    EXPECT_EQ(result.return_code, PYEXEC_EXIT_EXCEPTION);
    EXPECT_EQ(result.exception_line, 2);
    EXPECT_STREQ(result.exception_filename, "a_rather_long_program_file_name_");
    ASSERT_NE(result.exception, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(result.exception), "ValueError: deep");

    // SystemExit is a non-zero result too and keeps its exception.
    const char *quit = "import sys\nsys.exit(4)\n";
    ASSERT_EQ(pyexec_str("q.py", quit, strlen(quit), &result), PYEXEC_EXIT_FORCED | 4);
    EXPECT_STREQ(result.exception_filename, "q.py");
    EXPECT_EQ(result.exception_line, 2);

    // A normal end stores the code only.
    result.exception = OV_OBJ_NULL;
    ASSERT_EQ(pyexec_str("ok.py", "x = 1\n", 6, &result), 0);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_EQ(result.exception, OV_OBJ_NULL);
    screen();
}

TEST_F(Runner, EndOfDataMarkersFrameOutputAndErrors) {
    EXPECT_EQ(run_flags("print(1)\n", PYEXEC_FLAG_PRINT_EOF), 0);
    EXPECT_EQ(screen(), "1\r\n\x04\x04");
    EXPECT_EQ(run_flags("print(1)\nnope\n", PYEXEC_FLAG_PRINT_EOF), PYEXEC_EXIT_EXCEPTION);
    EXPECT_EQ(screen(), "1\r\n\x04Traceback (most recent call last):\r\n  File \"<test>\", line 2, in <module>\r\n"
                        "NameError: name 'nope' isn't defined\r\n\x04");
    EXPECT_EQ(run_flags("import sys\nsys.exit('x')\n", PYEXEC_FLAG_PRINT_EOF), PYEXEC_EXIT_FORCED | 1);
    EXPECT_EQ(screen(), "\x04x\r\n\x04");
}

TEST_F(Runner, TheTracebackTextIsWhatWasPrinted) {
    const char *code = "def f(n):\n    return 10 // n\nf(0)\n";
    pyexec_result_t result;
    ASSERT_EQ(pyexec_str("code.py", code, strlen(code), &result), PYEXEC_EXIT_EXCEPTION);
    std::string shown = screen();
    char *text = pyexec_traceback_text(result.exception);
    ASSERT_NE(text, nullptr);
    std::string stored = text;
    port_free(text);
    EXPECT_EQ(stored, "Traceback (most recent call last):\r\n  File \"code.py\", line 3, in <module>\r\n"
                      "  File \"code.py\", line 2, in f\r\nZeroDivisionError: division by zero\n");
    // The console got the same text with its line ends converted.
    std::string cooked;
    for (size_t i = 0; i < stored.size(); i++) {
        if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) {
            cooked += '\r';
        }
        cooked += stored[i];
    }
    EXPECT_EQ(shown, cooked);
}

// Types keys on the console from a thread of its own once the program has
// shown `ready`, as a person would after seeing the program wait.
struct DelayedKeys {
    Console *console;
    std::string ready;
    std::string keys;
    std::string seen; // what the console showed meanwhile
    pthread_t thread;

    static void *main(void *arg) {
        DelayedKeys *self = (DelayedKeys *)arg;
        for (int i = 0; i < 2000 && self->seen.find(self->ready) == std::string::npos; i++) {
            self->seen += self->console->screen();
            usleep(5000);
        }
        usleep(20000);
        self->console->type(self->keys);
        return nullptr;
    }
    void start() { pthread_create(&thread, nullptr, main, this); }
    std::string join() {
        pthread_join(thread, nullptr);
        return seen + console->screen();
    }
};

TEST_F(Runner, CtrlCStopsLoopsAndBlockingConsoleReads) {
    const char *programs[] = {
        "print('ready')\nwhile True:\n    pass\n",
        "print('ready')\ninput()\n",
        "print('ready')\ninput('more? ')\n",
        "import sys\nprint('ready')\nsys.stdin.read(10)\n",
        "import getpass\nprint('ready')\ngetpass.getpass()\n",
    };
    for (const char *code : programs) {
        // Bytes typed before the Ctrl-C are thrown away with it.
        DelayedKeys keys = {this, "ready", "ab\x03", "", {}};
        keys.start();
        int result = run(code);
        std::string shown = keys.join();
        EXPECT_EQ(result, PYEXEC_EXIT_EXCEPTION) << code;
        EXPECT_NE(shown.find("KeyboardInterrupt: \r\n"), std::string::npos) << code << "\n" << shown;
        EXPECT_EQ(serial_bytes_available(), 0u) << code;
    }
}

TEST_F(Runner, CtrlCEndsASleep) {
    ov_hal_set_interrupt_char(3);
    DelayedKeys keys = {this, "", "\x03", "", {}};
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    keys.start();
    ov_hal_delay_ms(30000);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    keys.join();
    ov_hal_set_interrupt_char(-1);
    EXPECT_TRUE(ov_hal_is_interrupted());
    EXPECT_LT(t1.tv_sec - t0.tv_sec, 20);
    ov_handle_pending(false);
}

TEST_F(Runner, InputReturnsTheEditedLine) {
    // input() prints its prompt and edits the line like the REPL does.
    DelayedKeys keys = {this, "? ", "helo\x1b[D\x1b[Dl\r", "", {}};
    keys.start();
    EXPECT_EQ(run("s = input('? ')\nprint(repr(s))\n"), 0);
    EXPECT_EQ(keys.join(), "? helo\b\bllo\b\b\r\n'hello'\r\n");
}

} // namespace
