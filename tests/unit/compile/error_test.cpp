// Malformed sources: every one ends in SyntaxError or IndentationError with
// its message and line, never a crash or a hang, however deep or long.
#include <string>

#include "compile/compile_support.h"

namespace {

using ErrorTest = CompileTest;

// One row of the table: src is compiled as a whole file, and both the full exception text and the
// reported line have to match.
struct ErrorCase {
    const char *src;
    const char *expected; // "Type: message"
    // Counted from 1. It can lie past the last line of text: "x = 1\ny = (2,\n" expects 3, because
    // the open bracket keeps the parser reading until the input ends there.
    size_t line;
};

// Compiles src as a file; returns the exception text and sets *line from
// its innermost traceback entry.
std::string compile_error(const std::string &src, size_t *line, ov_parse_input_kind_t kind = OV_PARSE_FILE_INPUT) {
    // The dump is written here and dropped; this helper reports only the failure.
    std::string out;
    ov_obj_t exc = compile_and_dump(src, &out, kind);
    if (exc == OV_OBJ_NULL) {
        *line = 0;
        return "no error";
    }
    // Both are filled in by the traceback call. n counts values, not entries: an entry is a triple
    // of source name, line and scope name, so one entry gives n = 3 and its line is values[1].
    // Below 3 the array is not read.
    size_t n;
    size_t *values;
    ov_obj_exception_get_traceback(exc, &n, &values);
    *line = n >= 3 ? values[1] : 0;
    return exception_text(exc);
}

TEST_F(ErrorTest, ErrorTable) {
    const ErrorCase cases[] = {
        // Tokens and indentation.
        {"x = 1\ny = (2,\n", "SyntaxError: invalid syntax", 3},
        {"x = 'abc\n", "SyntaxError: invalid syntax", 1},
        {"x = 1\ns = '''abc\n\n", "SyntaxError: invalid syntax", 2},
        {"if x:\n    a\n  b\n", "IndentationError: unindent doesn't match any outer indent level", 3},
        {"  x = 1\n", "IndentationError: unexpected indent", 1},
        {"x = 1\n    y = 2\n", "IndentationError: unexpected indent", 2},
        {"if x:\ny = 1\n", "SyntaxError: invalid syntax", 2},
        {"x = '\\x4'\n", "SyntaxError: invalid syntax", 1},
        {"x = b'\\777'\n", "SyntaxError: invalid syntax", 1},
        {"x = 1 $ 2\n", "SyntaxError: invalid syntax", 1},
        {"x = f'{a'\n", "SyntaxError: malformed f-string", 1},
        {"x = 'a' b'b'\n", "SyntaxError: invalid syntax", 1},
        {"x = 1\ns = 'bad \xff\xfe utf-8 text'\n", "SyntaxError: invalid syntax", 2},
        {"s = '\xc3'\n", "SyntaxError: invalid syntax", 1},
        {"x = 0x1g\n", "SyntaxError: invalid syntax for integer with base 16", 1},
        {"\n\nx = 1e\n", "SyntaxError: invalid syntax for number", 3},
        {"def f(:\n", "SyntaxError: invalid syntax", 1},
        {"x = const(f())\n", "SyntaxError: not a constant", 1},
        {"x.__debug__ = 1\n", "SyntaxError: invalid syntax", 1},
        // Compile errors.
        {"x = 1\nbreak\n", "SyntaxError: 'break'/'continue' outside loop", 2},
        {"def f():\n    continue\n", "SyntaxError: 'break'/'continue' outside loop", 2},
        {"while x:\n    def f():\n        break\n", "SyntaxError: 'break'/'continue' outside loop", 3},
        {"return 1\n", "SyntaxError: 'return' outside function", 1},
        {"class A:\n    return 1\n", "SyntaxError: 'return' outside function", 2},
        {"yield 1\n", "SyntaxError: 'yield' outside function", 1},
        {"[(yield x) for x in y]\n", "SyntaxError: 'yield' outside function", 1},
        {"async def f():\n    yield from x\n", "SyntaxError: 'yield from' inside async function", 2},
        {"await x\n", "SyntaxError: 'await' outside function", 1},
        {"async for x in y:\n    pass\n", "SyntaxError: async for/with outside async function", 1},
        {"def f():\n    async with x:\n        pass\n", "SyntaxError: async for/with outside async function", 2},
        {"f() = 1\n", "SyntaxError: can't assign to expression", 1},
        {"x + 1 = 2\n", "SyntaxError: can't assign to expression", 1},
        {"(a, b) += 1\n", "SyntaxError: can't assign to expression", 1},
        {"[x for x in y] = 1\n", "SyntaxError: can't assign to expression", 1},
        {"(f() := 1)\n", "SyntaxError: can't assign to expression", 1},
        {"del f()\n", "SyntaxError: can't delete expression", 1},
        {"del 1\n", "SyntaxError: can't delete expression", 1},
        {"x = *a\n", "SyntaxError: *x must be assignment target", 1},
        {"print(*a, [*b])\n", "SyntaxError: *x must be assignment target", 1},
        {"a, *b, *c = d\n", "SyntaxError: multiple *x in assignment", 1},
        {"def f(a, a): pass\n", "SyntaxError: argument name reused", 1},
        {"lambda a, *a: 0\n", "SyntaxError: argument name reused", 1},
        {"def f(a=1, b): pass\n", "SyntaxError: non-default argument follows default argument", 1},
        {"def f(**a, b): pass\n", "SyntaxError: invalid syntax", 1},
        {"def f(*a, *b): pass\n", "SyntaxError: invalid syntax", 1},
        {"def f():\n    x = 1\n    global x\n", "SyntaxError: identifier redefined as global", 3},
        {"def f():\n    x = 1\n    def g():\n        x = 2\n        nonlocal x\n",
         "SyntaxError: identifier redefined as nonlocal", 5},
        {"def f():\n    nonlocal x\n", "SyntaxError: no binding for nonlocal found", 2},
        {"x = 1\nnonlocal x\n", "SyntaxError: can't declare nonlocal in outer code", 2},
        {"def f():\n    from m import *\n", "SyntaxError: import * not at module level", 2},
        {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n", "SyntaxError: default 'except' must be last", 3},
        {"d = {1: 2, 3}\n", "SyntaxError: expecting key:value for dict", 1},
        {"s = {1, 2: 3}\n", "SyntaxError: expecting just a value for set", 1},
        {"f(1=2)\n", "SyntaxError: LHS of keyword arg must be an id", 1},
        {"f(k=1, 2)\n", "SyntaxError: positional arg after keyword arg", 1},
        {"f(**k, 2)\n", "SyntaxError: positional arg after **", 1},
        {"f(**k, *a)\n", "SyntaxError: * arg after **", 1},
        {"f(k=1, *a)\n", "SyntaxError: positional arg after keyword arg", 1},
        {"class A:\n    def f():\n        super()\n", "SyntaxError: super() can't find self", 3},
        {"@orvane.native\ndef f(): pass\n", "SyntaxError: invalid orvane decorator", 1},
        {"x = 1\n{1: 2}[0] = x\nif y\n", "SyntaxError: invalid syntax", 3},
    };
    for (const ErrorCase &c : cases) {
        // The rows share the same two checks, so the trace is what tells which source failed.
        SCOPED_TRACE(c.src);
        size_t line;
        // This call has to come before the check of line, which it sets. EXPECT rather than ASSERT
        // lets the remaining rows run after a mismatch.
        EXPECT_EQ(compile_error(c.src, &line), c.expected);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(ErrorTest, TracebackNamesTheSourceAndTheScope) {
    std::string out;
    ov_obj_t exc = compile_and_dump("def outer():\n    x = 1\n    return\n    del f()\n", &out);
    // Must stop the test here: without an exception there is no traceback to read.
    ASSERT_NE(exc, OV_OBJ_NULL);
    size_t n;
    size_t *values;
    ov_obj_exception_get_traceback(exc, &n, &values);
    // Exactly one entry is expected, and the indexing below relies on its three values.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(values[0], test_source_name());
    EXPECT_EQ(values[1], 4u);
    EXPECT_STREQ(qstr_str(values[2]), "outer");
}

// The operand limits of the format: 255 positional arguments, 255 keyword
// pairs, 255 targets on each side of a star, 255 closed-over cells.
TEST_F(ErrorTest, OperandLimits) {
    // Joins n items with commas. Items starting with k become numbered keyword arguments:
    // list("x", 2) gives "x, x" and list("k", 2) gives "k0=1, k1=1". An item with another first
    // letter is repeated unchanged.
    auto list = [](const char *item, int n) {
        std::string s;
        for (int i = 0; i < n; i++) {
            s += (i ? ", " : "") + std::string(item) + (item[0] == 'k' ? std::to_string(i) + "=1" : "");
        }
        return s;
    };
    // Needed by compile_error, but this test checks only the messages.
    size_t line;
    EXPECT_EQ(compile_error("f(" + list("x", 255) + ")\n", &line), "no error");
    EXPECT_EQ(compile_error("f(" + list("x", 256) + ")\n", &line), "SyntaxError: too many args");
    EXPECT_EQ(compile_error("o.m(" + list("x", 256) + ")\n", &line), "SyntaxError: too many args");
    EXPECT_EQ(compile_error("f(" + list("k", 255) + ")\n", &line), "no error");
    EXPECT_EQ(compile_error("f(" + list("k", 256) + ")\n", &line), "SyntaxError: too many args");
    // Fails at 254 although a plain call takes 255: a Python class statement passes the body
    // function and the class name ahead of the bases, so 254 + 2 = 256 arguments.
    EXPECT_EQ(compile_error("class C(" + list("x", 254) + "): pass\n", &line), "SyntaxError: too many args");
    // The star bitmap is a small integer: a * argument after 30 positions does not fit.
    EXPECT_EQ(compile_error("f(" + list("x", 29) + ", *y)\n", &line), "no error");
    // With 29 names in front the star has index 29, and 1 << 29 fits. At index 30 the bit is 1 <<
    // 30 = 1073741824, one more than 1073741823, which EmitTest still loads as a small integer.
    EXPECT_EQ(compile_error("f(" + list("x", 30) + ", *y)\n", &line), "SyntaxError: too many args");
    EXPECT_EQ(compile_error(list("a", 255) + ", *b = c\n", &line), "no error");
    EXPECT_EQ(compile_error(list("a", 256) + ", *b = c\n", &line),
              "SyntaxError: too many expressions in star-unpacking assignment");
    // The two sides of the star are counted separately, so the limit is tried again with the names
    // behind it.
    EXPECT_EQ(compile_error("*b, " + list("a", 256) + " = c\n", &line),
              "SyntaxError: too many expressions in star-unpacking assignment");
    EXPECT_EQ(compile_error(list("a", 300) + " = c\n", &line), "no error"); // no star: no limit

    // Closures over 255 and 256 cells (the cells themselves take slots 0-255).
    for (int n : {255, 256}) {
        // With 256 cells the last one, v255, still has slot 255, so the failure comes from the
        // number of cells captured and not from the slot limit tested further down.
        std::string src = "def f():\n";
        for (int i = 0; i < n; i++) {
            src += "    v" + std::to_string(i) + " = 0\n";
        }
        // The lambda has to read every variable to capture it; for n = 2 the line would be "return
        // lambda: v0 + v1".
        src += "    return lambda: ";
        for (int i = 0; i < n; i++) {
            src += (i ? " + v" : "v") + std::to_string(i);
        }
        src += "\n";
        EXPECT_EQ(compile_error(src, &line), n == 255 ? "no error" : "SyntaxError: too many closed-over variables");
    }

    // A cell needs a slot below 256.
    std::string src = "def f():\n";
    // Locals get slots in the order they are assigned, so v299 lands in slot 299. Capturing that
    // single variable is enough to fail, with the closure itself far below its own limit.
    for (int i = 0; i < 300; i++) {
        src += "    v" + std::to_string(i) + " = 0\n";
    }
    src += "    return lambda: v299\n";
    EXPECT_EQ(compile_error(src, &line), "SyntaxError: too many local variables");
}

TEST_F(ErrorTest, OverlongNames) {
    size_t line;
    std::string name255(255, 'n');
    EXPECT_EQ(compile_error(name255 + " = 1\n", &line), "no error");
    EXPECT_EQ(compile_error("x = 1\n" + std::string(256, 'n') + " = 1\n", &line), "SyntaxError: name too long");
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(compile_error("o." + std::string(300, 'a') + "\n", &line), "SyntaxError: name too long");
    // A dotted import name is interned whole.
    std::string dotted = "a";
    // Gives 1 + 130 * 2 = 261 characters, over the limit of 255 although each part is a single
    // letter.
    for (int i = 0; i < 130; i++) {
        dotted += ".b";
    }
    EXPECT_EQ(compile_error("import " + dotted + "\n", &line), "SyntaxError: name too long");
    EXPECT_EQ(line, 1u);
}

// Nesting of every kind ends in a syntax error when it is too deep for the
// parser's bounded stack or the compiler's share of the machine stack.
TEST_F(ErrorTest, DeepNesting) {
    // make builds the source for nesting depth n. It is a plain function pointer, so the lambdas
    // in the table must not capture anything.
    struct Pattern {
        const char *what;
        std::string (*make)(int n);
    };
    const Pattern patterns[] = {
        {"parentheses", [](int n) { return std::string(n, '(') + "1" + std::string(n, ')') + "\n"; }},
        {"lists", [](int n) { return "x = " + std::string(n, '[') + std::string(n, ']') + "\n"; }},
        {"unary minus", [](int n) { return "x = " + std::string(n, '-') + "y\n"; }},
        {"not", [](int n) {
             std::string s = "x = ";
             for (int i = 0; i < n; i++) {
                 s += "not ";
             }
             return s + "y\n";
         }},
        {"calls", [](int n) {
             // For n = 2 this gives "x = f(f())"; the innermost call has no arguments.
             std::string s = "x = ";
             for (int i = 0; i < n; i++) {
                 s += "f(";
             }
             return s + std::string(n, ')') + "\n";
         }},
        {"lambdas", [](int n) {
             std::string s = "x = ";
             for (int i = 0; i < n; i++) {
                 s += "lambda: ";
             }
             return s + "0\n";
         }},
        {"conditional expressions", [](int n) {
             // Each further conditional sits in the else branch of the one before, so the chain
             // nests to the right without brackets.
             std::string s = "x = ";
             for (int i = 0; i < n; i++) {
                 s += "a if b else ";
             }
             return s + "c\n";
         }},
        {"blocks", [](int n) {
             // Each level is indented one space more than the last, so the source grows with the
             // square of n: at 3000 levels the indentation alone is about 4.5 million characters.
             std::string s;
             for (int i = 0; i < n; i++) {
                 s += std::string(i, ' ') + "if x:\n";
             }
             return s + std::string(n, ' ') + "pass\n";
         }},
        {"functions", [](int n) {
             // The final return needs at least one def around it; n = 0 would fail for another
             // reason than depth.
             std::string s;
             for (int i = 0; i < n; i++) {
                 s += std::string(i, ' ') + "def f():\n";
             }
             return s + std::string(n, ' ') + "return x\n";
         }},
        {"tuple targets", [](int n) { return std::string(n, '(') + "a," + std::string(n, ')') + " = x\n"; }},
        {"power", [](int n) {
             // ** groups to the right, so y ** y ** y is y ** (y ** y) and a longer chain is
             // deeper. The + chain in LongFlatInputIsFine stays flat.
             std::string s = "x = y";
             for (int i = 0; i < n; i++) {
                 s += " ** y";
             }
             return s + "\n";
         }},
    };
    for (const Pattern &p : patterns) {
        // Depth 20 has to compile and 3000 has to be refused. At 200 the outcome may differ
        // between patterns, so either is accepted, but a different exception still fails.
        for (int n : {20, 200, 3000}) {
            SCOPED_TRACE(std::string(p.what) + " " + std::to_string(n));
            size_t line;
            std::string result = compile_error(p.make(n), &line);
            if (n == 20) {
                EXPECT_EQ(result, "no error");
            } else if (n == 3000) {
                EXPECT_EQ(result, "SyntaxError: too deeply nested");
            } else {
                EXPECT_TRUE(result == "no error" || result == "SyntaxError: too deeply nested") << result;
            }
        }
    }
}

TEST_F(ErrorTest, LongFlatInputIsFine) {
    // Breadth is not depth: long expressions and many statements compile.
    std::string sum = "x = y";
    // 2000 operators, far more than the depth of 20 that is sure to compile in DeepNesting.
    for (int i = 0; i < 2000; i++) {
        sum += " + y";
    }
    size_t line;
    EXPECT_EQ(compile_error(sum + "\n", &line), "no error");
    std::string chain = "x = o";
    for (int i = 0; i < 2000; i++) {
        chain += ".a";
    }
    EXPECT_EQ(compile_error(chain + "\n", &line), "no error");
}

TEST_F(ErrorTest, JumpsBeyondTheTwoByteRangeOverflow) {
    // About 33 KB of code inside one if: its jump cannot reach the end.
    std::string src = "if c:\n";
    // One call statement takes 2 bytes for f, 100 * 2 for the arguments, 2 for the call and 1 to
    // drop the result: 205 bytes, and 165 of them make 33825. Staying at 100 arguments keeps clear
    // of the 255 limit, which would raise a different error.
    std::string call = "    f(";
    for (int i = 0; i < 100; i++) {
        call += i ? ", x" : "x";
    }
    call += ")\n";
    for (int i = 0; i < 165; i++) {
        src += call;
    }
    size_t line;
    // A two-byte jump gives up one bit to mark the long form, leaving at most 15 bits or 32768
    // distances, fewer than the 33825 needed. The source itself is valid, so the error is not a
    // SyntaxError.
    EXPECT_EQ(compile_error(src, &line), "RuntimeError: bytecode overflow");
}

} // namespace
