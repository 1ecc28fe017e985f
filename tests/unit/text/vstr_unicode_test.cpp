// Byte buffers (growth, fixed buffers, insertion and cutting, UTF-8
// encoding), UTF-8 walking and validation, and the character classes.
#include <stdint.h>

#include <string>

#include "py/objstr.h"
#include "py/unicode.h"
#include "py/vstr.h"
#include "text_test_util.h"

namespace {

// Checks byte buffers, UTF-8 helpers and character classes against exact bytes, capacities and
// exception types. The buffer tests run on the interpreter fixture, because they allocate, raise
// and create Python strings; the UTF-8 and class tests only look at bytes and values, so they are
// plain tests. Buffer text is compared through its pointer and length rather than as a C string,
// since a terminator is there only after it has been asked for. Within a test the steps build on
// one another: a capacity or length left by one call is the starting point of the next
// expectation.
std::string contents(const vstr_t &v) { return std::string(v.buf, v.len); }

TEST_F(TextTest, VstrGrowsByTheStatedRule) {
    vstr_t v;
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u); // an allocation of 0 becomes 1
    // Five bytes do not fit in a capacity of 1, so the rule applies: 0 + 5 + 16 = 21, rounded down
    // to 16, plus 8 gives 24.
    vstr_add_strn(&v, "abcde", 5);
    // ((len + size + 16) with the low three bits cleared) + 8
    EXPECT_EQ(v.alloc, ((0u + 5 + 16) & ~7u) + 8);
    EXPECT_EQ(contents(v), "abcde");
    char *more = vstr_extend(&v, 10);
    // The returned pointer is the old end of the allocation, 24, not the end of the text at 5.
    // Extending adds room only and leaves the length alone, which is why the capacity becomes 24 +
    // 10 = 34.
    EXPECT_EQ(more, v.buf + 24);
    EXPECT_EQ(v.alloc, 34u); // exactly the size asked for
    EXPECT_EQ(v.len, 5u);
    // Unlike extending, this counts the new bytes in the length at once and returns where they
    // start, so the caller has to fill them before reading the text.
    char *p = vstr_add_len(&v, 3);
    memcpy(p, "xyz", 3);
    EXPECT_EQ(contents(v), "abcdexyz");
    vstr_clear(&v);

    vstr_init_len(&v, 4);
    EXPECT_EQ(v.len, 4u);
    // One byte more than the length is kept for a terminator.
    EXPECT_GE(v.alloc, 5u);
    ov_obj_t exc = catch_raise([] {
        vstr_t huge;
        // A terminator on top of SIZE_MAX would wrap the size to 0, so the request must end in
        // MemoryError and not in a tiny block.
        vstr_init_len(&huge, SIZE_MAX);
    });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_TRUE(ov_obj_is_type(exc, &ov_type_MemoryError));
}

TEST_F(TextTest, FixedBufferRaisesInsteadOfGrowing) {
    char buf[4];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    vstr_add_strn(&v, "abc", 3);
    // Three characters and the terminator fill the four bytes exactly, so the text is terminated
    // in place.
    EXPECT_EQ(vstr_null_terminated_str(&v), buf);
    EXPECT_STREQ(buf, "abc");
    vstr_add_byte(&v, 'd');
    // With the fourth character stored there is no byte left for the terminator, and a fixed
    // buffer cannot move elsewhere.
    ov_obj_t exc = catch_raise([&] { vstr_null_terminated_str(&v); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "RuntimeError: ");
    exc = catch_raise([&] { vstr_add_byte(&v, 'e'); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_TRUE(ov_obj_is_type(exc, &ov_type_RuntimeError));
    // The refused byte changed neither the length nor the text.
    EXPECT_EQ(contents(v), "abcd");
}

#if OV_TEXT_STACK_BYTES
TEST_F(TextTest, StackBufferMovesToTheHeapWhenOutgrown) {
    // Each way a buffer grows takes the text along to a heap block; the
    // stack buffer is never written past its end.
    struct Grow {
        const char *what;
        // Each function starts from a full buffer. The extend case relies on that: the room it
        // gets begins at the old capacity, which equals the length only when the buffer is full,
        // and it must raise the length itself.
        void (*grow)(vstr_t *);
    } ways[] = {
        {"add", [](vstr_t *v) { vstr_add_strn(v, "0123456789", 10); }},
        {"extend", [](vstr_t *v) { memcpy(vstr_extend(v, 10), "0123456789", 10), v->len += 10; }},
        {"terminate", [](vstr_t *v) { vstr_null_terminated_str(v); }},
    };
    for (const Grow &w : ways) {
        // The buffer is told of 8 bytes; the ninth is a guard that shows any write past the end.
        char buf[8 + 1];
        buf[8] = '#';
        vstr_t v;
        ov_print_t print;
        vstr_init_print_on_stack(&v, 8, buf, &print);
        print.print_strn(print.data, "abcdefgh", 8);
        EXPECT_EQ(v.buf, buf) << w.what;
        w.grow(&v);
        EXPECT_NE(v.buf, buf) << w.what;
        EXPECT_FALSE(v.fixed_buf || v.on_stack) << w.what;
        // Only the first 8 bytes are compared, because what follows them differs from one way of
        // growing to the next.
        EXPECT_EQ(contents(v).substr(0, 8), "abcdefgh") << w.what;
        EXPECT_EQ(buf[8], '#') << w.what;
        // From there on an ordinary heap buffer: it becomes a str's data.
        vstr_add_strn(&v, "!", 1);
        ov_obj_t s = ov_obj_new_str_from_vstr(&v);
        size_t n;
        EXPECT_EQ(std::string(ov_obj_str_get_data(s, &n), 8), "abcdefgh") << w.what;
    }
    // A text that fits never leaves the stack, and its str is a copy.
    char buf[16];
    vstr_t v;
    ov_print_t print;
    vstr_init_print_on_stack(&v, sizeof(buf), buf, &print);
    print.print_strn(print.data, "short one", 9);
    EXPECT_EQ(v.buf, buf);
    ov_obj_t s = ov_obj_new_str_from_vstr(&v);
    size_t len;
    const char *data = ov_obj_str_get_data(s, &len);
    EXPECT_NE(data, buf);
    EXPECT_EQ(std::string(data, len), "short one");
}
#endif

TEST_F(TextTest, NullTerminationGrowsAFullBufferByOne) {
    vstr_t v;
    vstr_init(&v, 3);
    vstr_add_strn(&v, "abc", 3);
    ASSERT_EQ(v.alloc, 3u);
    // The terminator needs a fourth byte but is not part of the text, so the capacity goes from 3
    // to 4 while the length stays 3.
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abc");
    EXPECT_EQ(v.alloc, 4u);
    EXPECT_EQ(v.len, 3u);
}

// The values sit on both sides of each change in encoded size: 0x7f and 0x80, 0x7ff and 0x800,
// 0xffff and 0x10000. For example 0x20ac splits into the bit groups 0010, 000010 and 101100,
// giving e2 82 ac.
TEST_F(TextTest, AddCharWritesUtf8) {
    struct Case {
        unichar c;
        const char *utf8;
    } cases[] = {
        {0x41, "A"},
        {0x7f, "\x7f"},
        {0x80, "\xc2\x80"},
        {0xe9, "\xc3\xa9"},
        {0x7ff, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0x20ac, "\xe2\x82\xac"},
        {0xd800, "\xed\xa0\x80"}, // surrogates are encoded like any other value
        {0xffff, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10ffff, "\xf4\x8f\xbf\xbf"},
    };
    for (const Case &c : cases) {
        vstr_t v;
        // A capacity of 1 makes every multi-byte character grow the buffer.
        vstr_init(&v, 1);
        vstr_add_char(&v, c.c);
        EXPECT_EQ(contents(v), c.utf8) << std::hex << c.c;
        char enc[4];
        // The encoder returns the number of bytes written, and that count bounds the string
        // because no terminator is expected.
        EXPECT_EQ(std::string(enc, utf8_encode(c.c, enc)), c.utf8);
    }
}

TEST_F(TextTest, InsertAndCut) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_str(&v, "ace");
    vstr_ins_byte(&v, 1, 'b');
    vstr_ins_byte(&v, 99, 'f'); // clamped to the end
    EXPECT_EQ(contents(v), "abcef");
    // Positions are byte offsets: 4 lies between e and f, and the two bytes of the character push
    // f from 4 to 6.
    vstr_ins_char(&v, 4, 0xe9);
    // The literal is split because f is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(contents(v), "abce\xc3\xa9" "f");
    vstr_ins_char(&v, 0, 'd');
    EXPECT_EQ(contents(v), "dabce\xc3\xa9" "f");

    vstr_cut_out_bytes(&v, 0, 1);
    EXPECT_EQ(contents(v), "abce\xc3\xa9" "f");
    vstr_cut_out_bytes(&v, 99, 2); // at or past the end: nothing
    vstr_cut_out_bytes(&v, v.len, 2);
    EXPECT_EQ(contents(v), "abce\xc3\xa9" "f");
    vstr_cut_out_bytes(&v, 4, 100); // reaching the end truncates
    EXPECT_EQ(contents(v), "abce");
    vstr_cut_tail_bytes(&v, 1);
    EXPECT_EQ(contents(v), "abc");
    vstr_cut_tail_bytes(&v, 10); // never below 0
    EXPECT_EQ(v.len, 0u);
}

TEST_F(TextTest, PrintSinkAndPrintfIntoABuffer) {
    vstr_t v;
    ov_print_t print;
    vstr_init_print(&v, 2, &print);
    // The print sink and the direct call append to the same buffer, which grows from its 2 bytes
    // as needed.
    ov_printf(&print, "%s=%d", "x", 42);
    vstr_printf(&v, ";%q", (qstr)OV_QSTR_split);
    EXPECT_EQ(contents(v), "x=42;split");
}

TEST(Utf8, Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xc0\x80", true},     // overlong forms are not rejected
        {"\xed\xa0\x80", true}, // nor surrogates
        {"\xc3", false},        // cut short
        {"\xe2\x82", false},
        {"a\x80", false},       // stray continuation byte
        {"\xf8\x88\x80\x80\x80", false},
        {"\xff", false},
        {"\xc3" "a", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8_check((const uint8_t *)c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
    }
    // The same inside runs of ASCII of every length up to 9 on both sides
    // (checking and counting go four bytes at a time where they can), and
    // two of them back to back.
    for (const Case &c : cases) {
        for (size_t before = 0; before < 10; before++) {
            for (size_t after = 0; after < 10; after++) {
                std::string text = std::string(before, 'x') + c.bytes + std::string(after, 'y');
                EXPECT_EQ(utf8_check((const uint8_t *)text.data(), text.size()), c.valid)
                    << before << " " << c.bytes << " " << after;
                // The second copy cannot complete a sequence cut short by the first, since no case
                // begins with a continuation byte, so the verdict stays the same.
                std::string twice = text + text;
                EXPECT_EQ(utf8_check((const uint8_t *)twice.data(), twice.size()), c.valid) << twice;
            }
        }
    }
}

TEST(Utf8, CountingAgreesWithTheBytes) {
    // Code points of 1 to 4 bytes in every mix and at every alignment.
    const char *pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (unsigned seed = 0; seed < 400; seed++) {
        std::string text;
        size_t chars = 0;
        // A linear congruential generator picks the pieces, so a reported seed reproduces its
        // text. It uses bits 16 and 17 because the lowest bits of such a generator repeat after a
        // few steps. Lengths run from 0 to 22 characters, the empty text included.
        for (unsigned k = seed, n = 0; n < seed % 23; n++, k = k * 1103515245u + 12345u) {
            text += pieces[(k >> 16) % 4];
            chars++;
        }
        EXPECT_EQ(utf8_charlen((const uint8_t *)text.data(), text.size()), chars) << seed;
        EXPECT_TRUE(utf8_check((const uint8_t *)text.data(), text.size())) << seed;
    }
}

TEST(Utf8, WalkingCountsCodePoints) {
    // The five characters take 1, 2, 3, 4 and 1 bytes and so start at offsets 0, 1, 3, 6 and 10.
    const uint8_t *s = (const uint8_t *)"a\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80z";
    size_t len = 11;
    EXPECT_EQ(utf8_charlen(s, len), 5u);
    EXPECT_EQ(utf8_get_char(s), 'a');
    const uint8_t *p = utf8_next_char(s);
    EXPECT_EQ(utf8_get_char(p), 0xf1u);
    p = utf8_next_char(p);
    EXPECT_EQ(utf8_get_char(p), 0x20acu);
    p = utf8_next_char(p);
    EXPECT_EQ(utf8_get_char(p), 0x1f600u);
    // The pointer is 6 bytes in, but three characters precede it, so the index is 3.
    EXPECT_EQ(utf8_ptr_to_index(s, p), 3u);
    p = utf8_next_char(p);
    EXPECT_EQ(*p, 'z');
    EXPECT_EQ(utf8_ptr_to_index(s, p), 4u);
    EXPECT_EQ(utf8_lead_size(0xc3), 2u);
    EXPECT_EQ(utf8_lead_size(0xe2), 3u);
    EXPECT_EQ(utf8_lead_size(0xf0), 4u);
    EXPECT_EQ(utf8_lead_size('a'), 1u);
}

TEST(CharClasses, AsciiOnly) {
    for (unichar c : {'\t', '\n', '\v', '\f', '\r', ' '}) {
        EXPECT_TRUE(unichar_isspace(c)) << c;
        // Tabs and line breaks count as printable here, unlike in the C library's isprint.
        EXPECT_TRUE(unichar_isprint(c)) << c;
    }
    EXPECT_FALSE(unichar_isspace('a'));
    EXPECT_FALSE(unichar_isspace(0x85)); // every value above 127 is in no class
    EXPECT_FALSE(unichar_isalpha(0xe9));
    EXPECT_FALSE(unichar_isprint(0x1f));
    EXPECT_FALSE(unichar_isprint(0x7f));
    EXPECT_TRUE(unichar_isprint('~'));
    EXPECT_TRUE(unichar_isdigit('7'));
    EXPECT_FALSE(unichar_isdigit('a'));
    EXPECT_TRUE(unichar_isxdigit('F'));
    EXPECT_TRUE(unichar_isxdigit('a'));
    EXPECT_FALSE(unichar_isxdigit('g'));
    EXPECT_TRUE(unichar_isident('_'));
    // Digits pass as well, so this test alone does not tell whether a character may begin an
    // identifier.
    EXPECT_TRUE(unichar_isident('9'));
    EXPECT_FALSE(unichar_isident('-'));
    EXPECT_TRUE(unichar_isupper('Q'));
    EXPECT_FALSE(unichar_isupper('q'));
    EXPECT_TRUE(unichar_islower('q'));
    EXPECT_EQ(unichar_tolower('Q'), (unichar)'q');
    EXPECT_EQ(unichar_toupper('q'), (unichar)'Q');
    EXPECT_EQ(unichar_toupper('1'), (unichar)'1');
    EXPECT_EQ(unichar_toupper(0xe9), 0xe9u); // only ASCII letters change
    EXPECT_EQ(unichar_xdigit_value('0'), 0u);
    EXPECT_EQ(unichar_xdigit_value('9'), 9u);
    EXPECT_EQ(unichar_xdigit_value('a'), 10u);
    EXPECT_EQ(unichar_xdigit_value('F'), 15u);
}

} // namespace
