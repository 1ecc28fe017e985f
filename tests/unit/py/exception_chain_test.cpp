// Printing exceptions where nothing above catches: a chain longer than the
// machine stack can follow is printed from the link where it fits, and an
// exception whose text cannot be printed is marked, never raised out.
#include <gtest/gtest.h>

#include <string>

#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/stackctrl.h"
#include "support/interp_fixture.h"

namespace {

struct ExceptionChain : Interp {
    ExceptionChain() { heap_size = 200 * 1024; }
};

std::string print_exception_text(ov_obj_t exc) {
    std::string out;
    ov_print_t print = {&out, append_to_string};
    ov_obj_print_exception(&print, exc);
    return out;
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// A chain of n ValueErrors, each the cause of the next; returns the last.
ov_obj_t cause_chain(int n) {
    ov_obj_t exc = OV_OBJ_NULL;
    for (int i = 0; i < n; i++) {
        ov_obj_t arg = OV_OBJ_NEW_SMALL_INT(i);
        ov_obj_t next = ov_obj_new_exception_args(&ov_type_ValueError, 1, &arg);
        if (exc != OV_OBJ_NULL) {
            ov_store_attr(next, OV_QSTR___cause__, exc);
        }
        exc = next;
    }
    return exc;
}

TEST_F(ExceptionChain, AChainDeeperThanTheStackIsCutWhereItFits) {
    // A budget of 12 KB from here, like the board's: a few dozen links fit.
    ov_stack_set_limit(ov_stack_usage() + 12 * 1024);
    constexpr int links = 1500;
    ov_obj_t exc = cause_chain(links);
    std::string text;
    EXPECT_EQ(catch_raise([&] { text = print_exception_text(exc); }), OV_OBJ_NULL);
    size_t shown = count_of(text, "ValueError: ");
    EXPECT_GT(shown, 10u);
    EXPECT_LT(shown, (size_t)links);
    // The note stands for the links not shown, once, at the top; then each
    // link's text and its exception, the newest last.
    EXPECT_EQ(text.rfind("[earlier exceptions of the chain not shown]\n", 0), 0u);
    EXPECT_EQ(count_of(text, "[earlier exceptions"), 1u);
    EXPECT_EQ(count_of(text, "The above exception was the direct cause of the following exception:"), shown);
    std::string last = "ValueError: " + std::to_string(links - 1) + "\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    std::string first = "ValueError: " + std::to_string(links - shown) + "\n";
    EXPECT_NE(text.find(first), std::string::npos);
}

TEST_F(ExceptionChain, AShortChainPrintsWhole) {
    ov_obj_t exc = cause_chain(5);
    std::string text = print_exception_text(exc);
    EXPECT_EQ(count_of(text, "ValueError: "), 5u);
    EXPECT_EQ(text.find("[earlier"), std::string::npos);
    EXPECT_EQ(text.rfind("ValueError: 0\n", 0), 0u);
}

TEST_F(ExceptionChain, LinksThatFormACyclePrintEachExceptionOnce) {
    ov_obj_t arg_a = OV_OBJ_NEW_QSTR(qstr_from_str("a"));
    ov_obj_t arg_b = OV_OBJ_NEW_QSTR(qstr_from_str("b"));
    ov_obj_t a = ov_obj_new_exception_args(&ov_type_ValueError, 1, &arg_a);
    ov_obj_t b = ov_obj_new_exception_args(&ov_type_KeyError, 1, &arg_b);
    ov_store_attr(a, OV_QSTR___context__, b);
    ov_store_attr(b, OV_QSTR___context__, a);
    std::string text = print_exception_text(a);
    EXPECT_EQ(text, "KeyError: b\n\nDuring handling of the above exception, another exception occurred:\n\n"
                    "ValueError: a\n");
}

TEST_F(ExceptionChain, AnArgumentTooDeepToPrintEndsTheTextWithAMark) {
    ov_stack_set_limit(ov_stack_usage() + 12 * 1024);
    ov_obj_t deep = ov_obj_new_list(0, nullptr);
    for (int i = 0; i < 2000; i++) {
        deep = ov_obj_new_list(1, &deep);
    }
    ov_obj_t exc = ov_obj_new_exception_args(&ov_type_ValueError, 1, &deep);
    std::string text;
    EXPECT_EQ(catch_raise([&] { text = print_exception_text(exc); }), OV_OBJ_NULL);
    EXPECT_EQ(text.rfind("ValueError: [[[", 0), 0u);
    std::string tail = "<exception str() failed>\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

} // namespace
