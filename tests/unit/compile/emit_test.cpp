// The bytecode format as the emitter writes it: integer encodings, the
// prelude signature, jump lengths at their limits, the line-number table.
#include <string>

#include "compile/compile_support.h"

namespace {

using EmitTest = CompileTest;

// Compiles src and hands out the module's code unit and constants.
struct Compiled {
    const ov_raw_code_t *rc = nullptr;
    const ov_module_constants_t *consts = nullptr;
    ov_obj_t exc = OV_OBJ_NULL;
};

Compiled compile(const std::string &src) {
    Compiled c;
    c.exc = catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(test_source_name(), src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, test_source_name(), false, &cm);
        c.rc = cm.rc;
        c.consts = &ctx->constants;
    });
    return c;
}

std::vector<uint8_t> bytecode_of(const ov_raw_code_t *rc) {
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(rc->fun_data, &prelude);
    return std::vector<uint8_t>(prelude.bytecode, rc->fun_data + rc->fun_data_len);
}

std::vector<uint8_t> encoded_uint(size_t v) {
    uint8_t buf[8];
    size_t n = ov_encode_uint(buf, v);
    EXPECT_EQ(ov_encode_uint(nullptr, v), n);
    return std::vector<uint8_t>(buf, buf + n);
}

std::vector<uint8_t> encoded_sint(ov_int_t v) {
    uint8_t buf[8];
    size_t n = ov_encode_sint(buf, v);
    const uint8_t *p = buf;
    EXPECT_EQ(ov_decode_sint(&p), v);
    return std::vector<uint8_t>(buf, buf + n);
}

TEST_F(EmitTest, VariableLengthIntegers) {
    EXPECT_EQ(encoded_uint(0), (std::vector<uint8_t>{0x00}));
    EXPECT_EQ(encoded_uint(300), (std::vector<uint8_t>{0x82, 0x2c}));
    EXPECT_EQ(encoded_uint(0xffffffff).size(), 5u);
    EXPECT_EQ(encoded_sint(64), (std::vector<uint8_t>{0x80, 0x40}));
    EXPECT_EQ(encoded_sint(-65), (std::vector<uint8_t>{0xff, 0x3f}));
    EXPECT_EQ(encoded_sint(48), (std::vector<uint8_t>{0x30}));
    EXPECT_EQ(encoded_sint(-17), (std::vector<uint8_t>{0x6f}));
}

TEST_F(EmitTest, SmallIntegerLoads) {
    struct Case {
        const char *src;
        std::vector<uint8_t> first;
    };
    const Case cases[] = {
        {"x = 48\n", {0x22, 0x30}},       {"x = -17\n", {0x22, 0x6f}}, {"x = 64\n", {0x22, 0x80, 0x40}},
        {"x = 47\n", {0xaf}},             {"x = -16\n", {0x70}},       {"x = 0\n", {0x80}},
        {"x = 1073741823\n", {0x22, 0x83, 0xff, 0xff, 0xff, 0x7f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        Compiled m = compile(c.src);
        ASSERT_EQ(m.exc, OV_OBJ_NULL);
        std::vector<uint8_t> code = bytecode_of(m.rc);
        ASSERT_GE(code.size(), c.first.size());
        EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.begin() + c.first.size()), c.first);
    }
}

TEST_F(EmitTest, PreludeSignature) {
    // A plain module: n_state 2, nothing else: the single byte 0x08.
    Compiled m = compile("print(1)\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    EXPECT_EQ(m.rc->fun_data[0], 0x08);

    // A function with no locals and no stack still has one slot.
    m = compile("def f(): pass\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ASSERT_EQ(m.rc->n_children, 1u);
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(m.rc->children[0]->fun_data, &prelude);
    EXPECT_EQ(prelude.sig.n_state, 1u);
    EXPECT_EQ(m.rc->children[0]->fun_data[0], 0x00);

    // The generator flag needs a continuation byte.
    m = compile("def g():\n    yield\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    const uint8_t *sig = m.rc->children[0]->fun_data;
    EXPECT_EQ(sig[0] & 0x80, 0x80);
    EXPECT_EQ(sig[1] & 0x40, 0x40);
    EXPECT_EQ(sig[1] & 0x80, 0x00);

    // More than 16 state slots also do; every field decodes back.
    std::string src = "def f(a, b, *c, d, e=1, **g):\n";
    for (int i = 0; i < 20; i++) {
        src += "    v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    m = compile(src);
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    const uint8_t *ip = m.rc->children[0]->fun_data;
    ov_bc_signature_t s;
    ov_bc_decode_signature(&ip, &s);
    EXPECT_EQ(s.n_state, 27u); // 26 locals and one value
    EXPECT_EQ(s.n_exc_stack, 0u);
    EXPECT_EQ(s.scope_flags, (size_t)(OV_SCOPE_FLAG_VARARGS | OV_SCOPE_FLAG_VARKEYWORDS | OV_SCOPE_FLAG_DEFKWARGS));
    EXPECT_EQ(s.n_pos_args, 2u);
    EXPECT_EQ(s.n_kwonly_args, 2u);
    EXPECT_EQ(s.n_def_pos_args, 0u);
    uint8_t buf[16];
    EXPECT_EQ(ov_bc_encode_signature(buf, &s), (size_t)(ip - m.rc->children[0]->fun_data));
}

TEST_F(EmitTest, FastLocalsBeyondSixteenUseTheLongForms) {
    std::string src = "def f():\n";
    for (int i = 0; i < 17; i++) {
        src += "    v" + std::to_string(i) + " = 1\n";
    }
    src += "    return v16 + v15\n";
    std::string out = dump(src);
    EXPECT_NE(out.find("  STORE_FAST 15\n  LOAD_CONST_SMALL_INT 1\n  STORE_FAST_N 16\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  LOAD_FAST_N 16\n  LOAD_FAST 15\n  BINARY_OP ADD\n"), std::string::npos) << out;
}

// Offset of the first opcode op in code, or -1.
int find_op(const std::vector<uint8_t> &code, uint8_t op) {
    for (size_t i = 0; i < code.size(); i++) {
        if (code[i] == op) {
            return (int)i;
        }
    }
    return -1;
}

// Statements of exactly n bytes of code: `x` is 3 bytes, `x.y` 5.
std::string body_of_bytes(size_t n, const char *indent) {
    std::string s;
    while (n % 3 != 0) {
        s += std::string(indent) + "x.y\n";
        n -= 5;
    }
    for (size_t i = 0; i < n / 3; i++) {
        s += std::string(indent) + "x\n";
    }
    return s;
}

TEST_F(EmitTest, SignedForwardJumpLimits) {
    // The target lies `body` bytes after the end of a 2-byte jump.
    for (size_t body : {62u, 63u, 64u, 65u}) {
        SCOPED_TRACE(body);
        Compiled m = compile("if c:\n" + body_of_bytes(body, "    ") + "z = 0\n");
        ASSERT_EQ(m.exc, OV_OBJ_NULL);
        std::vector<uint8_t> code = bytecode_of(m.rc);
        ASSERT_EQ(code[2], OV_BC_POP_JUMP_IF_FALSE);
        bool two_bytes = (code[3] & 0x80) != 0;
        EXPECT_EQ(two_bytes, body > 63);
        const uint8_t *p = &code[3];
        ov_int_t d = ov_decode_jump_signed(&p);
        EXPECT_EQ((size_t)d, body);
        // The target is the store of z: LOAD_CONST_SMALL_INT 0, STORE_NAME.
        size_t target = (size_t)(p - code.data()) + (size_t)d;
        EXPECT_EQ(code[target], 0x80);
        EXPECT_EQ(code[target + 1], OV_BC_STORE_NAME);
    }
}

TEST_F(EmitTest, UnsignedForwardJumpLimits) {
    // r = a and f(...): the jump skips the call, whose size is chosen.
    for (size_t body : {126u, 127u, 128u, 129u}) {
        SCOPED_TRACE(body);
        // f (2) + n names (2 each) + CALL_FUNCTION n (2), and a 1-byte
        // constant argument when the size is odd.
        size_t n = (body - 4) / 2;
        std::string args = body % 2 ? "5" : "";
        for (size_t i = 0; i < n; i++) {
            args += (args.empty() ? "x" : ", x");
        }
        Compiled m = compile("r = a and f(" + args + ")\n");
        ASSERT_EQ(m.exc, OV_OBJ_NULL);
        std::vector<uint8_t> code = bytecode_of(m.rc);
        ASSERT_EQ(code[2], OV_BC_JUMP_IF_FALSE_OR_POP);
        EXPECT_EQ((code[3] & 0x80) != 0, body > 127);
        const uint8_t *p = &code[3];
        size_t d = ov_decode_jump_unsigned(&p);
        EXPECT_EQ(d, body);
        EXPECT_EQ(code[(size_t)(p - code.data()) + d], OV_BC_STORE_NAME);
    }
}

TEST_F(EmitTest, BackwardJumpGrowsAndCodeAfterItIsRemeasured) {
    for (size_t body : {57u, 60u, 61u, 63u, 66u}) {
        SCOPED_TRACE(body);
        // An if around the loop jumps forward over the backward jump, so its
        // length depends on the loop's final size.
        Compiled m = compile("if a:\n    while c:\n" + body_of_bytes(body, "        ") + "z = 0\n");
        ASSERT_EQ(m.exc, OV_OBJ_NULL);
        std::vector<uint8_t> code = bytecode_of(m.rc);
        // LOAD_NAME a, POP_JUMP_IF_FALSE, JUMP (to the test), body, LOAD_NAME c, POP_JUMP_IF_TRUE.
        size_t ip = 2;
        ASSERT_EQ(code[ip], OV_BC_POP_JUMP_IF_FALSE);
        const uint8_t *p = &code[ip + 1];
        ov_int_t if_d = ov_decode_jump_signed(&p);
        size_t if_target = (size_t)(p - code.data()) + (size_t)if_d;
        ip = (size_t)(p - code.data());
        ASSERT_EQ(code[ip], OV_BC_JUMP);
        p = &code[ip + 1];
        ov_int_t jump_d = ov_decode_jump_signed(&p);
        size_t top = (size_t)(p - code.data());
        size_t test = top + (size_t)jump_d;
        EXPECT_EQ(test, top + body);
        EXPECT_EQ(code[test + 2], OV_BC_POP_JUMP_IF_TRUE);
        p = &code[test + 3];
        ov_int_t back_d = ov_decode_jump_signed(&p);
        size_t after_loop = (size_t)(p - code.data());
        EXPECT_EQ((ov_int_t)top, (ov_int_t)after_loop + back_d);
        // The backward jump reaches 64 bytes back in its 1-byte form: the
        // body, the test and the jump itself.
        EXPECT_EQ((code[test + 3] & 0x80) != 0, body > 60);
        // The if's jump lands right after the loop, on z = 0.
        EXPECT_EQ(if_target, after_loop);
        EXPECT_EQ(code[if_target], 0x80);
    }
}

TEST_F(EmitTest, LineNumberTable) {
    // A 3000-line step takes two 2-byte entries of 2047 and 953 lines.
    Compiled m = compile("x = 1\n" + std::string(2999, '\n') + "y = 2\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(m.rc->fun_data, &prelude);
    std::vector<uint8_t> lines(prelude.line_info, prelude.line_info_top);
    EXPECT_EQ(lines, (std::vector<uint8_t>{0x80 | 0x70 | 3, 0xff, 0x80 | 0x30, 953 & 0xff}));
    EXPECT_EQ(ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, 0), 1u);
    EXPECT_EQ(ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, 2), 1u);
    EXPECT_EQ(ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, 3), 3001u);

    // More than 31 bytes for one line: a byte-only entry first.
    std::string args;
    for (int i = 0; i < 18; i++) {
        args += "x, ";
    }
    m = compile("f(" + args + ")\ny = 2\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ov_bc_prelude_decode(m.rc->fun_data, &prelude);
    // f(...) is 2 + 36 + 2 + 1 = 41 bytes: 31 bytes, then 10 bytes and 1 line.
    lines.assign(prelude.line_info, prelude.line_info_top);
    EXPECT_EQ(lines, (std::vector<uint8_t>{31, (1 << 5) | 10}));
    EXPECT_EQ(ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, 40), 1u);
    EXPECT_EQ(ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, 41), 2u);

    // Small steps: up to 3 lines in one byte, more than 6 in two.
    m = compile("a = 1\n\n\nb = 2\n\n\n\n\n\n\n\nc = 3\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ov_bc_prelude_decode(m.rc->fun_data, &prelude);
    lines.assign(prelude.line_info, prelude.line_info_top);
    EXPECT_EQ(lines, (std::vector<uint8_t>{(3 << 5) | 3, 0x80 | 3, 8}));
}

TEST_F(EmitTest, OptimisationLevels) {
    ov_lexer_set_optimise_value(3);
    Compiled m = compile("assert x\na = 1\n\nb = 2\n");
    ov_lexer_set_optimise_value(0);
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(m.rc->fun_data, &prelude);
    EXPECT_EQ(prelude.line_info, prelude.line_info_top); // no line table
    EXPECT_EQ(find_op(bytecode_of(m.rc), OV_BC_RAISE_OBJ), -1); // no assert
}

TEST_F(EmitTest, ChildrenInOrderOfTheirMakeInstructions) {
    Compiled m = compile("def a(): pass\nclass B: pass\nc = lambda: 0\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    ASSERT_EQ(m.rc->n_children, 3u);
    const char *names[] = {"a", "B", "<lambda>"};
    for (size_t i = 0; i < 3; i++) {
        ov_bc_prelude_t prelude;
        ov_bc_prelude_decode(m.rc->children[i]->fun_data, &prelude);
        const uint8_t *p = prelude.source_info;
        EXPECT_STREQ(qstr_str(m.consts->qstr_table[ov_decode_uint(&p)]), names[i]);
    }
}

TEST_F(EmitTest, StrictlyEqualConstantsShareOneObjectTableEntry) {
    Compiled m = compile("a = 1.5\nb = 1.5\nc = 0.0\nd = -0.0\ne = 'long string constant'\n"
                         "f = 'long string constant'\ng = (1, 2)\nh = (1, 2)\ni = (1, 2.0)\nj = 0.0\n");
    ASSERT_EQ(m.exc, OV_OBJ_NULL);
    std::vector<uint8_t> code = bytecode_of(m.rc);
    std::vector<size_t> indices;
    for (size_t i = 0; i < code.size();) {
        uint8_t op = code[i++];
        if (op == OV_BC_LOAD_CONST_OBJ) {
            const uint8_t *p = &code[i];
            indices.push_back(ov_decode_uint(&p));
            i = (size_t)(p - code.data());
        } else if (op == OV_BC_STORE_NAME) {
            i++; // its string index
        }
    }
    EXPECT_EQ(indices, (std::vector<size_t>{0, 0, 1, 2, 3, 3, 4, 4, 5, 1}));
    EXPECT_EQ(print_to_string(m.consts->obj_table[2]), "-0.0");
}

TEST_F(EmitTest, DumpWithOffsetsAndLines) {
    EXPECT_EQ(dump("x = 1\nif x:\n    y = 300\n", OV_SHOWBC_OFFSETS),
              "code <module> state=1 exc=0 flags=0x00 pos=0 kwonly=0 defaults=0\n"
              "  0000    1 LOAD_CONST_SMALL_INT 1\n"
              "  0001    1 STORE_NAME x\n"
              "  0003    2 LOAD_NAME x\n"
              "  0005    2 POP_JUMP_IF_FALSE ->12\n"
              "  0007    3 LOAD_CONST_SMALL_INT 300\n"
              "  0010    3 STORE_NAME y\n"
              "  0012    3 LOAD_CONST_NONE\n"
              "  0013    3 RETURN_VALUE\n");
}

} // namespace
