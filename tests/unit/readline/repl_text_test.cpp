// What the REPL decides from typed text: whether a statement needs another
// line, and how the name at the cursor completes (from __main__, through
// attributes, or among the built-in modules after "import ").
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"
#include "shared/runtime/repl.h"

namespace {

TEST(Continuation, CasesOfBracketsStringsAndBlocks) {
    struct Case {
        const char *input;
        bool more;
    } cases[] = {
        {"", false},
        {"1 + 1", false},
        {"x = (1,", true},
        {"x = [1,\n2", true},
        {"{", true},
        {"f(a)[0]", false},
        {")", false}, // a closing bracket too many is the compiler's to report
        {"'('", false},
        {"\"[\"", false},
        {"'\\''", false},
        {"'\\\\' + (", true},
        {"'it''s'", false},
        {"\"'''\"", false},
        {"x = '''abc", true},
        {"x = '''abc\n(", true},
        {"x = '''a'''", false},
        {"\"\"\"doc\"\"\" + (", true},
        {"s = 'a''''", true}, // 'a', then ''' opens
        {"1 + \\", true},
        {"if x:", true},
        {"if x:\n    pass", true},
        {"if x:\n    pass\n", false},
        {"if(x): y()", true},
        {"ifx = 1", false},
        {"if_ = 1", false},
        {"for i in r:", true},
        {"while 1:", true},
        {"try:", true},
        {"with f:", true},
        {"def f(): return 1", true},
        {"class A: pass", true},
        {"async def f():", true},
        {"@decorator", true},
        {"x = 1 if y else 2", false},
        {"print(1)  # (", true}, // comments are not looked into
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ov_repl_continue_with_input(c.input), c.more) << c.input;
    }
}

struct Completion : Console {
    std::string listed;
    ov_print_t sink = {&listed, append_to_string};

    // The completion of `input` (the cursor at its end): the inserted text,
    // or "<none>", or "<list>" with the list in `listed`.
    std::string complete(const std::string &input) {
        listed.clear();
        const char *compl_str = nullptr;
        int n = ov_repl_autocomplete(input.data(), input.size(), &sink, &compl_str);
        if (n < 0) {
            EXPECT_EQ(n, -1);
            return "<list>";
        }
        EXPECT_TRUE(listed.empty());
        return n == 0 ? "<none>" : std::string(compl_str, (size_t)n);
    }
};

TEST_F(Completion, NamesAttributesAndModules) {
    ASSERT_EQ(run("number = 5\n"
                  "class Boom:\n"
                  "    inner = 7\n"
                  "    @property\n"
                  "    def bomb(self):\n"
                  "        raise ValueError\n"
                  "boom = Boom()\n"),
              0);
    struct Case {
        const char *input;
        const char *result;
    } cases[] = {
        {"numb", "er"},
        {"x = numb", "er"},
        {"number", "<none>"}, // complete already
        {"number.bi", "t_length"},
        {"(Boom.inner.bi", "t_length"},
        {"number.append.x", "<none>"}, // the attribute is missing
        {"qqzzyyxx.a", "<none>"},      // not even an interned name
        {"boom.bo", "<none>"},         // the failing property is no candidate
        {"boom.bomb.x", "<none>"},
        {"imp", "ort "},
        {"i", "mport "},
        {"import ar", "ray"},
        {"import colle", "ctions"},
        {"import numb", "<none>"}, // only modules after "import "
        {"import g", "<list>"},
        {"x = imp", "<none>"}, // "import " only at the start of the line
        {"number.", "<list>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(complete(c.input), c.result) << c.input;
    }
    // Nothing leaked out of the failing lookups.
    EXPECT_FALSE(ov_hal_is_interrupted());
    EXPECT_EQ(screen(), "");
}

TEST_F(Completion, CandidatesAreListedInColumns) {
    EXPECT_EQ(complete("import g"), "<list>");
    EXPECT_EQ(listed, "\ngc" + std::string(14, ' ') + "getpass" + std::string(9, ' ') + "gifio\n");

    // Columns 16 wide; a gap below 2 skips a column; lines up to 64.
    ASSERT_EQ(run("zebra = 1\nzebra_crossing1 = 2\nzeb3 = 3\nzebedee_the_long = 4\nzeb5 = 5\n"), 0);
    EXPECT_EQ(complete("zeb"), "<list>");
    EXPECT_EQ(listed, "\nzebra" + std::string(11, ' ') + "zebra_crossing1" + std::string(17, ' ') + "zeb3" +
                          "\nzebedee_the_long" + std::string(16, ' ') + "zeb5\n");
    // With an empty prefix private names are left out: all the others here
    // start with "zeb", which is what completes.
    ASSERT_EQ(run("_hidden = 1\n"), 0);
    EXPECT_EQ(complete(""), "zeb");
    ASSERT_EQ(run("apple = 1\n"), 0);
    EXPECT_EQ(complete(""), "<list>");
    EXPECT_NE(listed.find("zebra_crossing1"), std::string::npos);
    EXPECT_EQ(listed.find("_hidden"), std::string::npos);
    EXPECT_EQ(listed.find("__name__"), std::string::npos);
    EXPECT_EQ(complete("_hi"), "dden");
}

} // namespace
