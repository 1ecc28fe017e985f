// The compiled-module loader: headers that are accepted or refused, string
// and object entries, code-unit trees, the checks of the code against the
// tables and of how it uses its stacks, and the reader closed on every path.
#include <string>
#include <vector>

#include <cstdio>

#include "py/bc.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/persistentcode.h"
#include "support/interp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void add_uint(Bytes &b, size_t v) {
    uint8_t tmp[5];
    size_t n = ov_encode_uint(tmp, v);
    b.insert(b.end(), tmp, tmp + n);
}

// The length counts the text alone, not the zero byte that follows str and bytes entries: "ab"
// with zero set gives 2, 'a', 'b', 0. The text of a number is written without that byte.
void add_text(Bytes &b, const std::string &s, bool zero) {
    add_uint(b, s.size());
    b.insert(b.end(), s.begin(), s.end());
    if (zero) {
        b.push_back(0);
    }
}

// A module that returns object 0: prelude (one state slot, scope name from
// string 1, no line table, no cells), LOAD_CONST_OBJ 0, RETURN_VALUE.
Bytes module_code() {
    Bytes code = {0x00};
    uint8_t size[4];
    // One byte of info, the scope name pushed next, and no cells. The two counts must match what
    // follows, since they tell where the bytecode starts.
    size_t n = ov_bc_encode_size(size, 1, 0);
    code.insert(code.end(), size, size + n);
    code.push_back(1);
    // The bytecode has to stay the last three bytes: one test below patches opcode and operand by
    // their distance from the end, another cuts the three off to put its own code in.
    code.push_back(OV_BC_LOAD_CONST_OBJ);
    code.push_back(0);
    code.push_back(OV_BC_RETURN_VALUE);
    return code;
}

// A whole file: header, strings "t.py" (inline) and <module> (static 7),
// one object entry, and the module code unit with the given children.
Bytes file_with(const Bytes &header, const Bytes &obj_entry, size_t n_children = 0) {
    Bytes b = header;
    // Two strings, then one object. An inline string starts with its length shifted left by one,
    // so "t.py" gives 4 << 1 = 8, followed by the text and a zero byte. A low bit of 1 marks the
    // number of a static string instead, and no text follows.
    add_uint(b, 2);
    add_uint(b, 1);
    add_uint(b, 4 << 1);
    b.insert(b.end(), {'t', '.', 'p', 'y', 0});
    add_uint(b, (OV_QSTR__lt_module_gt_ << 1) | 1);
    b.insert(b.end(), obj_entry.begin(), obj_entry.end());
    Bytes code = module_code();
    // The head of a unit holds the code length above three low bits. The bit of value 4 announces
    // a child count and child units after the code; the two bits below it are the kind, 0 for
    // bytecode.
    add_uint(b, (code.size() << 3) | (n_children ? 4 : 0));
    b.insert(b.end(), code.begin(), code.end());
    if (n_children) {
        add_uint(b, n_children);
        // The children are the same code without children of their own. The parent's bytecode does
        // not refer to them, so they are loaded and counted but not run.
        for (size_t i = 0; i < n_children; i++) {
            add_uint(b, code.size() << 3);
            b.insert(b.end(), code.begin(), code.end());
        }
    }
    return b;
}

const Bytes good_header = {'T', 6, 0, 31};

// Fixture that runs a file through a reader whose close is counted. inner keeps the original
// reader and the loader gets a copy with close replaced, so reading is unchanged and
// counting_close can still pass on to the real close. The callback receives just the reader's
// data, hence the static pointer to the running fixture.
struct Loader : Interp {
    int closes = 0;
    ov_reader_t inner;
    static Loader *current;

    static void counting_close(void *data) {
        current->closes++;
        current->inner.close(data);
    }

    // Loads the file; returns what the module function returns, or "!" and
    // the exception's text.
    std::string load_and_run(const Bytes &file) {
        // Set anew on each call, because one test loads many files with the same fixture and the
        // count must start at 0 for each.
        current = this;
        closes = 0;
        std::string out;
        nlr_buf_t nlr;
        // nlr_push gives 0 on the first pass; a raise further down comes back here with another
        // value and takes the else branch. nlr_pop therefore belongs to the path without a raise.
        if (nlr_push(&nlr) == 0) {
            ov_reader_new_mem(&inner, file.data(), file.size(), 0);
            ov_reader_t reader = inner;
            reader.close = counting_close;
            ov_module_context_t *context = m_new0(ov_module_context_t, 1);
            context->module.base.type = &ov_type_module;
            context->module.globals = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(1));
            ov_compiled_module_t cm = {context, nullptr};
            ov_raw_code_load(&reader, &cm);
            // Checked for each file that loads, so a test file that is meant to run must have
            // "t.py" as its string 0.
            EXPECT_EQ(qstr_str(context->constants.qstr_table[0]), std::string("t.py"));
            ov_obj_t fun = ov_make_function_from_proto_fun(cm.rc, context, nullptr);
            out = print_to_string(ov_call_function_0(fun));
            // Updated when the file loads and runs; after a refused file it still has the value of
            // an earlier load.
            n_children = cm.rc->n_children;
            nlr_pop();
        } else {
            out = "!" + print_to_string(OV_OBJ_FROM_PTR(nlr.ret_val), PRINT_EXC);
        }
        EXPECT_EQ(closes, 1) << "the reader is closed exactly once";
        return out;
    }
    size_t n_children = 0;
};
Loader *Loader::current;

// Kinds up to 4 are complete with their kind byte, higher ones get a length and text. A tuple,
// kind 10, holds a count and whole entries instead of text, so ObjectEntries builds it by hand.
Bytes obj(uint8_t kind, const std::string &text = "", bool zero = false) {
    Bytes b = {kind};
    if (kind > 4) {
        add_text(b, text, zero);
    }
    return b;
}

TEST_F(Loader, HeadersAreCheckedInTheirOrder) {
    const Bytes none = obj(1);
    // The rows also show precedence: {'O', 99, 0xff, 99} is off in all four bytes and still gets
    // the message for its letter. In the third byte 0x03 is accepted and 0x0b is answered as
    // native code, yet 0x08 alone gets the general message. The fourth byte has an upper limit: 30
    // and 31 load, 32 does not.
    struct Case {
        Bytes header;
        const char *result;
    } cases[] = {
        {{'T', 6, 0, 31}, "None"},
        {{'T', 6, 0, 30}, "None"},
        {{'T', 6, 0x03, 31}, "None"},
        {{'O', 6, 0, 31}, "!ValueError: Orvane .ovc file; use Tazmel ovc-cross"},
        {{'O', 99, 0xff, 99}, "!ValueError: Orvane .ovc file; use Tazmel ovc-cross"},
        {{'X', 6, 0, 31}, "!ValueError: incompatible .ovc file"},
        {{'T', 5, 0, 31}, "!ValueError: incompatible .ovc file"},
        {{'T', 7, 0, 31}, "!ValueError: incompatible .ovc file"},
        {{'T', 6, 0, 32}, "!ValueError: incompatible .ovc file"},
        {{'T', 6, 0x0b, 31}, "!ValueError: native code in .ovc unsupported"},
        {{'T', 6, 0x08, 31}, "!ValueError: incompatible .ovc file"},
        {{'T', 6, 0x40, 31}, "!ValueError: incompatible .ovc file"},
    };
    for (const Case &c : cases) {
        // The casts make the bytes print as numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(load_and_run(file_with(c.header, none)), c.result) << (int)c.header[0] << " " << (int)c.header[2];
    }
}

TEST_F(Loader, ObjectEntries) {
    // Builds ((), 1, True): 10, 3 opens a tuple of three, 10, 0 is the empty tuple, 7, 1, '1' the
    // int made from text, and 3 is True. Elements are full entries with their own kind bytes,
    // which is what lets tuples nest.
    Bytes nested = {10};
    add_uint(nested, 3);
    Bytes inner = {10};
    add_uint(inner, 0);
    nested.insert(nested.end(), inner.begin(), inner.end());
    Bytes one = obj(7, "1");
    nested.insert(nested.end(), one.begin(), one.end());
    Bytes t = obj(3);
    nested.insert(nested.end(), t.begin(), t.end());
    // The module returns object 0, so each result is the printed form of the entry.
    // 12345678901234567890 is above the largest signed 64-bit number and needs a big int. Kinds 0
    // and 11 lie just outside the accepted range of 1 to 10.
    struct Case {
        Bytes entry;
        const char *result;
    } cases[] = {
        {obj(1), "None"},
        {obj(2), "False"},
        {obj(3), "True"},
        {obj(4), "Ellipsis"},
        {obj(5, "", true), "''"},
        {obj(5, "h\xc3\xa9", true), "'h\xc3\xa9'"},
        {obj(6, "", true), "b''"},
        {obj(6, "ab", true), "b'ab'"},
        {obj(7, "12345678901234567890"), "12345678901234567890"},
        {obj(7, "-5"), "-5"},
        {obj(8, "2.5"), "2.5"},
        {obj(9, "3j"), "3j"},
        {nested, "((), 1, True)"},
        {obj(0), "!ValueError: incompatible .ovc file"},
        {obj(11), "!ValueError: incompatible .ovc file"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(load_and_run(file_with(good_header, c.entry)), c.result) << c.result;
    }
}

TEST_F(Loader, StringEntriesAndCodeUnitTrees) {
    // String entry 3 is static string 1, the empty string.
    Bytes b = good_header;
    // Two strings and no objects. The second string is needed although the bytecode names none,
    // because the prelude takes the scope name from string 1.
    add_uint(b, 2);
    add_uint(b, 0);
    add_uint(b, 4 << 1);
    b.insert(b.end(), {'t', '.', 'p', 'y', 0});
    add_uint(b, 3);
    Bytes code = module_code();
    // Without an object table, LOAD_CONST_OBJ 0 would be out of range. The opcode three bytes from
    // the end becomes LOAD_CONST_NONE, then the byte before RETURN_VALUE is erased. The length is
    // written after this, so it counts the shortened code.
    code[code.size() - 3] = OV_BC_LOAD_CONST_NONE;
    code.erase(code.end() - 2); // no operand
    add_uint(b, code.size() << 3);
    b.insert(b.end(), code.begin(), code.end());
    EXPECT_EQ(load_and_run(b), "None");

    EXPECT_EQ(load_and_run(file_with(good_header, obj(1), 2)), "None");
    EXPECT_EQ(n_children, 2u);
}

TEST_F(Loader, FilesThatEndEarlyOrHoldOtherCodeAreRefused) {
    Bytes full = file_with(good_header, obj(5, "text", true));
    // The cuts fall at different stages: 2 is inside the header, 5 just after the string count, 9
    // inside the text "t.py", which starts at byte 7, and the last takes away just the final
    // RETURN_VALUE.
    for (size_t cut : {size_t(2), size_t(5), size_t(9), full.size() - 1}) {
        Bytes part(full.begin(), full.begin() + (ptrdiff_t)cut);
        EXPECT_EQ(load_and_run(part), "!ValueError: incompatible .ovc file") << cut;
    }
    // A string number beyond the static pool.
    Bytes b = good_header;
    add_uint(b, 1);
    add_uint(b, 0);
    add_uint(b, (size_t)(OV_QSTRnumber_of_static << 1) | 1);
    EXPECT_EQ(load_and_run(b), "!ValueError: incompatible .ovc file");
    // A code unit of another kind.
    Bytes c = good_header;
    add_uint(c, 0);
    add_uint(c, 0);
    // (4 << 3) | 1 = 33 announces four bytes of kind 1. All four are present, so the file is not
    // refused for being cut short.
    add_uint(c, (4 << 3) | 1);
    c.insert(c.end(), {0, 0, 0, 0});
    EXPECT_EQ(load_and_run(c), "!ValueError: incompatible .ovc file");
}

} // namespace

namespace {

// Code that fails the loader's checks: each case changes one thing of the
// module above.
TEST_F(Loader, CodeIsCheckedAgainstTheTables) {
    // The file has strings 0 and 1, object 0, one local slot and no children. Jumps count from the
    // byte after their operand, with 0x40 standing for 0: {JUMP, 0x40 - 1, RETURN_VALUE} goes from
    // 2 to 1, the operand, and {LOAD_CONST_NONE, JUMP, 0x40 + 1} from 3 to 4, past the end. In the
    // last row 2 + 1 = 3 is LOAD_CONST_NONE, beyond a RETURN_VALUE that would find the stack
    // empty.
    struct Case {
        const char *what;
        std::vector<uint8_t> code;
        const char *result;
    } cases[] = {
        {"the module as it is", {}, "'text'"},
        {"object beyond the table", {OV_BC_LOAD_CONST_OBJ, 1, OV_BC_RETURN_VALUE}, "!ValueError: incompatible .ovc file"},
        {"string beyond the table",
         {OV_BC_LOAD_CONST_STRING, 2, OV_BC_RETURN_VALUE},
         "!ValueError: incompatible .ovc file"},
        {"string in the table", {OV_BC_LOAD_CONST_STRING, 0, OV_BC_RETURN_VALUE}, "'t.py'"},
        {"local beyond the state", {OV_BC_LOAD_FAST_N, 1, OV_BC_RETURN_VALUE}, "!ValueError: incompatible .ovc file"},
        {"local in the one-byte form", {OV_BC_LOAD_FAST_MULTI + 3, OV_BC_RETURN_VALUE},
         "!ValueError: incompatible .ovc file"},
        {"child that is not there", {OV_BC_MAKE_FUNCTION, 0, OV_BC_RETURN_VALUE}, "!ValueError: incompatible .ovc file"},
        {"byte that is no opcode", {0x00, OV_BC_RETURN_VALUE}, "!ValueError: incompatible .ovc file"},
        {"operand cut off", {OV_BC_LOAD_CONST_OBJ}, "!ValueError: incompatible .ovc file"},
        {"falls off the end", {OV_BC_LOAD_CONST_NONE}, "!ValueError: incompatible .ovc file"},
        {"jump into an operand", {OV_BC_JUMP, 0x40 - 1, OV_BC_RETURN_VALUE}, "!ValueError: incompatible .ovc file"},
        {"jump past the end", {OV_BC_LOAD_CONST_NONE, OV_BC_JUMP, 0x40 + 1}, "!ValueError: incompatible .ovc file"},
        {"jump onto an instruction",
         {OV_BC_JUMP, 0x40 + 1, OV_BC_RETURN_VALUE, OV_BC_LOAD_CONST_NONE, OV_BC_RETURN_VALUE},
         "None"},
    };
    for (const Case &c : cases) {
        Bytes file = file_with(good_header, obj(5, "text", true));
        // Empty code leaves the file as built, which shows that the other rows are refused for the
        // bytes put in.
        if (!c.code.empty()) {
            // Replace the bytecode after the prelude (all but the module's
            // three bytes of code), and its length.
            Bytes code = module_code();
            code.resize(code.size() - 3);
            code.insert(code.end(), c.code.begin(), c.code.end());
            // The unit is last in the file and has no children, so it can be cut from the end. The
            // extra 1 is its head, a single byte because the shifted length is small.
            Bytes b(file.begin(), file.end() - (ptrdiff_t)module_code().size() - 1);
            add_uint(b, code.size() << 3);
            b.insert(b.end(), code.begin(), code.end());
            file = b;
        }
        EXPECT_EQ(load_and_run(file), c.result) << c.what;
    }
}

TEST_F(Loader, TextThatIsNotUtf8IsRefused) {
    // 0xc3 opens a two-byte UTF-8 sequence and nothing follows it. The same byte in a bytes entry
    // loads, since bytes need not be text.
    EXPECT_EQ(load_and_run(file_with(good_header, obj(5, "\xc3", true))), "!ValueError: incompatible .ovc file");
    EXPECT_EQ(load_and_run(file_with(good_header, obj(6, "\xc3", true))), "b'\\xc3'");
    Bytes b = good_header;
    add_uint(b, 1);
    add_uint(b, 0);
    add_uint(b, 2 << 1);
    b.insert(b.end(), {0xff, 0xfe, 0});
    EXPECT_EQ(load_and_run(b), "!ValueError: incompatible .ovc file");
    // An inline string longer than any interned string can be.
    Bytes c = good_header;
    add_uint(c, 1);
    add_uint(c, 0);
    add_uint(c, 256 << 1);
    c.insert(c.end(), 256, 'a');
    c.push_back(0);
    EXPECT_EQ(load_and_run(c), "!ValueError: incompatible .ovc file");
}

// Compiles source and puts it through the loader's checks: null, or what they raised.
ov_obj_t compile_and_check(const std::string &src) {
    return catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("t.py"), src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        // The context gets no type or globals, as the code is compiled and checked here but not
        // called.
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, qstr_from_str("t.py"), false, &cm);
        ov_raw_code_check(cm.rc, SIZE_MAX, SIZE_MAX);
    });
}

// One function whose loops each leave a finally handler and a with block by
// break and by continue: every such way out is followed on its own.
TEST_F(Loader, ManyJumpsThroughFinallyHandlersPassTheChecks) {
    std::string src = "def f(cm, items):\n    n = 0\n";
    // Each loop has two ways out of the with block through the finally handler, so the check meets
    // 48 of them in a single code unit.
    for (int i = 0; i < 24; i++) {
        src += "    for x in items:\n"
               "        try:\n"
               "            with cm:\n"
               "                if x:\n"
               "                    continue\n"
               "                break\n"
               "        finally:\n"
               "            n += 1\n";
    }
    src += "    return n\n";
    ov_obj_t exc = compile_and_check(src);
    EXPECT_EQ(exc, OV_OBJ_NULL) << (exc ? exception_text(exc) : "");
}

// Whatever the compiler makes passes the loader's checks: every Python test
// program compiled and checked.
TEST_F(Loader, TheCompilersCodePassesTheChecks) {
    std::vector<std::string> files;
    std::string listing = std::string("find ") + TAZMEL_SOURCE_DIR + "/tests/py -name '*.py' | sort";
    FILE *p = popen(listing.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[1024];
    while (fgets(line, sizeof(line), p)) {
        std::string name(line);
        // fgets keeps the newline. The position of the last other character plus 1 is the length
        // without it; for a bare newline, npos + 1 wraps to 0 and the whole line goes.
        name.erase(name.find_last_not_of('\n') + 1);
        files.push_back(name);
    }
    pclose(p);
    // popen succeeds even when find lists nothing, and the loop below would then pass without
    // checking a program.
    ASSERT_GT(files.size(), 10u);
    for (const std::string &name : files) {
        FILE *f = fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr) << name;
        std::string src;
        size_t n;
        while ((n = fread(line, 1, sizeof(line), f)) > 0) {
            src.append(line, n);
        }
        fclose(f);
        // A fresh interpreter for each program keeps the allocations of earlier ones from filling
        // the heap. exc lives on that heap, so it is reported before the next round stops it.
        stop();
        start(160 * 1024); // room for the compiler
        ov_obj_t exc = compile_and_check(src);
        EXPECT_EQ(exc, OV_OBJ_NULL) << name << ": " << (exc ? exception_text(exc) : "");
    }
}

} // namespace

namespace {

// A code unit made by hand: prelude fields, cell slots, bytecode, children.
struct Unit {
    // Locals and the value stack share these slots, so the number must cover both at their deepest
    // point.
    size_t n_state = 4;
    size_t n_exc = 0;
    size_t flags = 0;
    size_t n_pos = 0;
    size_t n_def = 0;
    // Numbers of the locals that are cells: {0} makes local 0 a cell.
    Bytes cells;
    Bytes code;
    std::vector<Unit> children;
};

// The parts are gathered in fun first, because the head in front of them carries their total
// length. Children follow the code, each encoded by the same function, so units may nest to any
// depth.
Bytes encode_unit(const Unit &u) {
    Bytes fun;
    uint8_t buf[16];
    ov_bc_signature_t sig = {u.n_state, u.n_exc, u.flags, u.n_pos, 0, u.n_def};
    // The encoder runs while the arguments are evaluated, so buf is filled before insert copies
    // from it. The bytes are then in fun, and buf can serve again for the sizes.
    fun.insert(fun.end(), buf, buf + ov_bc_encode_signature(buf, &sig));
    Bytes info;
    // One name more than there are parameters, hence <=: with n_pos = 1 two entries are written,
    // the scope's and the parameter's.
    for (size_t i = 0; i <= u.n_pos; i++) {
        add_uint(info, 1); // the scope's and the parameters' names: string 1
    }
    fun.insert(fun.end(), buf, buf + ov_bc_encode_size(buf, info.size(), u.cells.size()));
    fun.insert(fun.end(), info.begin(), info.end());
    fun.insert(fun.end(), u.cells.begin(), u.cells.end());
    fun.insert(fun.end(), u.code.begin(), u.code.end());
    Bytes out;
    add_uint(out, (fun.size() << 3) | (u.children.empty() ? 0 : 4));
    out.insert(out.end(), fun.begin(), fun.end());
    if (!u.children.empty()) {
        add_uint(out, u.children.size());
        for (const Unit &c : u.children) {
            Bytes cb = encode_unit(c);
            out.insert(out.end(), cb.begin(), cb.end());
        }
    }
    return out;
}

// Strings "t.py" and <module>, the one object 'text', then the unit.
Bytes file_of(const Unit &u) {
    Bytes b = good_header;
    add_uint(b, 2);
    add_uint(b, 1);
    add_uint(b, 4 << 1);
    b.insert(b.end(), {'t', '.', 'p', 'y', 0});
    add_uint(b, (OV_QSTR__lt_module_gt_ << 1) | 1);
    // The object is fixed as 'text' so that the loop cases have something to iterate over; their
    // first item is 't'.
    Bytes text = obj(5, "text", true);
    b.insert(b.end(), text.begin(), text.end());
    Bytes unit = encode_unit(u);
    b.insert(b.end(), unit.begin(), unit.end());
    return b;
}

// js(1) is 0x41 and js(-3) is 0x3d. Deltas from -64 to 63 keep the result within 0 to 0x7f, with
// the high bit clear.
constexpr uint8_t js(int delta) { return (uint8_t)(0x40 + delta); } // one-byte signed jump
// The opcode that pushes the small int 0: the one-byte forms start at a negative value, and the
// excess is the distance from there to 0.
constexpr uint8_t zero = OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS;
const char *const refused = "!ValueError: incompatible .ovc file";

// How code uses its stacks: each case that the machine would not survive
// (a crash, an abort, a raw word taken for an object) is refused, and a
// close neighbour that is sound runs.
TEST_F(Loader, CodeThatMisusesItsStacksIsRefused) {
    const uint8_t NONE = OV_BC_LOAD_CONST_NONE, RET = OV_BC_RETURN_VALUE;
    Unit callee; // returns its one parameter, which has a default
    callee.n_pos = 1;
    callee.n_def = 1;
    callee.code = {OV_BC_LOAD_FAST_MULTI, RET};
    // A closure passes its cells as leading arguments, so the cell arrives as parameter 0 and the
    // closure is called with no arguments.
    Unit by_cell; // returns the content of the cell it is given
    by_cell.n_pos = 1;
    by_cell.code = {OV_BC_LOAD_DEREF, 0, RET};
    struct Case {
        const char *what;
        // With two slots, storing to local 1 leaves locals 0 and 1 filling the frame, so the next
        // push has no room.
        size_t n_state;
        // How many blocks may be open at once. The except block appears twice with the same code:
        // with 1 it runs, with 0 it is refused.
        size_t n_exc;
        Bytes cells;
        // Depths must agree wherever paths join. In {LOAD_CONST_TRUE, POP_JUMP_IF_FALSE, js(1),
        // NONE, NONE, RET} the jump goes from 3 to 4 with an empty stack, while falling through
        // arrives there with one value. UNWIND_JUMP counts its distance from its last byte, the
        // number of blocks to leave: in the finally case js(2) goes from 4 to 6, the NONE after
        // END_FINALLY.
        Bytes code;
        const char *result;
        // Numbered by position, so MAKE_FUNCTION 0 takes the first. The default is empty, so rows
        // that make no function leave it out.
        std::vector<Unit> children = {};
    } cases[] = {
        {"balanced", 1, 0, {}, {NONE, RET}, "None"},
        {"the stack fills the frame", 3, 0, {}, {NONE, NONE, NONE, RET}, "None"},
        {"the stack overruns the frame", 2, 0, {}, {NONE, NONE, NONE, RET}, refused},
        {"the stack grows into a local", 2, 0, {}, {NONE, OV_BC_STORE_FAST_MULTI + 1, NONE, RET}, refused},
        {"a pop from the empty stack", 4, 0, {}, {OV_BC_POP_TOP, NONE, RET}, refused},
        {"two depths meet", 4, 0, {}, {OV_BC_LOAD_CONST_TRUE, OV_BC_POP_JUMP_IF_FALSE, js(1), NONE, NONE, RET}, refused},
        {"a loop that grows the stack", 4, 0, {}, {NONE, OV_BC_JUMP, js(-3)}, refused},
        {"a finally handler entered with None", 4, 1, {},
         {OV_BC_SETUP_FINALLY, 1, NONE, OV_BC_END_FINALLY, NONE, RET}, "None"},
        {"a small int where a finally state belongs", 4, 1, {},
         {OV_BC_SETUP_FINALLY, 1, zero, OV_BC_END_FINALLY, NONE, RET}, refused},
        {"END_FINALLY without a block", 4, 0, {}, {NONE, OV_BC_END_FINALLY, NONE, RET}, refused},
        {"POP_EXCEPT_JUMP without a block", 4, 0, {}, {OV_BC_POP_EXCEPT_JUMP, 0, NONE, RET}, refused},
        {"a jump that leaves no block", 4, 0, {}, {OV_BC_UNWIND_JUMP, js(1), 0, NONE, RET}, "None"},
        {"a jump that leaves a block never set up", 4, 0, {}, {OV_BC_UNWIND_JUMP, js(1), 1, NONE, RET}, refused},
        {"a jump through a finally handler", 4, 1, {},
         {OV_BC_SETUP_FINALLY, 3, OV_BC_UNWIND_JUMP, js(2), 1, OV_BC_END_FINALLY, NONE, RET}, "None"},
        {"half of a jump's state dropped, the other returned", 4, 1, {},
         {OV_BC_SETUP_FINALLY, 3, OV_BC_UNWIND_JUMP, js(1), 1, OV_BC_POP_TOP, RET}, refused},
        {"an except block as declared", 4, 1, {},
         {OV_BC_SETUP_EXCEPT, 2, OV_BC_POP_EXCEPT_JUMP, 3, OV_BC_POP_TOP, OV_BC_POP_EXCEPT_JUMP, 0, NONE, RET}, "None"},
        {"more blocks than declared", 4, 0, {},
         {OV_BC_SETUP_EXCEPT, 2, OV_BC_POP_EXCEPT_JUMP, 3, OV_BC_POP_TOP, OV_BC_POP_EXCEPT_JUMP, 0, NONE, RET}, refused},
        {"a pop below a handler's stack", 4, 1, {}, {NONE, OV_BC_SETUP_EXCEPT, 2, OV_BC_POP_TOP, NONE, RET, RET}, refused},
        {"a for loop", 6, 0, {}, {OV_BC_LOAD_CONST_OBJ, 0, OV_BC_GET_ITER_STACK, OV_BC_FOR_ITER, 1, RET, NONE, RET}, "'t'"},
        {"an iterator area with a word replaced", 6, 0, {},
         {OV_BC_LOAD_CONST_OBJ, 0, OV_BC_GET_ITER_STACK, OV_BC_POP_TOP, NONE, OV_BC_FOR_ITER, 1, RET, NONE, RET}, refused},
        {"objects taken for an iterator area", 6, 0, {}, {NONE, NONE, NONE, NONE, OV_BC_FOR_ITER, 1, RET, NONE, RET}, refused},
        {"an iterator area returned", 6, 0, {}, {OV_BC_LOAD_CONST_OBJ, 0, OV_BC_GET_ITER_STACK, RET}, refused},
        {"a yield in a plain function", 4, 0, {}, {NONE, OV_BC_YIELD_VALUE, RET}, refused},
        {"a cell of the frame", 4, 0, {0}, {NONE, OV_BC_STORE_DEREF, 0, OV_BC_LOAD_DEREF, 0, RET}, "None"},
        {"a plain local reached as a cell", 4, 0, {}, {NONE, OV_BC_STORE_DEREF, 0, OV_BC_LOAD_DEREF, 0, RET}, refused},
        {"a cell overwritten as a plain local", 4, 0, {0},
         {NONE, OV_BC_STORE_FAST_MULTI, OV_BC_LOAD_DEREF, 0, RET}, refused},
        {"a closure given its cell", 4, 0, {0},
         {NONE, OV_BC_STORE_DEREF, 0, OV_BC_LOAD_FAST_N, 0, OV_BC_MAKE_CLOSURE, 0, 1, OV_BC_CALL_FUNCTION, 0, RET},
         "None", {by_cell}},
        {"a closure given a plain object", 4, 0, {}, {NONE, OV_BC_MAKE_CLOSURE, 0, 1, OV_BC_CALL_FUNCTION, 0, RET},
         refused, {by_cell}},
        {"a function without the cells it reaches", 4, 0, {}, {OV_BC_MAKE_FUNCTION, 0, RET}, refused, {by_cell}},
        {"defaults as the signature names them", 4, 0, {},
         {NONE, OV_BC_BUILD_TUPLE, 1, OV_BC_LOAD_NULL, OV_BC_MAKE_FUNCTION_DEFARGS, 0, OV_BC_CALL_FUNCTION, 0, RET},
         "None", {callee}},
        {"fewer defaults than the signature names", 4, 0, {},
         {OV_BC_LOAD_NULL, OV_BC_LOAD_NULL, OV_BC_MAKE_FUNCTION_DEFARGS, 0, OV_BC_CALL_FUNCTION, 0, RET}, refused,
         {callee}},
        {"a function with defaults made without them", 4, 0, {}, {OV_BC_MAKE_FUNCTION, 0, OV_BC_CALL_FUNCTION, 0, RET},
         refused, {callee}},
    };
    // Each case starts from a new Unit, so flags, n_pos and n_def stay 0: the outer code is a
    // plain function without parameters, which is why its yield is refused.
    for (const Case &c : cases) {
        Unit u;
        u.n_state = c.n_state;
        u.n_exc = c.n_exc;
        u.cells = c.cells;
        u.code = c.code;
        u.children = c.children;
        EXPECT_EQ(load_and_run(file_of(u)), c.result) << c.what;
    }
}

} // namespace
