// The lexer through token dumps: line ends, indentation with tabs and
// continuation lines, numbers, string prefixes and escapes, f-strings.
#include "compile/compile_support.h"

namespace {

// Runs short sources through the lexer and compares its tokens, printed as one line of text, with
// the expected line. The tables and line checks go through tokens(), which also turns an exception
// into "raised ..." text and, given true, adds "@line" to the tokens. The last two tests skip that
// path: they call a reader and a lexer directly inside catch_raise, whose null result means
// nothing was raised. The optimisation level is set outside any one lexer, so a test that changes
// it has to set it back.
struct TokenCase {
    const char *src;
    const char *expected;
};

using LexerTest = CompileTest;

TEST_F(LexerTest, TokenTable) {
    // Strings and numbers print as kind:value, with bytes outside printable ASCII as \xNN.
    // Indentation compares columns, not characters: in "\ty" the tab reaches column 8, which
    // equals the eight spaces before z, so no IN or DE stands between them. A dedent to column 2
    // under levels 0 and 4 puts MISMATCH where NL would be, then DE. Number tokens are collected
    // loosely, so 1__0 and 0x1g pass here and are refused only when the parser converts them.
    const TokenCase cases[] = {
        // Empty input and the implied final line end.
        {"", "END"},
        {"x", "x NL END"},
        {"x\n", "x NL END"},
        {"\n\n# only a comment\n", "NL END"},
        // Indentation: tabs stop every 8 columns, blank and comment lines are ignored.
        {"if x:\n\ty\n        z\n", "if x : NL IN y NL z NL DE END"},
        {"if x:\n   \ty\n\tz\n", "if x : NL IN y NL z NL DE END"},
        {"if x:\n  y\n    # deeper comment\n\n  z\n", "if x : NL IN y NL z NL DE END"},
        {"if a:\n if b:\n  c\nd\n", "if a : NL IN if b : NL IN c NL DE DE d NL END"},
        {"if x:\n  y", "if x : NL IN y NL DE END"},
        {"if x:\n    a\n  b\n", "if x : NL IN a MISMATCH DE b NL END"},
        {"  x = 1\n", "IN = int:1 NL END"},
        // Brackets and backslashes join lines.
        {"(a,\n b)\n", "( a , b ) NL END"},
        {"[1,\n\n  2]\n", "[ int:1 , int:2 ] NL END"},
        {"x = 1 + \\\n  2\n", "x = int:1 + int:2 NL END"},
        // Numbers.
        {"0x1e5 0b101 0o17", "int:0x1e5 int:0b101 int:0o17 NL END"},
        {"1e5 1. .5 1j 1E+5 2.5e-3", "float:1e5 float:1. float:.5 float:1j float:1e+5 float:2.5e-3 NL END"},
        {"1_000 1__0 0x_ff", "int:1_000 int:1__0 int:0x_ff NL END"},
        {"1.2.3 0x1g", "float:1.2.3 int:0x1g NL END"},
        // Operators.
        {"a:=1", "a := int:1 NL END"},
        {"a<<=1 b>>=2 c**=3 d//=4", "a <<= int:1 b >>= int:2 c **= int:3 d //= int:4 NL END"},
        {"-> != == <= >= < > @ ~", "-> != == <= >= < > @ ~ NL END"},
        {"!x", "INVALID x NL END"},
        {".. ...", ". . ... NL END"},
        {"$ ?", "INVALID INVALID NL END"},
        // Keywords and names.
        {"if elif else while", "if elif else while NL END"},
        {"iff _if If", "iff _if If NL END"},
        {"__debug__", "True NL END"},
        {"\xc3\xa9t\xc3\xa9 = 1", "\\xc3\\xa9t\\xc3\\xa9 = int:1 NL END"},
        // Strings: joining, prefixes, escapes.
        {"\"a\" 'b'", "str:ab NL END"},
        {"\"a\" b\"b\"", "str:a bytes:b NL END"},
        {"B\"x\" u\"y\" Rb'z'", "B str:xy Rb str:z NL END"},
        {"br'\\n' rb'\\t' r'\\\"'", "bytes:\\n\\t str:\\\" NL END"},
        {"b\"\\u1234\"", "bytes:\\u1234 NL END"},
        {"\"\\u1234\" \"\\U0001F600\"", "str:\\xe1\\x88\\xb4\\xf0\\x9f\\x98\\x80 NL END"},
        {"\"\\x41\\101\\0\"", "str:AA\\x00 NL END"},
        {"\"\\777\"", "str:\\xc7\\xbf NL END"},
        {"\"\\q\" '\\a\\b\\f\\v\\r'", "str:\\q\\x07\\x08\\x0c\\x0b\\x0d NL END"},
        {"'''a\\\nb'''", "str:ab NL END"},
        {"'''a\nb'''", "str:a\\x0ab NL END"},
        {"\"it's\" 'say \"hi\"' \"\\\"\"", "str:it'ssay \"hi\"\" NL END"},
        {"\"\\x4\"", "INVALID NL END"},
        {"b\"\\777\" \"\\U00110000\"", "INVALID INVALID NL END"},
        {"'abc\n", "LONELY NL END"},
        {"'''abc\n", "LONELY END"},
        // f-strings become a literal and the tokens of .format(...).
        {"f\"{a}-{b!r:>4}\"", "str:{}-{!r:>4} . format ( ( a ) , ( b ) , ) NL END"},
        {"f\"{x=}\"", "str:x={} . format ( ( x ) , ) NL END"},
        {"f\"{{}}\"", "str:{{}} . format ( ) NL END"},
        {"f\"{x:{w}}\"", "str:{:{}} . format ( ( x ) , ( w ) , ) NL END"},
        {"f\"{d['k']}\" + 1", "str:{} . format ( ( d [ str:k ] ) , ) + int:1 NL END"},
        {"f\"{f'{x}'}\"", "str:{} . format ( ( str:{} . format ( ( x ) , ) ) , ) NL END"},
        {"'a{' f'{x}'", "str:a{{} . format ( ( x ) , ) NL END"},
        {"rf'{a}\\n'", "str:{}\\n . format ( ( a ) , ) NL END"},
        {"f'{(lambda: 1)()}'", "str:{} . format ( ( ( lambda : int:1 ) ( ) ) , ) NL END"},
        {"f\"{a\"", "MALFORMED NL END"},
        {"f'{a'", "MALFORMED NL END"},
    };
    for (const TokenCase &c : cases) {
        // Adds the row's source to a failure message; EXPECT below lets the remaining rows run
        // after a mismatch.
        SCOPED_TRACE(c.src);
        EXPECT_EQ(tokens(c.src), c.expected);
    }
}

TEST_F(LexerTest, LineEndsAndLineNumbers) {
    // One expected dump serves all three line end styles. "\r\n" counts as a single end, and the
    // mixed input without a final one still gets NL@3 and END@4 from the implied end.
    const char *expected = "a@1 NL@1 b@2 NL@2 c@3 NL@3 END@4";
    EXPECT_EQ(tokens("a\nb\nc\n", true), expected);
    EXPECT_EQ(tokens("a\r\nb\r\nc\r\n", true), expected);
    EXPECT_EQ(tokens("a\rb\rc\r", true), expected);
    EXPECT_EQ(tokens("a\rb\r\nc", true), expected);
    // Blank lines are swallowed; the NEWLINE keeps the line of its line end.
    EXPECT_EQ(tokens("a\n\n\nb\n", true), "a@1 NL@1 b@4 NL@4 END@5");
    // Tokens fed back from an f-string keep the string's line.
    EXPECT_EQ(tokens("x\nf'''{a\n}'''\ny\n", true),
              "x@1 NL@1 str:{}@2 .@3 format@3 (@3 (@3 a@3 )@4 ,@4 )@4 NL@3 y@4 NL@4 END@5");
}

TEST_F(LexerTest, DebugFollowsTheOptimisationLevel) {
    // The name is replaced by its spelling alone, so even the attribute after the dot becomes
    // True.
    EXPECT_EQ(tokens("__debug__ x.__debug__"), "True x . True NL END");
    ov_lexer_set_optimise_value(1);
    EXPECT_EQ(tokens("__debug__"), "False NL END");
    // Restores level 0, at which the table's "__debug__" row expects True.
    ov_lexer_set_optimise_value(0);
}

TEST_F(LexerTest, NameEscapeRaisesNotImplemented) {
    EXPECT_EQ(tokens("'\\N{DASH}'"), "raised NotImplementedError: unicode name escapes");
}

TEST_F(LexerTest, MemoryReaderEndsWithEndOfInputForever) {
    ov_obj_t exc = catch_raise([&] {
        ov_reader_t reader;
        const uint8_t text[] = {'a', 0x00, 0xff};
        // The length is the array's three bytes, with no terminator. The final 0 says there is no
        // heap buffer to free, as the bytes are a local array.
        ov_reader_new_mem(&reader, text, sizeof(text), 0);
        EXPECT_EQ(reader.readbyte(reader.data), (ov_uint_t)'a');
        // A zero byte is data and does not end the input.
        EXPECT_EQ(reader.readbyte(reader.data), 0u);
        EXPECT_EQ(reader.readbyte(reader.data), 0xffu);
        EXPECT_EQ(reader.readbyte(reader.data), OV_READER_EOF);
        EXPECT_EQ(reader.readbyte(reader.data), OV_READER_EOF);
        reader.close(reader.data);
    });
    EXPECT_EQ(exc, OV_OBJ_NULL);
}

TEST_F(LexerTest, ReaderIsClosedOnceAndOwnedBufferFreed) {
    // An owned buffer is freed with the reader; the heap gets its bytes back.
    ov_obj_t exc = catch_raise([&] {
        const char text[] = "x = 1\n";
        char *buf = (char *)m_malloc(sizeof(text));
        memcpy(buf, text, sizeof(text));
        // Fetched before the first measurement, so that interning the name cannot change the heap
        // use being compared.
        qstr name = test_source_name();
        gc_info_t before;
        gc_info(&before);
        // The text is 6 bytes long, but 7 were allocated with the terminator, so length and size
        // to free differ.
        ov_lexer_t *lex = ov_lexer_new_from_str_len(name, buf, sizeof(text) - 1, sizeof(text));
        ov_lexer_free(lex);
        gc_info_t after;
        gc_info(&after);
        // Strictly less: the buffer was already counted in before, while the lexer was both made
        // and freed in between. Freeing the lexer alone would leave the two figures equal.
        EXPECT_LT(after.used, before.used);
        // Freeing a null lexer must do nothing.
        ov_lexer_free(nullptr);
    });
    EXPECT_EQ(exc, OV_OBJ_NULL);
}

} // namespace
