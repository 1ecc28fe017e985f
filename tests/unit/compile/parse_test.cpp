// The parser through printed trees: node shapes, constant folding, const()
// definitions; and the number parsers used by int(), float() and complex().
#include <cmath>
#include <cstring>

#include "compile/compile_support.h"
#include "py/objint.h"
#include "py/parsenum.h"

namespace {

// One row of the tree tables: a source text and the whole one-line print that tree() must return
// for it. The comparison is of exact strings, so a change in how nodes, leaves or constants print
// affects every row that shows them.
struct TreeCase {
    const char *src;
    const char *expected;
};

using ParseTest = CompileTest;

// tree() defaults to eval input, hence the eval_input(..., eval_input_2()) wrapper in every row. A
// folded result appears as a plain leaf when it is a small integer and behind const: when it is a
// separate object. For 1 << 3 | 1 ^ 3 & 6 the steps are 3 & 6 = 2, 1 ^ 2 = 3, 8 | 3 = 11. Where
// folding gives no constant, as with 1 / 0, the operator node stays. A tok: number is the raw
// token kind, 50 plus the operator's position in the ops table of token_name(), so renumbering the
// token kinds changes these rows.
TEST_F(ParseTest, ExpressionTrees) {
    const TreeCase cases[] = {
        {"(1)", "eval_input(1, eval_input_2())"},
        {"()", "eval_input(atom_paren(-), eval_input_2())"},
        {"(1,)", "eval_input(const:(1,), eval_input_2())"},
        {"(1, 2)", "eval_input(const:(1, 2), eval_input_2())"},
        {"(1, 2, (3, 'a'), None)", "eval_input(const:(1, 2, (3, 'a'), None), eval_input_2())"},
        {"(a, 2)", "eval_input(atom_paren(testlist_comp(a, 2)), eval_input_2())"},
        {"(a, 2, 3,)", "eval_input(atom_paren(testlist_comp(a, 2, 3)), eval_input_2())"},
        {"(a,)", "eval_input(atom_paren(testlist_comp(a)), eval_input_2())"},
        {"[1, 2]", "eval_input(atom_bracket(testlist_comp(1, 2)), eval_input_2())"},
        {"[1]", "eval_input(atom_bracket(1), eval_input_2())"},
        {"1, 2", "eval_input(const:(1, 2), eval_input_2())"},
        {"x[1, 2]", "eval_input(atom_expr_normal(x, trailer_bracket(const:(1, 2))), eval_input_2())"},
        // Arithmetic folding through the runtime's operations.
        {"1 + 2 * 3 - 4 // 3", "eval_input(6, eval_input_2())"},
        {"1 << 3 | 1 ^ 3 & 6", "eval_input(11, eval_input_2())"},
        {"-(3) + ~0 + +5", "eval_input(1, eval_input_2())"},
        {"2 ** 100", "eval_input(const:1267650600228229401496703205376, eval_input_2())"},
        {"2 ** -1", "eval_input(const:0.5, eval_input_2())"},
        {"1 / 2", "eval_input(const:0.5, eval_input_2())"},
        {"7 % -3", "eval_input(-2, eval_input_2())"},
        {"1.5 * 3", "eval_input(const:4.5, eval_input_2())"},
        {"1 / 0", "eval_input(term(1, tok:68, 0), eval_input_2())"},
        {"(-1) ** 0.5", "eval_input(power(-1, const:0.5), eval_input_2())"},
        {"~1.5", "eval_input(factor_2(tok:51, const:1.5), eval_input_2())"},
        {"2 @ 3", "eval_input(term(2, tok:66, 3), eval_input_2())"},
        {"'a' * 3", "eval_input(term('a', tok:65, 3), eval_input_2())"},
        {"1 << 100000", "eval_input(shift_expr(1, tok:61, 100000), eval_input_2())"},
        // Logical folding.
        {"1 if x else 2", "eval_input(test_if_expr(1, test_if_else(x, 2)), eval_input_2())"},
        {"True or f()", "eval_input(True, eval_input_2())"},
        {"x and False and y", "eval_input(and_test(x, False), eval_input_2())"},
        {"0 or x", "eval_input(x, eval_input_2())"},
        {"x or 0 or y", "eval_input(or_test(x, y), eval_input_2())"},
        {"not ''", "eval_input(True, eval_input_2())"},
        {"not (1, 2)", "eval_input(False, eval_input_2())"},
        {"not x", "eval_input(not_test_2(x), eval_input_2())"},
        // Strings: short ones are interned, adjacent ones joined by the lexer.
        {"'ab' 'c'", "eval_input('abc', eval_input_2())"},
        {"b'xy'", "eval_input(const:b'xy', eval_input_2())"},
        {"1.5", "eval_input(const:1.5, eval_input_2())"},
        {"...", "eval_input(Ellipsis, eval_input_2())"},
        // Comparisons keep their operators; calls and comprehensions.
        {"a < b is not c", "eval_input(comparison(a, tok:52, b, comp_op_is(comp_op_is_not()), c), eval_input_2())"},
        {"f(x, *y, k=1)", "eval_input(atom_expr_normal(f, trailer_paren(arglist(x, arglist_star(y), argument(k, 1)))), eval_input_2())"},
        {"[x for x in y if x]", "eval_input(atom_bracket(testlist_comp(x, comp_for(x, y, comp_if(x, -)))), eval_input_2())"},
        {"lambda a, b=1: a", "eval_input(lambdef(varargslist(a, varargslist_name(b, 1)), a), eval_input_2())"},
        {"x[1:2:3]", "eval_input(atom_expr_normal(x, trailer_bracket(subscript_2(1, subscript_3(subscript_3d(2, sliceop(3)))))), eval_input_2())"},
    };
    for (const TreeCase &c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what ties each failure
        // to its source text.
        SCOPED_TRACE(c.src);
        EXPECT_EQ(tree(c.src), c.expected);
    }
}

// With file input the root depends on the number of statements: none gives file_input(-), a single
// one stands alone without a wrapper, and several are gathered under file_input_2. A dash marks an
// empty optional child, such as the missing else of the for loop.
TEST_F(ParseTest, StatementTrees) {
    const TreeCase cases[] = {
        {"", "file_input(-)"},
        {"x = 1, 2\n", "expr_stmt(x, const:(1, 2))"},
        {"x = a, 2\n", "expr_stmt(x, testlist_star_expr(a, 2))"},
        {"x = 1,\n", "expr_stmt(x, const:(1,))"},
        {"for x in 1, 2: pass\n", "for_stmt(x, const:(1, 2), pass_stmt(), -)"},
        // A lone constant (such as a doc string) becomes a pass statement.
        {"'''doc'''\n123\nx\n", "file_input_2(pass_stmt(), pass_stmt(), expr_stmt(x, -))"},
        {"def f(a, *b, c=1, **d) -> int:\n  'doc'\n  return a\n",
         "funcdef(f, typedargslist(a, typedargslist_star(tfpdef(b, -)), typedargslist_name(c, -, 1), "
         "typedargslist_dbl_star(d, -)), int, suite_block_stmts(pass_stmt(), return_stmt(a)))"},
        {"if a:\n  b\nelif c:\n  d\nelse:\n  e\n", "if_stmt(a, expr_stmt(b, -), if_stmt_elif(c, expr_stmt(d, -)), expr_stmt(e, -))"},
        {"from .. import (a, b as c)\n", "import_from(one_or_more_period_or_ellipsis(tok:92, tok:92), import_as_names(import_as_name(a, -), import_as_name(b, c)))"},
        {"import a.b as c\n", "import_name(dotted_as_name(dotted_name(a, b), c))"},
        {"x += 1\n", "expr_stmt(x, expr_stmt_augassign(tok:76, 1))"},
        {"a = b = 1\n", "expr_stmt(a, expr_stmt_assign_list(b, 1))"},
        {"x: int = 5\n", "expr_stmt(x, annassign(int, 5))"},
    };
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.src);
        // The kind has to be passed here, because the default of tree() is meant for a single
        // expression.
        EXPECT_EQ(tree(c.src, OV_PARSE_FILE_INPUT), c.expected);
    }
}

// Single input differs from file input on the same text: a lone 123 keeps its expr_stmt here,
// while in StatementTrees it turns into pass_stmt().
TEST_F(ParseTest, InteractiveInput) {
    // An empty line is a NEWLINE leaf; no tokens at all is a syntax error.
    EXPECT_EQ(tree("\n", OV_PARSE_SINGLE_INPUT), "tok:5");
    EXPECT_EQ(tree("", OV_PARSE_SINGLE_INPUT), "raised SyntaxError: invalid syntax");
    // At the prompt a lone constant stays, so that it is shown.
    EXPECT_EQ(tree("123\n", OV_PARSE_SINGLE_INPUT), "expr_stmt(123, -)");
}

// A name defined by const() is replaced by its value in the statements after it, early enough for
// folding to use it: X + 1 with X = 3 becomes the leaf 4.
TEST_F(ParseTest, ConstDefinitions) {
    EXPECT_EQ(tree("X = const(3)\ny = X + 1\n", OV_PARSE_FILE_INPUT), "file_input_2(expr_stmt(X, 3), expr_stmt(y, 4))");
    // With a leading underscore the definition itself shrinks to pass_stmt(), so the name is not
    // stored at run time, yet later uses still receive the value 4.
    EXPECT_EQ(tree("_Y = const(4)\ny = _Y\n", OV_PARSE_FILE_INPUT), "file_input_2(pass_stmt(), expr_stmt(y, 4))");
    // The value need not be a number; a string held as a constant object is substituted in the
    // same way.
    EXPECT_EQ(tree("S = const('hello world!')\nt = S\n", OV_PARSE_FILE_INPUT),
              "file_input_2(expr_stmt(S, const:'hello world!'), expr_stmt(t, const:'hello world!'))");
    // The argument must already be a constant once folded. A call such as f() stays a call node,
    // so the definition is rejected.
    EXPECT_EQ(tree("Z = const(f())\n", OV_PARSE_FILE_INPUT), "raised SyntaxError: not a constant");
    // Chained, augmented and annotated assignments are not definitions.
    EXPECT_EQ(tree("a = b = const(1)\n", OV_PARSE_FILE_INPUT),
              "expr_stmt(a, expr_stmt_assign_list(b, atom_expr_normal(const, trailer_paren(1))))");
    // Attribute names are never replaced.
    EXPECT_EQ(tree("X = const(1)\no.X = X\n", OV_PARSE_FILE_INPUT),
              "file_input_2(expr_stmt(X, 1), expr_stmt(atom_expr_normal(o, trailer_period(X)), 1))");
}

TEST_F(ParseTest, SyntaxErrorsCarryTheTokenLine) {
    // The parser is called directly because tree() returns only the exception's text, and the
    // traceback below needs the exception object itself.
    ov_obj_t exc = catch_raise([&] {
        const char *src = "x = 1\ny = (2,\n\n   ]\n";
        ov_parse_tree_t t = ov_parse(ov_lexer_new_from_str_len(test_source_name(), src, strlen(src), 0),
                                     OV_PARSE_FILE_INPUT);
        (void)t;
    });
    // A fatal check, since the calls below need a real exception object.
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "SyntaxError: invalid syntax");
    size_t n;
    size_t *values;
    ov_obj_exception_get_traceback(exc, &n, &values);
    // The count is of values, not of traceback entries: one entry fills three slots, with the file
    // name's qstr first and the line second.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(values[0], test_source_name());
    EXPECT_EQ(values[1], 4u);
}

// ---- number parsing ----

std::string int_result(const char *s, int base) {
    std::string out;
    // The lambda writes to out by reference, so the text outlives the catch point. If parsing
    // raises, out stays empty and the exception's text is returned instead. With the null last
    // argument errors arrive as ValueError; for the same mistakes in source text see
    // NumberErrorsInSourceAreSyntaxErrors.
    ov_obj_t exc = catch_raise([&] { out = print_to_string(ov_parse_num_integer(s, strlen(s), base, nullptr)); });
    return exc != OV_OBJ_NULL ? exception_text(exc) : out;
}

// Base 0 takes the base from the prefix, and a later error names the base found, so 0x1f_ reports
// base 16. Under an explicit base 16, 0b101 has no binary prefix: b is a digit and the value is
// 0xb101 = 45313. In base 36, zz is 35 * 36 + 35 = 1295.
TEST_F(ParseTest, IntegerStrings) {
    struct Case {
        const char *s;
        int base;
        // Either the printed number or the full exception text, as int_result() returns both
        // through the same string.
        const char *expected;
    };
    const Case cases[] = {
        {"0x1F", 16, "31"},
        {"0x1F", 10, "ValueError: invalid syntax for integer with base 10"},
        {"0o17", 0, "15"},
        {"0b101", 0, "5"},
        {"0b101", 16, "45313"},
        {" -7 ", 10, "-7"},
        {"+7", 0, "7"},
        {"1_000", 10, "1000"},
        {"0123", 0, "ValueError: invalid syntax for integer with base 0"},
        {"00", 0, "0"},
        {"0_0", 0, "0"},
        {"0", 0, "0"},
        {"zz", 36, "1295"},
        {"1073741823", 10, "1073741823"},
        {"1073741824", 10, "1073741824"},
        {"-1073741825", 10, "-1073741825"},
        {"123456789012345678901234567890", 10, "123456789012345678901234567890"},
        {"", 10, "ValueError: invalid syntax for integer with base 10"},
        {"_", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1_", 10, "ValueError: invalid syntax for integer with base 10"},
        {"_1", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1__0", 10, "ValueError: invalid syntax for integer with base 10"},
        {"0x_1f", 0, "31"},
        {"0x1f_", 0, "ValueError: invalid syntax for integer with base 16"},
        {"1_2_3_4_5_6_7_8_9_0_1_2", 10, "123456789012"},
        {"0x", 16, "ValueError: invalid syntax for integer with base 16"},
        {"- 1", 10, "ValueError: invalid syntax for integer with base 10"},
        {"12a", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1", 1, "ValueError: base must be 2-36"},
        {"1", 37, "ValueError: base must be 2-36"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(int_result(c.s, c.base), c.expected);
    }
    // Read with its sign, -2^30 is the small integer (the form a .ovc
    // file's constant must load as); one more is big.
    EXPECT_TRUE(ov_obj_is_small_int(ov_parse_num_integer("-1073741824", 11, 10, nullptr)));
    // 0x40000000 is 2^30, so the sign must also be taken into account when a prefix is present.
    // The length 11 covers the sign and the prefix.
    EXPECT_TRUE(ov_obj_is_small_int(ov_parse_num_integer("-0x40000000", 11, 0, nullptr)));
    EXPECT_FALSE(ov_obj_is_small_int(ov_parse_num_integer("-1073741825", 11, 10, nullptr)));
    // The range is not symmetric: the largest small integer is 2^30 - 1 = 1073741823, so positive
    // 2^30 is already big while -2^30 is not.
    EXPECT_FALSE(ov_obj_is_small_int(ov_parse_num_integer("1073741824", 10, 10, nullptr)));
}

// The float a decimal string parses to, as raw bits of the unpacked value.
bool decimal_float(const char *s, float *f) {
    ov_obj_t o = OV_OBJ_NULL;
    // Both flags are false here, and a string with an imaginary suffix is then refused;
    // complex_result() passes true for both.
    ov_obj_t exc = catch_raise([&] { o = ov_parse_num_decimal(s, strlen(s), false, false, nullptr); });
    if (exc != OV_OBJ_NULL) {
        // On failure *f is left untouched, so a caller must check the result before reading it.
        return false;
    }
    *f = ov_obj_float_get(o);
    return true;
}

// What a float looks like after packing into a word.
float packed(float f) { return ov_obj_float_get(ov_obj_new_float(f)); }

TEST_F(ParseTest, DecimalStrings) {
    struct Case {
        const char *s;
        float expected;
    };
    const Case exact[] = {
        {"1.5", 1.5f}, {"  -0.25 ", -0.25f}, {"100", 100.0f}, {"1e10", 1e10f}, {"1_0.5", 10.5f},
        {"2.5e-3", packed(0.0025f)}, {".5", 0.5f}, {"5.", 5.0f}, {"1E2", 100.0f}, {"0.0", 0.0f},
    };
    for (const Case &c : exact) {
        SCOPED_TRACE(c.s);
        float f;
        ASSERT_TRUE(decimal_float(c.s, &f));
        // Both sides have gone through a float object, which allows an exact comparison without a
        // tolerance. An expected value that is already packed, such as 0.0025f, is packed twice,
        // so packing must not change a value a second time.
        EXPECT_EQ(f, packed(c.expected));
    }
    // The checks below share this variable. ASSERT_TRUE ends the test when parsing fails, which
    // keeps a value left by an earlier check from being compared.
    float f;
    ASSERT_TRUE(decimal_float("INFINITY", &f));
    EXPECT_TRUE(std::isinf(f) && f > 0);
    ASSERT_TRUE(decimal_float("-inf", &f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    ASSERT_TRUE(decimal_float("nAn", &f));
    // NaN is unequal even to itself, so it can't be tested with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(f));
    // Out of single-precision range.
    ASSERT_TRUE(decimal_float("1e39", &f));
    // The largest finite float is about 3.4e38; a larger number becomes infinity and raises
    // nothing.
    EXPECT_TRUE(std::isinf(f));
    ASSERT_TRUE(decimal_float("1e-50", &f));
    // The smallest positive float is about 1.4e-45, so this underflows to zero, again without an
    // error.
    EXPECT_EQ(f, 0.0f);
    ASSERT_TRUE(decimal_float("1e129", &f));
    EXPECT_TRUE(std::isinf(f));
    ASSERT_TRUE(decimal_float("1e-128", &f));
    EXPECT_EQ(f, 0.0f);
    // Digits beyond the mantissa's reach only scale (integer part) or vanish (fraction).
    ASSERT_TRUE(decimal_float("123456789999", &f));
    // The last three digits count only as a factor of 1000: 123456789 * 10^3.
    EXPECT_EQ(f, packed(123456789000.0f));
    ASSERT_TRUE(decimal_float("1.23456789999", &f));
    EXPECT_EQ(f, packed(1.23456789f));
    // Malformed strings.
    for (const char *bad : {"1e", "1e+", "", ".", "e5", "_", "1 2", "1.5x", "--1", "infx", "j", "1_", "_1", "1__0", "1_.5", "1._5", "1e_5", "1e5_", "1ex"}) {
        SCOPED_TRACE(bad);
        // An underscore is accepted between two digits, as in 1_0.5 above, but not at either end,
        // doubled, or beside a point or an exponent letter.
        EXPECT_FALSE(decimal_float(bad, &f));
    }
    // decimal_float() discards the exception, so the message is checked with a separate call.
    ov_obj_t exc = catch_raise([&] { ov_parse_num_decimal("1e", 2, false, false, nullptr); });
    EXPECT_EQ(exception_text(exc), "ValueError: invalid syntax for number");
}

std::string complex_result(const char *s) {
    std::string out;
    ov_obj_t exc =
        catch_raise([&] { out = print_to_string(ov_parse_num_decimal(s, strlen(s), true, true, nullptr)); });
    return exc != OV_OBJ_NULL ? exception_text(exc) : out;
}

// A string without an imaginary part still gives a complex value, so 3 prints as (3+0j), and a
// bare j counts as 1j. A second term has to carry the j, which is why 1+2 is refused.
TEST_F(ParseTest, ComplexStrings) {
    EXPECT_EQ(complex_result("1+2j"), "(1+2j)");
    EXPECT_EQ(complex_result("2j"), "2j");
    EXPECT_EQ(complex_result("-j"), "-1j");
    EXPECT_EQ(complex_result("3"), "(3+0j)");
    EXPECT_EQ(complex_result("1 2"), "ValueError: invalid syntax for number");
    EXPECT_EQ(complex_result("1+2"), "ValueError: invalid syntax for number");
}

// The message is the one the number parsers give elsewhere, but the exception type becomes
// SyntaxError when the number stands in source text.
TEST_F(ParseTest, NumberErrorsInSourceAreSyntaxErrors) {
    EXPECT_EQ(tree("0x1g"), "raised SyntaxError: invalid syntax for integer with base 16");
    EXPECT_EQ(tree("1.2.3"), "raised SyntaxError: invalid syntax for number");
    EXPECT_EQ(tree("0123"), "raised SyntaxError: invalid syntax for integer with base 0");
    EXPECT_EQ(tree("1j"), "eval_input(const:1j, eval_input_2())");
}

TEST_F(ParseTest, BaseSettling) {
    struct Case {
        const char *s;
        int base_in;
        // Number of leading characters taken up by the prefix; 0 when the text has none that suits
        // the base.
        size_t skip;
        int base_out;
    };
    const Case cases[] = {
        {"0x10", 0, 2, 16}, {"0X10", 16, 2, 16}, {"0x10", 10, 0, 10}, {"0o7", 0, 2, 8}, {"0b1", 2, 2, 2},
        {"07", 0, 0, 1},    {"7", 0, 0, 10},     {"0", 0, 0, 10},    {"0b1", 16, 0, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        // The base is passed by pointer and overwritten with the settled one, so each row works on
        // a copy.
        int base = c.base_in;
        EXPECT_EQ(ov_parse_num_base(c.s, strlen(c.s), &base), c.skip);
        // For 07 the base settles at 1, where 0 is the only possible digit; this agrees with
        // IntegerStrings, where 00 reads as 0 and 0123 fails.
        EXPECT_EQ(base, c.base_out);
    }
}

} // namespace
