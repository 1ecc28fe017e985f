// Interned strings: the fixed static pool, hashing, lookup across the pool
// chain, run-time pools doubling up to a bound, length limit and reset
// between runs.
#include <gtest/gtest.h>

#include <string>

#include "py/qstr.h"
#include "support/interp_fixture.h"

namespace {

TEST(QstrHash, KnownValues) {
    struct Case {
        const char *s;
        size_t hash;
    } cases[] = {{"", 5}, {"__call__", 167}, {"__dir__", 122}};
    for (auto c : cases) {
        EXPECT_EQ(qstr_compute_hash((const uint8_t *)c.s, strlen(c.s)), c.hash) << c.s;
    }
    // A hash is never 0: that belongs to "no string".
    for (int i = 0; i < 5000; i++) {
        std::string s = "name" + std::to_string(i);
        EXPECT_NE(qstr_compute_hash((const uint8_t *)s.data(), s.size()), 0u);
    }
}

using Qstr = Interp;

TEST_F(Qstr, FirmwareNamesHaveFixedNumbersAndCostNothing) {
    gc_info_t before, after;
    gc_info(&before);
    EXPECT_EQ(qstr_from_str(""), (qstr)OV_QSTR_);
    EXPECT_EQ(qstr_from_str("append"), 60u);
    EXPECT_EQ(qstr_from_str("__dir__"), 2u);
    EXPECT_EQ(qstr_from_str("__xor__"), 216u);
    EXPECT_EQ(qstr_from_str("<module>"), (qstr)OV_QSTR__lt_module_gt_);
    EXPECT_EQ(qstr_find_strn("\n", 1), 3u);
    // Every firmware name is found under its own number; the name with one
    // more byte (that no name contains) is not found.
    for (qstr q = 1; q < OV_QSTRnumber_of; q++) {
        size_t len = qstr_len(q);
        ASSERT_EQ(qstr_find_strn(qstr_str(q), len), q) << qstr_str(q);
        std::string longer = std::string(qstr_str(q), len) + "\x01";
        EXPECT_EQ(qstr_find_strn(longer.data(), longer.size()), (qstr)OV_QSTRnull) << qstr_str(q);
    }
    EXPECT_EQ(qstr_from_str("<stdin>"), (qstr)OV_QSTR__lt_stdin_gt_);
    EXPECT_EQ(qstr_from_str("traceback"), (qstr)OV_QSTR_traceback);
    EXPECT_GE((qstr)OV_QSTR_traceback, (qstr)OV_QSTRnumber_of_static);
    gc_info(&after);
    EXPECT_EQ(before.used, after.used);
    EXPECT_STREQ(qstr_str(OV_QSTR___call__), "__call__");
    EXPECT_EQ(qstr_len(OV_QSTR___call__), 8u);
    EXPECT_EQ(qstr_hash(OV_QSTR___call__), 167u);
    EXPECT_EQ(qstr_find_strn("never interned", 14), (qstr)OV_QSTRnull);
}

TEST_F(Qstr, RunTimePoolsDoubleAndNumbersContinue) {
    const qstr first = OV_QSTRnumber_of;
    for (int i = 0; i < 70; i++) {
        std::string s = "dyn_" + std::to_string(i);
        EXPECT_EQ(qstr_from_strn(s.data(), s.size()), first + i) << s;
    }
    // 20 in the first pool, then 40, then 80.
    EXPECT_EQ(OV_STATE_VM(last_pool)->alloc, 80u);
    EXPECT_EQ(OV_STATE_VM(last_pool)->total_prev_len, first + 60);
    EXPECT_EQ(OV_STATE_VM(last_pool)->prev->alloc, 40u);
    EXPECT_EQ(OV_STATE_VM(last_pool)->prev->total_prev_len, first + 20);
    // Interning again finds the first one.
    EXPECT_EQ(qstr_from_str("dyn_5"), first + 5);
    EXPECT_STREQ(qstr_str(first + 69), "dyn_69");
    EXPECT_EQ(qstr_len(first + 69), 6u);
}

struct QstrLong : Interp {
    QstrLong() { heap_size = 64 * 1024; }
};

TEST_F(QstrLong, RunTimePoolsStopDoublingAt320Entries) {
    // 20, 40, 80, 160, 320, then 320 entries again and again: a long session
    // adds blocks of one bounded size.
    const qstr first = OV_QSTRnumber_of;
    const int n = 620 + 3 * 320 + 5;
    for (int i = 0; i < n; i++) {
        std::string s = "many_" + std::to_string(i);
        ASSERT_EQ(qstr_from_strn(s.data(), s.size()), first + i) << s;
    }
    const qstr_pool_t *pool = OV_STATE_VM(last_pool);
    EXPECT_EQ(pool->len, 5u);
    for (int k = 0; k < 5; k++, pool = pool->prev) {
        EXPECT_EQ(pool->alloc, 320u) << k;
        EXPECT_EQ(pool->total_prev_len, first + 300 + (4 - k) * 320) << k;
    }
    EXPECT_EQ(pool->alloc, 160u);
    // Every name is still found under its number, in old pools and new.
    for (int i = 0; i < n; i += 97) {
        std::string s = "many_" + std::to_string(i);
        EXPECT_EQ(qstr_find_strn(s.data(), s.size()), first + i) << s;
        EXPECT_EQ(std::string(qstr_str(first + i)), s);
    }
}

TEST_F(Qstr, NamesUpTo255BytesOnly) {
    std::string ok(255, 'x');
    qstr q = qstr_from_strn(ok.data(), ok.size());
    EXPECT_EQ(qstr_len(q), 255u);
    std::string long_name(256, 'y');
    ov_obj_t exc = catch_raise([&] { qstr_from_strn(long_name.data(), long_name.size()); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "RuntimeError: name too long");
    EXPECT_EQ(qstr_find_strn(long_name.data(), 255), (qstr)OV_QSTRnull);
}

TEST_F(Qstr, ResetForgetsRunTimeNames) {
    qstr q = qstr_from_str("only_this_run");
    EXPECT_EQ(q, (qstr)OV_QSTRnumber_of);
    stop();
    start(heap_size);
    EXPECT_EQ(qstr_find_strn("only_this_run", 13), (qstr)OV_QSTRnull);
    EXPECT_EQ(qstr_from_str("another"), (qstr)OV_QSTRnumber_of);
    // Runs whose pools come back at the same places with as many entries
    // find their own names only (what the lookup remembers of the chain
    // starts over with each run).
    for (const char *run : {"one_", "two_", "three_"}) {
        stop();
        start(heap_size);
        for (int i = 0; i < 25; i++) {
            std::string s = run + std::to_string(i);
            ASSERT_EQ(qstr_from_strn(s.data(), s.size()), (qstr)OV_QSTRnumber_of + i) << s;
        }
        for (int i = 0; i < 25; i++) {
            std::string s = run + std::to_string(i);
            EXPECT_EQ(qstr_find_strn(s.data(), s.size()), (qstr)OV_QSTRnumber_of + i) << s;
            std::string other = std::string(run[1] == 'n' ? "two_" : "one_") + std::to_string(i);
            EXPECT_EQ(qstr_find_strn(other.data(), other.size()), (qstr)OV_QSTRnull) << other;
        }
        EXPECT_EQ(qstr_find_strn("append", 6), 60u);
    }
}

TEST_F(Qstr, StringBytesShareChunks) {
    size_t n_pool, n_qstr, n_data, n_total;
    for (int i = 0; i < 10; i++) {
        std::string s = "c" + std::to_string(i);
        qstr_from_strn(s.data(), s.size());
    }
    qstr_pool_info(&n_pool, &n_qstr, &n_data, &n_total);
    EXPECT_EQ(n_pool, 1u);
    EXPECT_EQ(n_qstr, 10u);
    EXPECT_EQ(n_data, 10u * 3);
    // All ten short names went into the first 128-byte chunk.
    EXPECT_EQ(OV_STATE_VM(qstr_last_alloc), 128u);
    EXPECT_EQ(OV_STATE_VM(qstr_last_used), 30u);
}

} // namespace
