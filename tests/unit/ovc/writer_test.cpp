// The .ovc writer: its files taken apart by a reader of the format written
// here (static-pool strings by number and others inline, every object kind,
// the code tree in operand order), floats that read back exactly, the same
// bytes from any interpreter, and a broad table of programs whose files load
// back, through the loader and its checks, as the very code compiled.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "py/bcoperand.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parse.h"
#include "py/parsenum.h"
#include "py/persistentcode.h"
#include "py/persistentcode_save.h"
#include "support/interp_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a reader of the format, for the tests ----

struct Str {
    // Tells which of the other two members counts: decode() fills number for a static string and
    // leaves text empty, and for an inline one sets text and leaves number 0.
    bool is_static;
    size_t number; // static
    std::string text;
};

// One constant of the file. Kinds 5 to 9 fill text, kind 10 (a tuple) fills items, which may nest
// further tuples, and kinds 1 to 4 are told by the kind byte alone.
struct Obj {
    uint8_t kind;
    std::string text;
    std::vector<Obj> items;
};

// One code unit with its nested units. The flag is kept apart from the vector so that a unit
// flagged as having children but listing none differs from an unflagged one; expect_same_tree()
// checks both.
struct Code {
    Bytes data;
    bool children_flag;
    std::vector<Code> children;
};

struct File {
    uint8_t header[4];
    std::vector<Str> strings;
    std::vector<Obj> objs;
    Code code;
};

// Cursor over the bytes of a file. An error sets bad, which stays set, and reading goes on with
// zeros instead of raising, so callers need to test it only once at the end. It holds a reference,
// so the bytes must outlive the reader.
struct Reader {
    const Bytes &b;
    size_t pos = 0;
    bool bad = false;

    uint8_t byte() {
        if (pos >= b.size()) {
            bad = true;
            return 0;
        }
        return b[pos++];
    }
    // Reads seven bits per byte, highest group first, with the top bit set on all bytes but the
    // last: 0x81 0x00 gives (1 << 7) | 0 = 128. At the end of the data byte() returns 0, whose
    // clear top bit ends the loop as well.
    size_t uint() {
        size_t v = 0;
        uint8_t c;
        do {
            c = byte();
            v = (v << 7) | (c & 0x7f);
        } while ((c & 0x80) && !bad);
        return v;
    }
    std::string text(size_t n) {
        std::string s;
        // The length comes from the file itself, so the loop also stops at bad; a length far too
        // large ends at the end of the data.
        for (size_t i = 0; i < n && !bad; i++) {
            s += (char)byte();
        }
        return s;
    }
    Obj obj() {
        Obj o;
        o.kind = byte();
        if (o.kind >= 5 && o.kind <= 9) {
            o.text = text(uint());
            // Strings and bytes (kinds 5 and 6) are followed by a zero byte that their length does
            // not count. Numbers, kinds 7 to 9, have none.
            if (o.kind <= 6 && byte() != 0) {
                bad = true;
            }
        } else if (o.kind == 10) {
            size_t n = uint();
            for (size_t i = 0; i < n && !bad; i++) {
                o.items.push_back(obj());
            }
        } else if (o.kind < 1 || o.kind > 10) {
            bad = true;
        }
        return o;
    }
    // The leading number packs three things: the low two bits, which must be 0 here, the children
    // flag in bit 2, and the byte count above it. Ten bytes of code with children give (10 << 3) |
    // 4 = 84.
    Code code() {
        Code c;
        size_t kind_len = uint();
        if ((kind_len & 3) != 0) {
            bad = true;
        }
        std::string data = text(kind_len >> 3);
        c.data.assign(data.begin(), data.end());
        c.children_flag = (kind_len & 4) != 0;
        if (c.children_flag) {
            size_t n = uint();
            for (size_t i = 0; i < n && !bad; i++) {
                c.children.push_back(code());
            }
        }
        return c;
    }
};

// Takes the parts in file order: four header bytes, the counts of both tables, the strings, the
// objects, then the code tree. Both counts come before either table. Succeeds only if no read
// failed and nothing is left over after the tree.
bool decode(const Bytes &b, File *f) {
    Reader r{b};
    for (uint8_t &h : f->header) {
        h = r.byte();
    }
    size_t n_qstr = r.uint();
    size_t n_obj = r.uint();
    for (size_t i = 0; i < n_qstr && !r.bad; i++) {
        size_t v = r.uint();
        // The lowest bit chooses the form and the rest is a pool number or a length: 7 is static
        // string 3, while 8 announces four inline characters, such as "t.py", and their closing
        // zero byte.
        if (v & 1) {
            f->strings.push_back({true, v >> 1, ""});
        } else {
            std::string t = r.text(v >> 1);
            if (r.byte() != 0) {
                return false;
            }
            f->strings.push_back({false, 0, t});
        }
    }
    for (size_t i = 0; i < n_obj && !r.bad; i++) {
        f->objs.push_back(r.obj());
    }
    f->code = r.code();
    return !r.bad && r.pos == b.size();
}

// ---- compiling and writing ----

void append_to_bytes(void *data, const char *s, size_t n) { ((Bytes *)data)->insert(((Bytes *)data)->end(), s, s + n); }

// What the compiler produced, next to the bytes written from it. cm belongs to the interpreter it
// was compiled in, while file is an ordinary vector that stays usable after stop() and start().
struct Compiled {
    ov_compiled_module_t cm;
    Bytes file;
};

// Compiles src as the module "t.py" and writes it; raises what compiling raises.
Compiled compile_and_save(const std::string &src) {
    qstr name = qstr_from_str("t.py");
    ov_lexer_t *lex = ov_lexer_new_from_str_len(name, src.data(), src.size(), 0);
    ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
    ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
    // The context comes zeroed, so its type has to be set by hand before it can pass as a module
    // object; load() does the same.
    ctx->module.base.type = &ov_type_module;
    Compiled c = {{ctx, nullptr}, {}};
    ov_compile_to_raw_code(&tree, name, false, &c.cm);
    ov_print_t sink = {&c.file, append_to_bytes};
    ov_obj_t culprit = OV_OBJ_NULL;
    ov_ovc_save_result_t result = ov_raw_code_save(&c.cm, &sink, &culprit);
    // Not an ASSERT, which cannot be used in a function that returns a value; after a failed save
    // the caller still gets c, with whatever bytes were written.
    EXPECT_EQ(result, OV_OVC_SAVE_OK);
    return c;
}

// The way back from compile_and_save(). It loads into a context of its own, so the tables that
// tests compare are the loaded ones and not the compiler's. The reader works on the vector's
// memory, which must stay alive during the call.
ov_compiled_module_t load(const Bytes &file) {
    ov_reader_t reader;
    ov_reader_new_mem(&reader, file.data(), file.size(), 0);
    ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
    ctx->module.base.type = &ov_type_module;
    ov_compiled_module_t cm = {ctx, nullptr};
    ov_raw_code_load(&reader, &cm);
    return cm;
}

std::string qstr_text(qstr q) { return qstr_str(q); }

// Enough pool for the larger programs' compilation, set up before any other.
struct Writer : Interp {
    void SetUp() override {
        port_fixture_init(8 * 1024 * 1024);
        // Kept in the fixture because several tests stop the interpreter and start it again from
        // this value.
        heap_size = 1024 * 1024;
        start(heap_size);
    }
};

TEST_F(Writer, StringsOfTheStaticPoolByNumberOthersInline) {
    Compiled c = compile_and_save(
        "import traceback\nclass Spot:\n    def __init__(self):\n        self.zz_name = print\n");
    File f;
    ASSERT_TRUE(decode(c.file, &f));
    // Compared byte for byte, so a change to the header the writer emits needs the same change
    // here.
    EXPECT_EQ(Bytes(f.header, f.header + 4), (Bytes{'T', 6, 0, 31}));
    ASSERT_EQ(f.strings.size(), c.cm.n_qstr);
    // The loop alone would pass if one of the two forms never occurred; these flags make sure that
    // the program led to both.
    bool seen_static = false, seen_firmware_inline = false;
    for (size_t i = 0; i < f.strings.size(); i++) {
        // Entry i of the file stands for entry i of the compiled table, which is what lets the
        // code refer to strings by index.
        qstr q = c.cm.context->constants.qstr_table[i];
        if (q < OV_QSTRnumber_of_static) {
            EXPECT_TRUE(f.strings[i].is_static) << qstr_text(q);
            EXPECT_EQ(f.strings[i].number, q);
            seen_static = true;
        } else {
            EXPECT_FALSE(f.strings[i].is_static) << qstr_text(q);
            EXPECT_EQ(f.strings[i].text, qstr_text(q));
            // A name of the firmware's main pool is written as text: only the
            // static pool's numbering is shared with the board.
            seen_firmware_inline |= f.strings[i].text == "traceback";
        }
    }
    EXPECT_TRUE(seen_static && seen_firmware_inline);
    // A static entry would have empty text here, so this shows both that the module's file name
    // comes first and that it is written inline.
    EXPECT_EQ(f.strings[0].text, "t.py");
    bool module_by_number = false;
    for (const Str &str : f.strings) {
        module_by_number |= str.is_static && str.number == OV_QSTR__lt_module_gt_;
    }
    EXPECT_TRUE(module_by_number);
}

TEST_F(Writer, EveryObjectKind) {
    Compiled c = compile_and_save("a = 'a string longer than ten bytes'\n"
                                  "b = b'raw\\x00bytes'\n"
                                  "e = b''\n"
                                  "g = 12345678901234567890\n"
                                  "h = -98765432109876543210\n"
                                  "i = 2.5\n"
                                  "j = -0.0\n"
                                  "k = 3j\n"
                                  "l = ...\n"
                                  "m = (None, True, False, ..., -5, 'ab', (1e30, ()), 2 ** 70, b'q')\n");
    File f;
    ASSERT_TRUE(decode(c.file, &f));
    // Rows follow the assignments in the source, one for each entry of the object table. The bytes
    // row gives its length, 9, because the zero byte inside would otherwise end the literal after
    // "raw".
    struct Want {
        uint8_t kind;
        std::string text;
    } want[] = {
        {OV_OVC_OBJ_STR, "a string longer than ten bytes"},
        {OV_OVC_OBJ_BYTES, std::string("raw\0bytes", 9)},
        {OV_OVC_OBJ_BYTES, ""},
        {OV_OVC_OBJ_INT, "12345678901234567890"},
        {OV_OVC_OBJ_INT, "-98765432109876543210"},
        {OV_OVC_OBJ_FLOAT, "2.5"},
        {OV_OVC_OBJ_FLOAT, "-0"},
        {OV_OVC_OBJ_COMPLEX, "3j"},
        {OV_OVC_OBJ_ELLIPSIS, ""},
        {OV_OVC_OBJ_TUPLE, ""},
    };
    ASSERT_EQ(f.objs.size(), sizeof(want) / sizeof(want[0]));
    for (size_t i = 0; i < f.objs.size(); i++) {
        EXPECT_EQ(f.objs[i].kind, want[i].kind) << i;
        EXPECT_EQ(f.objs[i].text, want[i].text) << i;
    }
    const std::vector<Obj> &t = f.objs.back().items;
    ASSERT_EQ(t.size(), 9u);
    std::vector<uint8_t> kinds;
    for (const Obj &o : t) {
        kinds.push_back(o.kind);
    }
    // Item by item: None 1, True 3, False 2, the ellipsis 4, -5 as 7, 'ab' as 5, the inner tuple
    // 10, 2 ** 70 as 7 and b'q' as 6. Small and large ints share one kind and are both decimal
    // text.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 3, 2, 4, 7, 5, 10, 7, 6}));
    EXPECT_EQ(t[4].text, "-5");
    EXPECT_EQ(t[5].text, "ab");
    ASSERT_EQ(t[6].items.size(), 2u);
    EXPECT_EQ(t[6].items[0].text, "1e+30");
    EXPECT_EQ(t[6].items[1].kind, OV_OVC_OBJ_TUPLE);
    EXPECT_TRUE(t[6].items[1].items.empty());
    EXPECT_EQ(t[7].text, "1180591620717411303424");
    // What loads is what was compiled.
    ov_compiled_module_t loaded = load(c.file);
    for (size_t i = 0; i < c.cm.n_obj; i++) {
        ov_obj_t a = c.cm.context->constants.obj_table[i];
        ov_obj_t b = loaded.context->constants.obj_table[i];
        EXPECT_EQ(print_to_string(a), print_to_string(b)) << i;
        EXPECT_EQ(ov_obj_get_type(a), ov_obj_get_type(b)) << i;
    }
    // Entry 2 is e = b''. This compares identity, not contents: empty bytes must load as the one
    // shared object.
    EXPECT_EQ(loaded.context->constants.obj_table[2], ov_const_empty_bytes);
}

TEST_F(Writer, StringsOnlyInConstantTuplesAreInternedOnLoad) {
    Compiled c = compile_and_save("t = ('xq', 'a string longer than ten bytes', ('zv',))\n");
    File f;
    ASSERT_TRUE(decode(c.file, &f));
    // The compiled table, then the tuples' interned strings it lacks.
    ASSERT_EQ(f.strings.size(), c.cm.n_qstr + 2);
    EXPECT_EQ(f.strings[c.cm.n_qstr].text, "xq");
    EXPECT_EQ(f.strings[c.cm.n_qstr + 1].text, "zv");
    // In an interpreter that has never seen them, the loaded tuple holds
    // interned strings as the compiled one does; the long one stays a str.
    stop();
    start(heap_size);
    // Makes sure the restart really forgot the name. If it were already interned, the checks below
    // would not show that loading interns it.
    ASSERT_EQ(qstr_find_strn("xq", 2), (qstr)OV_QSTRnull);
    ov_compiled_module_t loaded = load(c.file);
    ov_obj_t tuple = loaded.context->constants.obj_table[0];
    size_t n;
    ov_obj_t *items;
    ov_obj_tuple_get(tuple, &n, &items);
    ASSERT_EQ(n, 3u);
    EXPECT_TRUE(ov_obj_is_qstr(items[0]));
    EXPECT_FALSE(ov_obj_is_qstr(items[1]));
    EXPECT_EQ(print_to_string(tuple), "('xq', 'a string longer than ten bytes', ('zv',))");
}

// The child operands of a code unit's MAKE_* instructions, in order.
std::vector<size_t> child_operands(const ov_raw_code_t *rc) {
    ov_bc_prelude_t p;
    ov_bc_prelude_decode(rc->fun_data, &p);
    std::vector<size_t> out;
    // Offsets count from the start of fun_data, prelude included, and next is the offset of the
    // following instruction. The walk must therefore begin exactly where the prelude ends, or
    // operand bytes would be decoded as instructions.
    for (size_t at = (size_t)(p.bytecode - rc->fun_data); at < rc->fun_data_len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(rc->fun_data, at);
        if (in.operand == OV_BC_OPERAND_CHILD || in.operand == OV_BC_OPERAND_CHILD_B) {
            out.push_back(in.arg);
        }
        at = in.next;
    }
    return out;
}

// The code tree as written against the compiled one: same bytes, children in
// the order of the parent's operands, the flag only with children.
void expect_same_tree(const Code &written, const ov_raw_code_t *rc) {
    EXPECT_EQ(written.data, Bytes(rc->fun_data, rc->fun_data + rc->fun_data_len));
    EXPECT_EQ(written.children_flag, rc->n_children > 0);
    // A mismatch returns from this call, so the last loop never indexes past the written children.
    // In a nested call it ends only that call, and the siblings are still compared.
    ASSERT_EQ(written.children.size(), rc->n_children);
    std::vector<size_t> ops = child_operands(rc);
    // The i-th MAKE_* instruction has to name child i. For first() in CodeTreeInOperandOrder,
    // inner_a is child 0 and the lambda it returns is child 1.
    for (size_t i = 0; i < ops.size(); i++) {
        EXPECT_EQ(ops[i], i);
    }
    for (size_t i = 0; i < rc->n_children; i++) {
        expect_same_tree(written.children[i], rc->children[i]);
    }
}

// Each decoder moves ip past what it read, so the signature and the size pair must be read first,
// in this order, to arrive at the name's index. A static entry is looked up by its number, another
// one through the compiled table at the same index.
std::string scope_name(const Code &c, const File &f, const ov_compiled_module_t &cm) {
    const uint8_t *ip = c.data.data();
    ov_bc_signature_t sig;
    ov_bc_decode_signature(&ip, &sig);
    size_t n_info, n_cell;
    ov_bc_decode_size(&ip, &n_info, &n_cell);
    size_t idx = ov_decode_uint(&ip);
    return f.strings[idx].is_static ? qstr_text((qstr)f.strings[idx].number)
                                    : qstr_text(cm.context->constants.qstr_table[idx]);
}

TEST_F(Writer, CodeTreeInOperandOrder) {
    Compiled c = compile_and_save("def first():\n    def inner_a():\n        pass\n    return lambda: [x for x in ()]\n"
                                  "class Second:\n    def method(self):\n        pass\n"
                                  "third = lambda: 0\nprint('no children here')\n");
    File f;
    ASSERT_TRUE(decode(c.file, &f));
    expect_same_tree(f.code, c.cm.rc);
    // The three units are the function, the class body and the lambda; the call of print is part
    // of the module's own code.
    ASSERT_EQ(f.code.children.size(), 3u);
    EXPECT_EQ(scope_name(f.code.children[0], f, c.cm), "first");
    EXPECT_EQ(scope_name(f.code.children[1], f, c.cm), "Second");
    EXPECT_EQ(scope_name(f.code.children[2], f, c.cm), "<lambda>");
    ASSERT_EQ(f.code.children[0].children.size(), 2u);
    EXPECT_EQ(scope_name(f.code.children[0].children[1].children[0], f, c.cm), "<listcomp>");
    // A unit without children has no children count.
    EXPECT_FALSE(f.code.children[2].children_flag);
}

// Float words across the whole range (a folded constant may be any of
// them), and imaginary numbers (only literals make them) read from decimal
// texts of every length and exponent: each text written reads back exactly.
TEST_F(Writer, FloatsReadBackExactly) {
    // A null text means that only the way there and back is checked, not the exact digits.
    struct Case {
        float value;
        const char *text;
    } cases[] = {
        {0.1f, "0.1"}, {2.5f, "2.5"}, {-0.0f, "-0"}, {1e30f, "1e+30"}, {(float)INFINITY, "inf"},
        {-(float)INFINITY, "-inf"}, {(float)NAN, "nan"}, {3.4028235e38f, nullptr}, {1.17549435e-38f, nullptr},
        {1.4e-45f, nullptr}, {1.0f / 3, nullptr}, {16777217.0f, nullptr},
    };
    char buf[32];
    size_t len;
    for (const Case &k : cases) {
        ov_obj_t o = ov_obj_new_float(k.value);
        ASSERT_TRUE(ov_ovc_float_text(o, buf, &len)) << k.value;
        // Compares object words, not float values, so nan can equal itself and -0 is not taken for
        // 0.
        EXPECT_EQ(ov_parse_num_decimal(buf, len, false, false, nullptr), o) << buf;
        if (k.text) {
            EXPECT_EQ(std::string(buf, len), k.text);
        }
    }
    // Counted and asserted once at the end, so that a broken conversion gives one failure and not
    // thousands.
    size_t failures = 0;
    // Walks the bit patterns of all exponents and both signs in about 65,000 steps. The step is a
    // little under 65536, so the low bits change too: 0, 0xfff1, 0x1ffe2. The counter has 64 bits
    // because 32 could never reach the bound.
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 65521) {
        uint32_t b = (uint32_t)bits;
        float v;
        memcpy(&v, &b, sizeof(v));
        ov_obj_t o = ov_obj_new_float(v);
        if (!ov_ovc_float_text(o, buf, &len) || ov_parse_num_decimal(buf, len, false, false, nullptr) != o) {
            failures++;
        }
    }
    // A fixed seed with wrapping unsigned arithmetic gives the same texts on every run, so a
    // failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned digits = 1 + (seed >> 8) % 12;
        std::string text;
        for (unsigned d = 0; d < digits; d++) {
            seed = seed * 1103515245u + 12345u;
            text += (char)('0' + (seed >> 16) % 10);
        }
        // Puts a point after the first digit of every third text. There is at least one digit, so
        // position 1 exists; a lone 7 becomes "7.".
        if (i % 3 == 0) {
            text.insert(1, ".");
        }
        // The remainder is 0 to 83, so exponents run from -45 to 38, about the decimal range of a
        // float. The cast comes before the subtraction, which in unsigned arithmetic would wrap
        // below zero.
        text += "e" + std::to_string((int)((seed >> 4) % 84) - 45) + "j";
        ov_obj_t z = ov_parse_num_decimal(text.data(), text.size(), true, false, nullptr);
        float re, im;
        ov_obj_complex_get(z, &re, &im);
        // The text must keep its j, or it would read back as a real number. The continue keeps one
        // text from being counted twice.
        if (!ov_ovc_float_text(z, buf, &len) || buf[len - 1] != 'j') {
            failures++;
            continue;
        }
        float re2, im2;
        ov_obj_complex_get(ov_parse_num_decimal(buf, len, true, false, nullptr), &re2, &im2);
        // Compares the bits of both parts, so a lost sign of zero counts as a failure, which ==
        // would miss.
        if (memcmp(&im, &im2, sizeof(im)) != 0 || memcmp(&re, &re2, sizeof(re)) != 0) {
            failures++;
        }
    }
    EXPECT_EQ(failures, 0u);
}

TEST_F(Writer, SameBytesFromAnyInterpreter) {
    const std::string src = "import math\nclass K:\n    x = (1.5, 'ab', 10 ** 30, b'z')\n    def f(self, y=2j):\n"
                            "        return [self.x, y, 'a long string constant']\n";
    Bytes first = compile_and_save(src).file;
    // Another interpreter, with other names interned and objects made first:
    // other string numbers and addresses, the same file.
    stop();
    // Half the heap is one more difference between the two interpreters that must not show in the
    // file.
    start(heap_size / 2);
    std::vector<ov_obj_t> junk;
    for (int i = 0; i < 300; i++) {
        std::string name = "junk_" + std::to_string(i);
        qstr_from_str(name.c_str());
        if (i % 7 == 0) {
            ov_obj_new_str(name.data(), name.size());
        }
    }
    Bytes second = compile_and_save(src).file;
    EXPECT_EQ(first, second);
}

// ---- a broad table of programs ----

std::vector<std::string> python_files(const std::string &dir) {
    std::vector<std::string> out;
    // A directory that cannot be opened gives an empty list and no error;
    // ProgramsLoadBackAsCompiled guards against that with its minimum counts.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0) {
                out.push_back(dir + "/" + name);
            }
        }
        closedir(d);
    }
    // readdir promises no order; sorting keeps the files of a directory in the same order on every
    // machine.
    std::sort(out.begin(), out.end());
    return out;
}

// Compares two trees in memory, where expect_same_tree() takes one from the file. Lengths come
// first so that memcmp stays within both buffers. As decode() shows, the file has no separate
// field for the generator and async flags, so the loader must recover them from the code bytes.
bool same_tree(const ov_raw_code_t *a, const ov_raw_code_t *b) {
    if (a->fun_data_len != b->fun_data_len || memcmp(a->fun_data, b->fun_data, a->fun_data_len) != 0 ||
        a->n_children != b->n_children || a->is_generator != b->is_generator || a->is_async != b->is_async) {
        return false;
    }
    for (size_t i = 0; i < a->n_children; i++) {
        if (!same_tree(a->children[i], b->children[i])) {
            return false;
        }
    }
    return true;
}

// Every test program and every program of ovc-cross's table: the file loads
// (with all the loader's checks), as the same code units and tables, and
// writing what loaded gives the same file again. A change of the compiler
// that the writer does not follow shows here.
TEST_F(Writer, ProgramsLoadBackAsCompiled) {
    std::vector<std::string> files;
    std::string root = TAZMEL_SOURCE_DIR;
    if (DIR *d = opendir((root + "/tests/py").c_str())) {
        while (dirent *e = readdir(d)) {
            // Skips "." and ".." along with hidden entries. A plain file here adds nothing, since
            // python_files() cannot open it as a directory.
            if (e->d_name[0] != '.') {
                for (const std::string &f : python_files(root + "/tests/py/" + e->d_name)) {
                    files.push_back(f);
                }
            }
        }
        closedir(d);
    }
    // Remembered so that the second directory's share can be checked on its own below.
    size_t n_tests_py = files.size();
    for (const std::string &f : python_files(root + "/tests/ovc/programs")) {
        files.push_back(f);
    }
    // Without these minimums a wrong source path would leave the list empty and the test would
    // pass without trying any program.
    ASSERT_GT(n_tests_py, 20u);
    ASSERT_GT(files.size(), n_tests_py + 5);
    for (const std::string &path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // Each program gets a fresh interpreter, so names and objects of one cannot affect the
        // next. SetUp() has already started one, hence the stop first.
        stop();
        start(heap_size);
        // A raise while compiling or loading becomes a failure that names the program. An ASSERT
        // inside the lambda leaves only the lambda, so the remaining programs still run either
        // way.
        ov_obj_t exc = catch_raise([&] {
            Compiled c = compile_and_save(ss.str());
            ov_compiled_module_t loaded = load(c.file);
            EXPECT_TRUE(same_tree(c.cm.rc, loaded.rc)) << path;
            // The loaded table may be longer, because strings that occur only in constant tuples
            // follow the compiled ones. Only the common part is compared.
            ASSERT_GE(loaded.n_qstr, c.cm.n_qstr);
            ASSERT_EQ(loaded.n_obj, c.cm.n_obj);
            // Both tables live in the same interpreter, where equal strings have equal numbers, so
            // comparing numbers is enough. Objects have different addresses, so the next loop
            // compares their text.
            for (size_t i = 0; i < c.cm.n_qstr; i++) {
                EXPECT_EQ(c.cm.context->constants.qstr_table[i], loaded.context->constants.qstr_table[i]) << path;
            }
            for (size_t i = 0; i < c.cm.n_obj; i++) {
                EXPECT_EQ(print_to_string(c.cm.context->constants.obj_table[i]),
                          print_to_string(loaded.context->constants.obj_table[i]))
                    << path;
            }
            Bytes again;
            ov_print_t sink = {&again, append_to_bytes};
            ov_obj_t culprit;
            loaded.n_qstr = c.cm.n_qstr; // the tuples' strings are added again
            ASSERT_EQ(ov_raw_code_save(&loaded, &sink, &culprit), OV_OVC_SAVE_OK);
            EXPECT_EQ(again, c.file) << path;
        });
        // Runs before the next stop(), while the exception's interpreter still exists; the
        // conditional keeps exception_text() from being called without an exception.
        EXPECT_EQ(exc, OV_OBJ_NULL) << path << ": " << (exc ? exception_text(exc) : "");
    }
}

} // namespace
