// The table-driven parser: a backtracking recursive descent whose recursion
// lives on two heap stacks, building a folded parse tree in chunks.
#include "py/parse.h"

#include <string.h>

#include "py/bc.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// ---- the grammar tables ----

// Action byte: n in bits 0-3, kind in bits 4-5, ident flag bit 6, blank flag bit 7.
constexpr uint8_t RULE_ACT_ARG_MASK = 0x0f;
constexpr uint8_t RULE_ACT_KIND_MASK = 0x30;
// An and rule with this flag that ends with exactly one non-null child leaves that child in place
// of a node of its own.
constexpr uint8_t RULE_ACT_ALLOW_IDENT = 0x40;
// An and rule with this flag gets one extra null child at the end of its node, counted among the
// node's children.
constexpr uint8_t RULE_ACT_ADD_BLANK = 0x80;
constexpr uint8_t RULE_ACT_OR = 0x10;
constexpr uint8_t RULE_ACT_AND = 0x20;
constexpr uint8_t RULE_ACT_LIST = 0x30;

// Arguments: kind in bits 12-15, token kind or rule id in bits 0-11.
constexpr uint16_t RULE_ARG_KIND_MASK = 0xf000;
// Twelve bits are shared by token kinds and rule ids; the rule stack then keeps a rule id in 8 of
// them.
constexpr uint16_t RULE_ARG_ARG_MASK = 0x0fff;
constexpr uint16_t RULE_ARG_TOK = 0x1000;
constexpr uint16_t RULE_ARG_RULE = 0x2000;
// When an optional rule fails inside an and rule, a null node takes its place, so the later
// children keep their positions.
constexpr uint16_t RULE_ARG_OPT_RULE = 0x3000;

// List forms (n of a list rule).
constexpr uint8_t LIST_PLAIN = 1;
// This form has no separator: each element is argument 0, and argument 1 is not read.
constexpr uint8_t LIST_ONE_OR_MORE = 2;
// The separator may also come last, as in "a, b,"; the plain form raises a syntax error there.
constexpr uint8_t LIST_WITH_END = 3;

// The count is taken at compile time from the macro's argument list, and an empty list gives 0.
template <typename... T>
constexpr size_t count_args(T...) {
    return sizeof...(T);
}

// The kind macros of grammar.h: and/or rules take their n from the argument
// count, list rules carry their form.
#define or_ (RULE_ACT_OR)
// These short names exist only while grammar.h is expanded below. They are undefined right after,
// since words such as list and rule would otherwise rewrite ordinary code further down.
#define and_ (RULE_ACT_AND)
#define and_ident (RULE_ACT_AND | RULE_ACT_ALLOW_IDENT)
#define and_blank (RULE_ACT_AND | RULE_ACT_ADD_BLANK)
#define list (RULE_ACT_LIST | LIST_PLAIN)
#define one_or_more (RULE_ACT_LIST | LIST_ONE_OR_MORE)
#define list_with_end (RULE_ACT_LIST | LIST_WITH_END)
#define none_ (0)
#define tok(t) (uint16_t)(RULE_ARG_TOK | OV_TOKEN_##t)
#define rule(r) (uint16_t)(RULE_ARG_RULE | RULE_##r)
#define opt_rule(r) (uint16_t)(RULE_ARG_OPT_RULE | RULE_##r)

// Packs a rule's action byte. An and_ident rule with two arguments becomes 0x20 | 0x40 | 2 = 0x62,
// while a list rule stays as it is because its low bits already hold the form. The count has four
// bits, so an and rule or an or rule can have at most 15 arguments.
constexpr uint8_t make_act(uint8_t kind, size_t n_args) {
    return (kind & RULE_ACT_KIND_MASK) == RULE_ACT_LIST || kind == 0 ? kind : (uint8_t)(kind | n_args);
}

// This table, the argument counts and the names all expand grammar.h in the same order, and the
// rule id indexes each of them.
constexpr uint8_t rule_act_table[] = {
#define DEF_RULE(name, kind, ...) make_act(kind, count_args(__VA_ARGS__)),
#include "py/grammar.h"
#undef DEF_RULE
};

// All arguments of all rules lie end to end here. __VA_OPT__ adds the comma only after a rule that
// has arguments, so a rule without any contributes nothing.
constexpr uint16_t rule_arg_combined_table[] = {
#define DEF_RULE(name, kind, ...) __VA_ARGS__ __VA_OPT__(, )
#include "py/grammar.h"
#undef DEF_RULE
};

constexpr size_t rule_arg_count[] = {
#define DEF_RULE(name, kind, ...) count_args(__VA_ARGS__),
#include "py/grammar.h"
#undef DEF_RULE
};

#undef or_
#undef and_
#undef and_ident
#undef and_blank
#undef list
#undef one_or_more
#undef list_with_end
#undef none_
#undef tok
#undef rule
#undef opt_rule

static_assert(sizeof(rule_act_table) == RULE_max, "one action byte per rule");
// Adding or removing a grammar argument changes this number and shifts the offset of each later
// rule, so the threshold check below has to be looked at too.
static_assert(sizeof(rule_arg_combined_table) / sizeof(uint16_t) == 452, "452 rule arguments");

// Sums the argument counts of the rules before rule_id: if rules 0 and 1 have 2 and 3 arguments,
// rule 2 starts at 5. It is evaluated at compile time, so the repeated summing costs nothing at
// run time.
constexpr size_t rule_arg_offset_full(size_t rule_id) {
    size_t offset = 0;
    for (size_t i = 0; i < rule_id; i++) {
        offset += rule_arg_count[i];
    }
    return offset;
}

// The low 8 bits of each rule's first argument index; rules from id 100 on
// add 256 (the offsets ascend, so one threshold gives the ninth bit).
struct rule_arg_offset_table_t {
    uint8_t v[RULE_max];
};
constexpr rule_arg_offset_table_t build_offset_table() {
    rule_arg_offset_table_t t{};
    for (size_t i = 0; i < RULE_max; i++) {
        // An offset of 300 is stored as 44; get_rule_arg sets bit 8 again and gets 300 back.
        t.v[i] = (uint8_t)(rule_arg_offset_full(i) & 0xff);
    }
    return t;
}
constexpr rule_arg_offset_table_t rule_arg_offset_table = build_offset_table();
// The first rule whose arguments start at index 256 or later. It moves when rules are added,
// removed or reordered ahead of it.
constexpr size_t rule_arg_offset_threshold = 100;
// Offsets never descend from one rule to the next, so testing the two rules at the threshold and
// the last rule covers the whole table.
static_assert(rule_arg_offset_full(rule_arg_offset_threshold - 1) < 256 &&
                  rule_arg_offset_full(rule_arg_offset_threshold) >= 256 &&
                  rule_arg_offset_full(RULE_max - 1) < 512,
              "argument offsets fit 8 bits plus the threshold bit");

// Returns the rule's first argument without its count: the caller takes that from the action byte.
// For a list rule argument 0 is the item and argument 1, if the form has one, the separator.
const uint16_t *get_rule_arg(uint8_t r_id) {
    size_t off = rule_arg_offset_table.v[r_id];
    if (r_id >= rule_arg_offset_threshold) {
        off |= 0x100;
    }
    return &rule_arg_combined_table[off];
}

constexpr const char *const rule_name_table[] = {
#define DEF_RULE(name, kind, ...) #name,
#include "py/grammar.h"
#undef DEF_RULE
};

// ---- parser state ----

typedef struct {
    // The line shares one word with the rule id, which leaves it 24 bits where size_t has 32.
    size_t src_line : (8 * sizeof(size_t) - 8);
    // Eight bits limit the grammar to 256 rules.
    size_t rule_id : 8;
    // The argument to go on with when the frame is resumed. In a list it counts every element
    // tried so far, separators included, so it can grow far beyond the rule's argument count.
    size_t arg_i;
} rule_stack_t;

// Starting capacities in entries. ov_parse halves them when the heap cannot supply that much.
constexpr size_t rule_stack_initial = 64;
constexpr size_t result_stack_initial = 32;
constexpr size_t stack_grow = 16;
// The smallest data size of a new chunk in bytes, so that small nodes share one allocation.
constexpr size_t chunk_min = 16;
// Strings up to this length are interned; longer ones are only looked up,
// so long literals such as doc strings never grow the string pool.
constexpr size_t string_intern_max = 10;

// The rule stack holds what is still to be matched, the result stack the finished nodes not yet
// taken up by a parent. Closed chunks hang on tree.chunk.
typedef struct {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    ov_parse_node_t *result_stack;

    ov_lexer_t *lexer;
    ov_parse_tree_t tree;
    // The chunk being filled. It is not on the tree's list until it is closed, because its union
    // holds the used count until then and the link afterwards.
    ov_parse_chunk_t *cur_chunk;
    ov_map_t consts; // names bound with const()
} parser_t;

OV_NORETURN void raise_syntax_error_at(ov_lexer_t *lex, size_t line, ov_obj_t exc) {
    ov_obj_exception_add_traceback(exc, lex->source_name, line, 0);
    nlr_raise(exc);
}

// Picks the exception from the token the lexer stands on, so it has to be called before the lexer
// moves past the offending token.
OV_NORETURN void raise_syntax_error(parser_t *parser) {
    ov_lexer_t *lex = parser->lexer;
    ov_obj_t exc;
    switch (lex->tok_kind) {
        case OV_TOKEN_INDENT:
            exc = ov_obj_new_exception_msg(&ov_type_IndentationError, OV_COMPRESSED_ROM_TEXT("unexpected indent"));
            break;
        case OV_TOKEN_DEDENT_MISMATCH:
            exc = ov_obj_new_exception_msg(&ov_type_IndentationError,
                                           OV_COMPRESSED_ROM_TEXT("unindent doesn't match any outer indent level"));
            break;
        case OV_TOKEN_MALFORMED_FSTRING:
            exc = ov_obj_new_exception_msg(&ov_type_SyntaxError, OV_COMPRESSED_ROM_TEXT("malformed f-string"));
            break;
        default:
            exc = ov_obj_new_exception_msg(&ov_type_SyntaxError, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
            break;
    }
    raise_syntax_error_at(lex, lex->tok_line, exc);
}

// Hands out bytes from the current chunk, uninitialised. With 16 bytes allocated, 12 used and 12
// requested, the chunk is grown to 28; if that is refused it is cut to 12 and closed, and a new
// chunk of 16 serves the request.
void *parser_alloc(parser_t *parser, size_t num_bytes) {
    ov_parse_chunk_t *chunk = parser->cur_chunk;
    // Nodes already built are plain pointers into the chunk, so it may change size but must not
    // move.
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        // Grow in place by exactly the request if the heap allows.
        ov_parse_chunk_t *grown = (ov_parse_chunk_t *)m_realloc_maybe(
            chunk, sizeof(ov_parse_chunk_t) + chunk->alloc + num_bytes, false);
        if (grown == nullptr) {
            // Close the chunk: shrink it to its used size and link it.
            (void)m_realloc_maybe(chunk, sizeof(ov_parse_chunk_t) + chunk->union_.used, false);
            // The used count has to be read before the link is written, since both live in the
            // same union. ov_parse_tree_clear later passes alloc as the block's size.
            chunk->alloc = chunk->union_.used;
            chunk->union_.next = parser->tree.chunk;
            parser->tree.chunk = chunk;
            chunk = nullptr;
        } else {
            // Growing by the full request, although some bytes were still free, guarantees that
            // the request fits.
            chunk->alloc += num_bytes;
        }
    }
    if (chunk == nullptr) {
        // A node larger than the minimum gets a chunk of exactly its own size, which later nodes
        // then try to extend.
        size_t alloc = num_bytes > chunk_min ? num_bytes : chunk_min;
        chunk = (ov_parse_chunk_t *)m_malloc(sizeof(ov_parse_chunk_t) + alloc);
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    uint8_t *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

// Gives back the bytes of a struct node when it is the chunk's last allocation.
void parser_free_node(parser_t *parser, ov_parse_node_t pn) {
    if (!ov_parse_node_is_struct(pn) || parser->cur_chunk == nullptr) {
        return;
    }
    ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
    // This must match the size push_result_rule and make_node_const_object asked for, as nodes
    // carry no size of their own.
    size_t size = sizeof(ov_parse_node_struct_t) + ov_parse_node_struct_num_nodes(pns) * sizeof(ov_parse_node_t);
    ov_parse_chunk_t *chunk = parser->cur_chunk;
    // Only a node that ends exactly at the fill mark of the current chunk can be given back. Any
    // other node keeps its bytes until the tree is cleared.
    if ((uint8_t *)pns + size == chunk->data + chunk->union_.used && (uint8_t *)pns >= chunk->data) {
        chunk->union_.used -= size;
    }
}

// Pushes a frame saying "go on with rule_id at argument arg_i". The array may move when it grows,
// so no pointer to a frame may be kept across this call.
void push_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        // The limit is tested only when the stack is full, so the real depth is the first capacity
        // that reaches it. It turns deeply nested source into a SyntaxError before the stack takes
        // up the heap.
        if (parser->rule_stack_alloc >= OV_PARSE_RULE_STACK_LIMIT) {
            raise_syntax_error_at(parser->lexer, parser->lexer->tok_line,
                                  ov_obj_new_exception_msg(&ov_type_SyntaxError,
                                                           OV_COMPRESSED_ROM_TEXT("too deeply nested")));
        }
        rule_stack_t *grown = m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc,
                                      parser->rule_stack_alloc + stack_grow);
        parser->rule_stack = grown;
        parser->rule_stack_alloc += stack_grow;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = src_line;
    rs->rule_id = rule_id;
    rs->arg_i = arg_i;
}

// Starts the rule named by a grammar argument at its first part. Its source line is that of the
// current token, which is the first token the rule can match.
void push_rule_from_arg(parser_t *parser, size_t arg) {
    OV_ASSERT((arg & RULE_ARG_KIND_MASK) == RULE_ARG_RULE || (arg & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE);
    push_rule(parser, parser->lexer->tok_line, (uint8_t)(arg & RULE_ARG_ARG_MASK), 0);
}

// Copies the frame's fields out, because the next push overwrites the slot. The stack must not be
// empty, which the main loop tests before each call.
uint8_t pop_rule(parser_t *parser, size_t *arg_i, size_t *src_line) {
    parser->rule_stack_top -= 1;
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top];
    *arg_i = rs->arg_i;
    *src_line = rs->src_line;
    return (uint8_t)rs->rule_id;
}

// The rule n below the top of the rule stack (0 = the top).
uint8_t peek_rule(parser_t *parser, size_t n) {
    // The rule being reduced has already been popped, so n = 0 is the rule that encloses it.
    OV_ASSERT(parser->rule_stack_top > n);
    return (uint8_t)parser->rule_stack[parser->rule_stack_top - 1 - n].rule_id;
}

// The array may move when it grows, so a pointer into the result stack is good only until the next
// push.
void push_result_node(parser_t *parser, ov_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        ov_parse_node_t *grown = m_renew(ov_parse_node_t, parser->result_stack, parser->result_stack_alloc,
                                         parser->result_stack_alloc + stack_grow);
        parser->result_stack = grown;
        parser->result_stack_alloc += stack_grow;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

ov_parse_node_t pop_result(parser_t *parser) {
    OV_ASSERT(parser->result_stack_top > 0);
    return parser->result_stack[--parser->result_stack_top];
}

// Position 0 is the most recent result, so a rule's children are met last to first.
ov_parse_node_t peek_result(parser_t *parser, size_t pos) {
    OV_ASSERT(parser->result_stack_top > pos);
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// Wraps an object in a node with one child slot that holds the object word itself, not a parse
// node. Code that walks children has to test for this kind first.
ov_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, ov_obj_t obj) {
    ov_parse_node_struct_t *pn = (ov_parse_node_struct_t *)parser_alloc(
        parser, sizeof(ov_parse_node_struct_t) + sizeof(ov_obj_t));
    pn->source_line = (uint32_t)src_line;
    // The low byte is the kind and the bits from 8 up are the child count, here 1.
    pn->kind_num_nodes = RULE_const_object | (1 << 8);
    pn->nodes[0] = (ov_parse_node_t)obj;
    return (ov_parse_node_t)pn;
}

// The leaf that stands for a constant object where one exists, else a
// const_object node.
ov_parse_node_t make_node_from_obj(parser_t *parser, size_t src_line, ov_obj_t obj) {
    // Leaves have no room for a line, so src_line matters only for the const_object case at the
    // end.
    if (ov_obj_is_small_int(obj)) {
        return ov_parse_node_make_small_int(OV_OBJ_SMALL_INT_VALUE(obj));
    }
    if (ov_obj_is_qstr(obj)) {
        return ov_parse_node_make_leaf(OV_PARSE_NODE_STRING, OV_OBJ_QSTR_VALUE(obj));
    }
    // None, True and False become the same token leaves that the keywords in the source give, so
    // later tests need only one form.
    if (obj == ov_const_none) {
        return ov_parse_node_make_leaf(OV_PARSE_NODE_TOKEN, OV_TOKEN_KW_NONE);
    }
    if (obj == ov_const_true) {
        return ov_parse_node_make_leaf(OV_PARSE_NODE_TOKEN, OV_TOKEN_KW_TRUE);
    }
    if (obj == ov_const_false) {
        return ov_parse_node_make_leaf(OV_PARSE_NODE_TOKEN, OV_TOKEN_KW_FALSE);
    }
    return make_node_const_object(parser, src_line, obj);
}

// ---- compile-time constants ----

// Modules whose integer and float attributes fold as name.attr without an
// import: only errno. The reference is weak so that the parser links (and
// folds nothing) before the errno module is part of the firmware.
} // namespace
// The declaration stands outside the unnamed namespace because a name declared inside it would
// have internal linkage and could not refer to the module defined elsewhere.
extern const ov_obj_module_t ov_module_errno __attribute__((weak));
namespace {

// Returns null for whatever does not fold, and the caller then leaves the attribute access to run
// time.
ov_obj_t compile_time_const_attr(qstr module_name, qstr attr) {
    const ov_obj_module_t *module = nullptr;
    if (module_name == OV_QSTR_errno) {
        // If the weak symbol is not defined, its address is null and the test below ends the
        // lookup.
        module = &ov_module_errno;
    }
    if (module == nullptr || module->globals == nullptr) {
        return OV_OBJ_NULL;
    }
    ov_map_elem_t *elem =
        ov_map_lookup((ov_map_t *)&module->globals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP);
    if (elem == nullptr) {
        return OV_OBJ_NULL;
    }
    ov_obj_t value = elem->value;
    // Other attributes, for instance a dict, are left alone, so that each access at run time sees
    // the module's own object.
    if (ov_obj_is_int(value) || ov_obj_is_float(value)) {
        return value;
    }
    return OV_OBJ_NULL;
}

// ---- token results ----

qstr intern_name(parser_t *parser, const char *str, size_t len) {
    // The length is checked before interning so that an overlong name is reported as a syntax
    // error at its own line.
    if (len > qstr_max_len) {
        raise_syntax_error_at(parser->lexer, parser->lexer->tok_line,
                              ov_obj_new_exception_msg(&ov_type_SyntaxError, OV_COMPRESSED_ROM_TEXT("name too long")));
    }
    return qstr_from_strn(str, len);
}

// Turns the current token into one result node without advancing the lexer; the caller does that
// afterwards, since the text is still read from the lexer's buffer here. rule_id serves only to
// decide whether a name may be replaced by a constant.
void push_result_token(parser_t *parser, uint8_t rule_id) {
    ov_lexer_t *lex = parser->lexer;
    ov_parse_node_t pn;
    switch (lex->tok_kind) {
        case OV_TOKEN_NAME: {
            qstr id = intern_name(parser, lex->vstr.buf, lex->vstr.len);
            ov_map_elem_t *elem = nullptr;
            // Only a name read by the atom rule is replaced by its const() value. Names that other
            // rules match themselves keep their spelling.
            if (rule_id == RULE_atom && parser->consts.used != 0) {
                elem = ov_map_lookup(&parser->consts, OV_OBJ_NEW_QSTR(id), OV_MAP_LOOKUP);
            }
            if (elem != nullptr) {
                pn = make_node_from_obj(parser, lex->tok_line, elem->value);
            } else {
                pn = ov_parse_node_make_leaf(OV_PARSE_NODE_ID, id);
            }
            break;
        }
        case OV_TOKEN_INTEGER: {
            ov_obj_t o = ov_parse_num_integer(lex->vstr.buf, lex->vstr.len, 0, lex);
            // A value that fits a small int becomes a leaf; a larger one needs a const_object
            // node.
            pn = make_node_from_obj(parser, lex->tok_line, o);
            break;
        }
        case OV_TOKEN_FLOAT_OR_IMAG: {
            ov_obj_t o = ov_parse_num_decimal(lex->vstr.buf, lex->vstr.len, true, false, lex);
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        case OV_TOKEN_STRING: {
            // Source bytes pass through the lexer undecoded; a str must be UTF-8.
            if (!utf8_check((const uint8_t *)lex->vstr.buf, lex->vstr.len)) {
                // The current token is still the string, so this reports "invalid syntax".
                raise_syntax_error(parser);
            }
            qstr qst;
            // The limit counts bytes. A literal of 10 bytes is always interned, while one of 11
            // becomes a leaf only if the same string is in the pools already.
            if (lex->vstr.len <= string_intern_max) {
                qst = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
            } else {
                qst = qstr_find_strn(lex->vstr.buf, lex->vstr.len);
            }
            if (qst != OV_QSTRnull) {
                pn = ov_parse_node_make_leaf(OV_PARSE_NODE_STRING, qst);
            } else {
                pn = make_node_const_object(parser, lex->tok_line, ov_obj_new_str(lex->vstr.buf, lex->vstr.len));
            }
            break;
        }
        case OV_TOKEN_BYTES:
            // Bytes may hold any values, so there is no UTF-8 check, and they never share a leaf
            // with a str.
            pn = make_node_const_object(parser, lex->tok_line,
                                        ov_obj_new_bytes((const uint8_t *)lex->vstr.buf, lex->vstr.len));
            break;
        default:
            // Keywords and operators keep only their token kind. Folding later reads the operator
            // back from this leaf.
            pn = ov_parse_node_make_leaf(OV_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

// ---- folding ----

// A number operand of arithmetic folding: a small-integer leaf, or a
// const_object holding an int or a float.
bool get_number(ov_parse_node_t pn, ov_obj_t *o) {
    // When the answer is false *o is not written. Strings and the True and False leaves are not
    // numbers here, so True + 1 is left to run time.
    if (ov_parse_node_is_small_int(pn)) {
        *o = OV_OBJ_NEW_SMALL_INT(ov_parse_node_leaf_small_int(pn));
        return true;
    }
    if (ov_parse_node_is_struct_kind(pn, RULE_const_object)) {
        ov_obj_t obj = (ov_obj_t)ov_parse_node_struct(pn)->nodes[0];
        if (ov_obj_is_int(obj) || ov_obj_is_float(obj)) {
            *o = obj;
            return true;
        }
    }
    return false;
}

// Bit length of an int operand's magnitude, for small ints exactly and for
// big ones an upper bound of 1 << 30 (never folded into larger powers).
size_t int_bits(ov_obj_t o) {
    // Big ints are not measured. The figure is far above fold_max_bits, so a left shift or a power
    // of one by a positive amount is always refused.
    if (!ov_obj_is_small_int(o)) {
        return 1u << 20;
    }
    ov_int_t v = OV_OBJ_SMALL_INT_VALUE(o);
    // A small int has fewer bits than ov_int_t, so the negation cannot overflow. For -5 the
    // magnitude 5 is 101 in binary and gives 3; zero gives 0.
    ov_uint_t m = v < 0 ? (ov_uint_t)-v : (ov_uint_t)v;
    size_t n = 0;
    while (m) {
        n++;
        m >>= 1;
    }
    return n;
}

// Folded integers are kept to a modest size: a constant of thousands of
// bits would cost more heap than the code it saves.
constexpr size_t fold_max_bits = 4096;

// True means do not fold. Only left shifts and powers of ints are limited; other operators and
// float operands pass.
bool fold_result_would_be_huge(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (!ov_obj_is_int(lhs) || !ov_obj_is_small_int(rhs)) {
        // Here one operand is a float or the right one is a big int. With two ints a shift or
        // power by such an amount is refused; with a float the result has a fixed size.
        return (op == OV_BINARY_OP_LSHIFT || op == OV_BINARY_OP_POWER) && ov_obj_is_int(lhs) && ov_obj_is_int(rhs);
    }
    ov_int_t r = OV_OBJ_SMALL_INT_VALUE(rhs);
    if (op == OV_BINARY_OP_LSHIFT) {
        // 1 << 4095 needs 1 + 4095 = 4096 bits and folds, 1 << 4096 does not. Zero and negative
        // shifts are let through; if the operation raises for one, fold_arith abandons the fold.
        return r > 0 && int_bits(lhs) + (size_t)r > fold_max_bits;
    }
    if (op == OV_BINARY_OP_POWER) {
        // A base of b bits is at least 2 ** (b - 1), so the result has at least (b - 1) * r bits.
        // For 10, b is 4 and 4096 / 3 = 1365 is the largest exponent that folds. The bases 0, 1
        // and -1 have at most one bit and never grow, which also keeps the divisor above zero.
        return r > 0 && int_bits(lhs) > 1 && (size_t)r > fold_max_bits / (int_bits(lhs) - 1);
    }
    return false;
}

// value means something only when ok is true; otherwise the nodes stay as they were parsed.
typedef struct {
    ov_obj_t value;
    bool ok;
} fold_t;

// Runs the folding operations under a catch point: an exception or a
// complex result abandons the fold.
fold_t fold_arith(uint8_t rule_id, size_t n, const ov_parse_node_t *items) {
    // Set before the catch point and written only after it is popped, so a raised exception
    // returns this unchanged failure.
    fold_t result = {OV_OBJ_NULL, false};
    nlr_buf_t nlr;
    // Every way out of this block has to call nlr_pop first, or the chain of catch points would
    // keep pointing into a stack frame that is gone.
    if (nlr_push(&nlr) == 0) {
        ov_obj_t acc = OV_OBJ_NULL;
        // For factor_2 the first item is the operator, so this leaves acc null and the factor_2
        // branch loads the operand itself.
        get_number(items[0], &acc);
        if (rule_id == RULE_expr || rule_id == RULE_xor_expr || rule_id == RULE_and_expr) {
            // These lists allow just one operator, so its token was dropped and the rule alone
            // tells it: 1 | 2 | 4 arrives as three numbers.
            ov_binary_op_t op = rule_id == RULE_expr       ? OV_BINARY_OP_OR
                                : rule_id == RULE_xor_expr ? OV_BINARY_OP_XOR
                                                           : OV_BINARY_OP_AND;
            for (size_t i = 1; i < n; i++) {
                ov_obj_t rhs = OV_OBJ_NULL;
                get_number(items[i], &rhs);
                acc = ov_binary_op(op, acc, rhs);
            }
        } else if (rule_id == RULE_power) {
            ov_obj_t rhs = OV_OBJ_NULL;
            get_number(items[1], &rhs);
            if (fold_result_would_be_huge(OV_BINARY_OP_POWER, acc, rhs)) {
                nlr_pop();
                return result;
            }
            acc = ov_binary_op(OV_BINARY_OP_POWER, acc, rhs);
        } else if (rule_id == RULE_factor_2) {
            unsigned tok = (unsigned)ov_parse_node_leaf_arg(items[0]);
            get_number(items[1], &acc);
            if (tok == OV_TOKEN_OP_TILDE) {
                // ~ is not defined for floats, so the expression is left to raise its error at run
                // time.
                if (!ov_obj_is_int(acc)) {
                    nlr_pop();
                    return result;
                }
                acc = ov_unary_op(OV_UNARY_OP_INVERT, acc);
            } else {
                acc = ov_unary_op(tok == OV_TOKEN_OP_PLUS ? OV_UNARY_OP_POSITIVE : OV_UNARY_OP_NEGATIVE, acc);
            }
        } else {
            // shift_expr, arith_expr, term: operands and operator tokens alternate.
            for (size_t i = 1; i + 1 < n; i += 2) {
                unsigned tok = (unsigned)ov_parse_node_leaf_arg(items[i]);
                // Relies on the operator tokens from OP_DBL_LESS on and the binary operators from
                // LSHIFT on being declared in the same order. Inserting into one enumeration but
                // not the other would fold with the wrong operator.
                ov_binary_op_t op = (ov_binary_op_t)(OV_BINARY_OP_LSHIFT + (tok - OV_TOKEN_OP_DBL_LESS));
                ov_obj_t rhs = OV_OBJ_NULL;
                get_number(items[i + 1], &rhs);
                // Tested before each step, since acc may have become large in the steps before.
                if (fold_result_would_be_huge(op, acc, rhs)) {
                    nlr_pop();
                    return result;
                }
                acc = ov_binary_op(op, acc, rhs);
            }
        }
        nlr_pop();
        if (ov_obj_is_int(acc) || ov_obj_is_float(acc)) {
            result.value = acc;
            result.ok = true;
        }
    }
    return result;
}

// Folds the n results on top of the stack when the rule allows it; true if
// they were replaced by one constant.
bool fold_constants(parser_t *parser, uint8_t rule_id, size_t n) {
    // Stays valid through the function because nothing is pushed until the items have been
    // dropped.
    ov_parse_node_t *items = &parser->result_stack[parser->result_stack_top - n];
    ov_obj_t folded = OV_OBJ_NULL;

    if (rule_id == RULE_expr || rule_id == RULE_xor_expr || rule_id == RULE_and_expr || rule_id == RULE_power ||
        rule_id == RULE_shift_expr || rule_id == RULE_arith_expr || rule_id == RULE_term ||
        rule_id == RULE_factor_2) {
        bool alternate = rule_id == RULE_shift_expr || rule_id == RULE_arith_expr || rule_id == RULE_term ||
                         rule_id == RULE_factor_2;
        if (rule_id == RULE_factor_2) {
            // Expects an operator leaf followed by its operand.
            if (n != 2 || !ov_parse_node_is_token(items[0])) {
                return false;
            }
            ov_obj_t o;
            if (!get_number(items[1], &o)) {
                return false;
            }
        } else {
            for (size_t i = 0; i < n; i++) {
                // Even positions must be numbers and, in the alternating rules, odd ones operator
                // leaves. For 1 + x the third item fails and nothing has been popped yet.
                bool is_operator = alternate && (i & 1);
                ov_obj_t o;
                if (is_operator ? !ov_parse_node_is_token(items[i]) : !get_number(items[i], &o)) {
                    return false;
                }
            }
        }
        fold_t f = fold_arith(rule_id, n, items);
        if (!f.ok) {
            return false;
        }
        folded = f.value;
    } else if (rule_id == RULE_atom_expr_normal) {
        // name.attr of a compile-time constant module.
        if (n != 2 || !ov_parse_node_is_id(items[0]) || !ov_parse_node_is_struct_kind(items[1], RULE_trailer_period)) {
            // The first child must be a bare name and the second a single attribute access, so
            // that the whole expression is replaced and nothing is lost.
            return false;
        }
        ov_parse_node_struct_t *trailer = ov_parse_node_struct(items[1]);
        folded = compile_time_const_attr((qstr)ov_parse_node_leaf_arg(items[0]),
                                         (qstr)ov_parse_node_leaf_arg(trailer->nodes[0]));
        if (folded == OV_OBJ_NULL) {
            return false;
        }
        // Done only after the attribute name has been read from the node; the bytes can then serve
        // the constant that replaces it.
        parser_free_node(parser, items[1]);
    } else {
        return false;
    }

    parser->result_stack_top -= n;
    push_result_node(parser, make_node_from_obj(parser, 0, folded));
    return true;
}

// Replaces the n constant results on top of the stack by one tuple constant.
bool build_tuple_from_stack(parser_t *parser, size_t src_line, size_t n) {
    // Every item is tested before the first pop, so a false return leaves the stack as it was.
    // With n = 0 the result is the empty tuple.
    for (size_t i = 0; i < n; i++) {
        if (!ov_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    ov_obj_tuple_t *tuple = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(ov_obj_new_tuple(n, nullptr));
    // The last item is on top: for 1, 2, 3 the first pop fills items[2].
    for (size_t i = n; i > 0; i--) {
        ov_parse_node_t pn = pop_result(parser);
        tuple->items[i - 1] = ov_parse_node_convert_to_obj(pn);
        // Freed after the object has been read out. Popping meets the newest node first, which is
        // the order in which chunk bytes can be given back.
        parser_free_node(parser, pn);
    }
    push_result_node(parser, make_node_const_object(parser, src_line, OV_OBJ_FROM_PTR(tuple)));
    return true;
}

// x = const(v): binds x at parse time. Returns true when the statement was
// consumed (a private name becomes a pass statement).
bool process_const_definition(parser_t *parser, size_t src_line) {
    // The caller guarantees two results: the target lies below and the assigned value on top.
    ov_parse_node_t pn0 = peek_result(parser, 1);
    ov_parse_node_t pn1 = peek_result(parser, 0);
    if (!ov_parse_node_is_id(pn0) || !ov_parse_node_is_struct_kind(pn1, RULE_atom_expr_normal)) {
        return false;
    }
    ov_parse_node_struct_t *pns1 = ov_parse_node_struct(pn1);
    // Anything but a plain call of the name const is an ordinary assignment and goes back
    // untouched.
    if (ov_parse_node_struct_num_nodes(pns1) != 2 || !ov_parse_node_is_id(pns1->nodes[0]) ||
        ov_parse_node_leaf_arg(pns1->nodes[0]) != OV_QSTR_const ||
        !ov_parse_node_is_struct_kind(pns1->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    ov_parse_node_t arg = ov_parse_node_struct(pns1->nodes[1])->nodes[0];
    // The argument has been reduced before this, so with A = const(4) the call const(A * 2)
    // arrives here holding 8. An empty const() has a null argument and is an error.
    if (!ov_parse_node_is_const(arg)) {
        raise_syntax_error_at(
            parser->lexer, pns1->source_line,
            ov_obj_new_exception_msg(&ov_type_SyntaxError, OV_COMPRESSED_ROM_TEXT("not a constant")));
    }
    qstr id = (qstr)ov_parse_node_leaf_arg(pn0);
    ov_obj_t value = ov_parse_node_convert_to_obj(arg);
    // A second const() for the same name replaces the value, and names read after that point get
    // the new one.
    ov_map_lookup(&parser->consts, OV_OBJ_NEW_QSTR(id), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;

    if (qstr_str(id)[0] == '_') {
        // A private constant never exists at run time.
        pop_result(parser);
        // Target and value both go, and the single pass node below takes their place as the
        // statement's one result.
        pop_result(parser);
        ov_parse_node_struct_t *pns = (ov_parse_node_struct_t *)parser_alloc(parser, sizeof(ov_parse_node_struct_t));
        pns->source_line = 0;
        pns->kind_num_nodes = RULE_pass_stmt;
        push_result_node(parser, (ov_parse_node_t)pns);
        return true;
    }
    // Keep the assignment with the call replaced by the value.
    pop_result(parser);
    // The stack holds two results again, so the caller can build the assignment node as usual.
    push_result_node(parser, make_node_from_obj(parser, src_line, value));
    return false;
}

// Reduces the top num_args results to the result of rule_id, folding what is constant. Every path
// leaves one result, except an unfolded testlist_comp_3c, which leaves two for testlist_comp to
// merge. By now the rule's own frame is off the rule stack.
void push_result_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    // (x) is x; only () and the tuple forms make an atom_paren node.
    if (rule_id == RULE_atom_paren) {
        // Leaving the inner result where it is also serves (1, 2), whose tuple has already been
        // folded into a const_object.
        ov_parse_node_t pn = peek_result(parser, 0);
        if (!ov_parse_node_is_null(pn) && !ov_parse_node_is_struct_kind(pn, RULE_testlist_comp)) {
            return;
        }
    }

    if (rule_id == RULE_testlist_comp) {
        ov_parse_node_t pn = peek_result(parser, 0);
        if (ov_parse_node_is_struct_kind(pn, RULE_testlist_comp_3b)) {
            // (x,) and [x,]: drop the trailing-comma node.
            pop_result(parser);
            // The node's only child is null, so no item is lost; (1,) goes on with one item and
            // becomes a one-element tuple.
            num_args -= 1;
        } else if (ov_parse_node_is_struct_kind(pn, RULE_testlist_comp_3c)) {
            // The node below is the same node and already holds every item.
            pop_result(parser);
            ov_parse_node_struct_t *pns = ov_parse_node_struct(peek_result(parser, 0));
            // Only the kind byte changes; the bits above it keep the child count.
            pns->kind_num_nodes = (pns->kind_num_nodes & ~0xffu) | RULE_testlist_comp;
            return;
        }
        // Only parentheses may become a shared constant. Between brackets the items stay separate,
        // because every evaluation has to make a new list.
        if (peek_rule(parser, 0) == RULE_atom_paren && build_tuple_from_stack(parser, src_line, num_args)) {
            return;
        }
    }

    if (rule_id == RULE_testlist_comp_3c) {
        // Below on the rule stack: testlist_comp_3b, then testlist_comp. Take
        // in the sequence's first item, which lies just below the results.
        OV_ASSERT(peek_rule(parser, 0) == RULE_testlist_comp_3b);
        OV_ASSERT(peek_rule(parser, 1) == RULE_testlist_comp);
        // For (1, 2, 3) the results are 1, 2, 3, but this rule matched only 2 and 3. Adding one
        // takes in the 1 that testlist_comp holds below them.
        num_args += 1;
        if (parser->rule_stack_top >= 3 && peek_rule(parser, 2) == RULE_atom_paren &&
            build_tuple_from_stack(parser, src_line, num_args)) {
            // The tuple is already the full content of the parentheses, so the frames of
            // testlist_comp_3b and testlist_comp are dropped and atom_paren goes on with it.
            // Resumed, they would look for results that are no longer there.
            parser->rule_stack_top -= 2;
            return;
        }
    }

    if (rule_id == RULE_or_test || rule_id == RULE_and_test) {
        // Constant operands: one that decides the result stops the walk and
        // stays; one that does not is dropped; the last always stays.
        bool stop_if_true = rule_id == RULE_or_test;
        // Compacts the operands in place: kept never passes i, so no item is overwritten before it
        // is read. In "0 or x or 2 or y" the 0 is dropped, x kept, and 2 ends the walk, which
        // leaves "x or 2".
        ov_parse_node_t *items = &parser->result_stack[parser->result_stack_top - num_args];
        size_t kept = 0;
        for (size_t i = 0; i < num_args; i++) {
            ov_parse_node_t pn = items[i];
            if (i + 1 == num_args) {
                // The last operand is the value of the expression when the others do not decide
                // it, so it has to stay even if it is constant.
                items[kept++] = pn;
                break;
            }
            if (ov_parse_node_is_const(pn)) {
                bool truth = ov_parse_node_is_const_true(pn);
                if (truth == stop_if_true) {
                    items[kept++] = pn;
                    break;
                }
                continue;
            }
            items[kept++] = pn;
        }
        parser->result_stack_top -= num_args - kept;
        num_args = kept;
        // A single operand left is the result itself and needs no node.
        if (num_args == 1) {
            return;
        }
    } else if (rule_id == RULE_not_test_2) {
        ov_parse_node_t pn = peek_result(parser, 0);
        if (ov_parse_node_is_const(pn)) {
            // The answer is a bool whatever the operand was: both not 0 and not "" become True.
            bool truth = ov_parse_node_is_const_true(pn);
            pop_result(parser);
            push_result_node(parser,
                             ov_parse_node_make_leaf(OV_PARSE_NODE_TOKEN, truth ? OV_TOKEN_KW_FALSE : OV_TOKEN_KW_TRUE));
            return;
        }
    } else if (rule_id == RULE_expr_stmt && num_args == 2) {
        if (process_const_definition(parser, src_line)) {
            return;
        }
    } else if (fold_constants(parser, rule_id, num_args)) {
        return;
    }

    if (rule_id == RULE_testlist_star_expr || rule_id == RULE_testlist || rule_id == RULE_subscriptlist) {
        // Covers tuples written without parentheses, such as x = 1, 2 or d[1, 2].
        if (build_tuple_from_stack(parser, src_line, num_args)) {
            return;
        }
    }

    ov_parse_node_struct_t *pn = (ov_parse_node_struct_t *)parser_alloc(
        parser, sizeof(ov_parse_node_struct_t) + sizeof(ov_parse_node_t) * num_args);
    pn->source_line = (uint32_t)src_line;
    // Rule id in the low byte, child count above it: three children give the id plus 0x300.
    pn->kind_num_nodes = (uint32_t)(rule_id | (num_args << 8));
    // Results come off the stack last child first, so the slots are filled from the end.
    for (size_t i = num_args; i > 0; i--) {
        pn->nodes[i - 1] = pop_result(parser);
    }
    if (rule_id == RULE_testlist_comp_3c) {
        // One copy replaces the first item, the other is testlist_comp_3b's
        // result; testlist_comp then merges them.
        push_result_node(parser, (ov_parse_node_t)pn);
    }
    push_result_node(parser, (ov_parse_node_t)pn);
}

void lexer_free_callback(void *lex) { ov_lexer_free((ov_lexer_t *)lex); }

} // namespace

// ---- constants ----

bool ov_parse_node_is_const(ov_parse_node_t pn) {
    // Each form accepted here needs its case in ov_parse_node_convert_to_obj. The last one is the
    // empty tuple; other constant tuples have already been folded into const_object nodes.
    return ov_parse_node_is_small_int(pn) || ov_parse_node_is_string(pn) ||
           ov_parse_node_is_token_kind(pn, OV_TOKEN_KW_NONE) || ov_parse_node_is_token_kind(pn, OV_TOKEN_KW_TRUE) ||
           ov_parse_node_is_token_kind(pn, OV_TOKEN_KW_FALSE) || ov_parse_node_is_token_kind(pn, OV_TOKEN_ELLIPSIS) ||
           ov_parse_node_is_struct_kind(pn, RULE_const_object) ||
           (ov_parse_node_is_struct_kind(pn, RULE_atom_paren) &&
            ov_parse_node_is_null(ov_parse_node_struct(pn)->nodes[0]));
}

// The node must pass ov_parse_node_is_const. The fallbacks depend on it: any remaining token is
// taken for the ellipsis and any remaining node for the empty tuple.
ov_obj_t ov_parse_node_convert_to_obj(ov_parse_node_t pn) {
    OV_ASSERT(ov_parse_node_is_const(pn));
    if (ov_parse_node_is_small_int(pn) || ov_parse_node_is_string(pn)) {
        // The same word as the object.
        return (ov_obj_t)pn;
    }
    if (ov_parse_node_is_token(pn)) {
        switch (ov_parse_node_leaf_arg(pn)) {
            case OV_TOKEN_KW_NONE:
                return ov_const_none;
            case OV_TOKEN_KW_FALSE:
                return ov_const_false;
            case OV_TOKEN_KW_TRUE:
                return ov_const_true;
            default:
                return ov_const_ellipsis;
        }
    }
    if (ov_parse_node_is_struct_kind(pn, RULE_const_object)) {
        return (ov_obj_t)ov_parse_node_struct(pn)->nodes[0];
    }
    return ov_const_empty_tuple;
}

// False also when the node is not constant at all, so a negative answer does not mean that the
// value is true. The same holds for ov_parse_node_is_const_true.
bool ov_parse_node_is_const_false(ov_parse_node_t pn) {
    return ov_parse_node_is_const(pn) && !ov_obj_is_true(ov_parse_node_convert_to_obj(pn));
}

bool ov_parse_node_is_const_true(ov_parse_node_t pn) {
    return ov_parse_node_is_const(pn) && ov_obj_is_true(ov_parse_node_convert_to_obj(pn));
}

// Undoes the parser's habit of leaving a one-element list as the bare element: null gives 0 nodes,
// a node of the given kind its children, and anything else itself as the only one. In that last
// case *nodes points at the caller's own variable, which has to outlive its use.
size_t ov_parse_node_extract_list(ov_parse_node_t *pn, size_t pn_kind, ov_parse_node_t **nodes) {
    if (ov_parse_node_is_null(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (ov_parse_node_is_struct_kind(*pn, (unsigned)pn_kind)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(*pn);
        *nodes = pns->nodes;
        return ov_parse_node_struct_num_nodes(pns);
    }
    *nodes = pn;
    return 1;
}

const char *ov_parse_rule_name(unsigned rule_id) {
    return rule_id < RULE_max ? rule_name_table[rule_id] : "?";
}

void ov_parse_node_print(const ov_print_t *print, ov_parse_node_t pn) {
    if (ov_parse_node_is_null(pn)) {
        ov_print_str(print, "-");
    } else if (ov_parse_node_is_small_int(pn)) {
        ov_printf(print, "%d", (int)ov_parse_node_leaf_small_int(pn));
    } else if (ov_parse_node_is_id(pn)) {
        ov_printf(print, "%q", (qstr)ov_parse_node_leaf_arg(pn));
    } else if (ov_parse_node_is_string(pn)) {
        ov_obj_print_helper(print, (ov_obj_t)pn, PRINT_REPR);
    } else if (ov_parse_node_is_token(pn)) {
        unsigned tok = (unsigned)ov_parse_node_leaf_arg(pn);
        // None, True, False and the ellipsis print as their values, other tokens as their number.
        if (ov_parse_node_is_const(pn)) {
            ov_obj_print_helper(print, ov_parse_node_convert_to_obj(pn), PRINT_REPR);
        } else {
            ov_printf(print, "tok:%u", tok);
        }
    } else {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned kind = ov_parse_node_struct_kind(pns);
        // Handled apart from the other nodes because the child is an object word, which the
        // recursion would misread as a node.
        if (kind == RULE_const_object) {
            ov_print_str(print, "const:");
            ov_obj_print_helper(print, (ov_obj_t)pns->nodes[0], PRINT_REPR);
            return;
        }
        size_t n = ov_parse_node_struct_num_nodes(pns);
        // The blank child of a scope-making rule holds the compiler's scope.
        if (rule_act_table[kind] & RULE_ACT_ADD_BLANK) {
            n -= 1;
        }
        ov_printf(print, "%s(", ov_parse_rule_name(kind));
        for (size_t i = 0; i < n; i++) {
            if (i > 0) {
                ov_print_str(print, ", ");
            }
            ov_parse_node_print(print, pns->nodes[i]);
        }
        ov_print_str(print, ")");
    }
}

// Takes over the lexer, which is freed on return and on any exception. Each turn of the loop pops
// a frame, matches what it can and, to descend, pushes its own continuation followed by the child
// rule. The caller owns the returned tree and releases it with ov_parse_tree_clear.
ov_parse_tree_t ov_parse(ov_lexer_t *lex, ov_parse_input_kind_t input_kind) {
    // The lexer is freed whatever happens from here on.
    nlr_jump_callback_node_call_function_1_t cleanup;
    cleanup.func = lexer_free_callback;
    cleanup.arg = lex;
    // The node lies in this function's stack frame, so it has to be taken off the chain again
    // before the normal return.
    nlr_push_jump_callback(&cleanup.callback, ov_call_function_1_from_nlr_jump_callback);

    parser_t parser;
    parser.rule_stack_alloc = rule_stack_initial;
    parser.rule_stack_top = 0;
    parser.rule_stack = nullptr;
    while (parser.rule_stack_alloc >= 2 &&
           (parser.rule_stack = m_new_maybe(rule_stack_t, parser.rule_stack_alloc)) == nullptr) {
        // Tries 64, 32 and so on down to 2 entries. After a failure at 2 the count is 1, the loop
        // ends, and the null pointer is caught below.
        parser.rule_stack_alloc /= 2;
    }
    parser.result_stack_alloc = result_stack_initial;
    parser.result_stack_top = 0;
    parser.result_stack = nullptr;
    while (parser.result_stack_alloc >= 2 &&
           (parser.result_stack = m_new_maybe(ov_parse_node_t, parser.result_stack_alloc)) == nullptr) {
        parser.result_stack_alloc /= 2;
    }
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        ov_raise_msg(&ov_type_MemoryError, OV_COMPRESSED_ROM_TEXT("Unable to init parser"));
    }
    parser.lexer = lex;
    parser.tree.root = OV_PARSE_NODE_NULL;
    parser.tree.chunk = nullptr;
    parser.cur_chunk = nullptr;
    // Size 0 delays the table's memory until the first const() definition.
    ov_map_init(&parser.consts, 0);

    uint8_t top_level_rule = input_kind == OV_PARSE_SINGLE_INPUT ? RULE_single_input
                             : input_kind == OV_PARSE_EVAL_INPUT ? RULE_eval_input
                                                                 : RULE_file_input;
    push_rule(&parser, lex->tok_line, top_level_rule, 0);

    // Tells a resumed frame how its child ended: set means that the child failed without consuming
    // a token.
    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t i;
        size_t rule_src_line;
        // i is the part to go on with, so a child this frame was waiting for is part i - 1.
        uint8_t rule_id = pop_rule(&parser, &i, &rule_src_line);
        uint8_t rule_act = rule_act_table[rule_id];
        const uint16_t *rule_arg = get_rule_arg(rule_id);
        size_t n = rule_act & RULE_ACT_ARG_MASK;

        switch (rule_act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR: {
                if (i > 0 && !backtrack) {
                    // The alternative's result is already on the stack and serves as the result of
                    // the or rule.
                    break; // an alternative matched
                }
                backtrack = false;
                bool pushed = false;
                for (; i < n; i++) {
                    uint16_t kind = rule_arg[i] & RULE_ARG_KIND_MASK;
                    if (kind == RULE_ARG_TOK) {
                        if (lex->tok_kind == (rule_arg[i] & RULE_ARG_ARG_MASK)) {
                            // In an or rule every matched token gives a result, because which one
                            // it was carries meaning, as with operators.
                            push_result_token(&parser, rule_id);
                            ov_lexer_to_next(lex);
                            pushed = true;
                            break;
                        }
                    } else {
                        // No frame is kept for the last alternative: there is nothing left to try
                        // after it, so its success or failure goes straight to the enclosing rule.
                        // push_result_rule counts on this when it looks at the frames below.
                        if (i + 1 < n) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, rule_arg[i]);
                        pushed = true;
                        break;
                    }
                }
                if (!pushed) {
                    backtrack = true;
                }
                break;
            }

            case RULE_ACT_AND: {
                if (backtrack) {
                    // Part i - 1 failed.
                    OV_ASSERT(i > 0);
                    if ((rule_arg[i - 1] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                        // Holds the place of the missing part so that each child keeps a fixed
                        // index.
                        push_result_node(&parser, OV_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i > 1) {
                        // The lexer cannot go back, so a rule may fail quietly only at its first
                        // part.
                        raise_syntax_error(&parser); // tokens were consumed
                    } else {
                        break; // the rule fails; backtrack stays set
                    }
                }
                // Also set when the first token does not match: in both cases the completion code
                // below must not run yet.
                bool descended = false;
                for (; i < n; i++) {
                    if ((rule_arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        unsigned tok_kind = rule_arg[i] & RULE_ARG_ARG_MASK;
                        if (lex->tok_kind == tok_kind) {
                            // Of the tokens an and rule matches only names give a result; keywords
                            // and punctuation are implied by the rule.
                            if (tok_kind == OV_TOKEN_NAME) {
                                push_result_token(&parser, rule_id);
                            }
                            ov_lexer_to_next(lex);
                        } else if (i > 0) {
                            raise_syntax_error(&parser);
                        } else {
                            // Nothing has been consumed, so the enclosing rule may try something
                            // else.
                            backtrack = true;
                            descended = true; // fails
                            break;
                        }
                    } else {
                        // The continuation goes below the child, so it is popped again once the
                        // child has finished.
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, rule_arg[i]);
                        descended = true;
                        break;
                    }
                }
                if (descended) {
                    break;
                }

                // Every part matched.
                if (input_kind != OV_PARSE_SINGLE_INPUT && rule_id == RULE_expr_stmt &&
                    ov_parse_node_is_null(peek_result(&parser, 0))) {
                    // The null on top means that no assignment follows the expression. A bare name
                    // is kept, since evaluating it can raise NameError, and single input is left
                    // out because there the value of the expression is shown.
                    ov_parse_node_t p = peek_result(&parser, 1);
                    if ((ov_parse_node_is_leaf(p) && !ov_parse_node_is_id(p)) ||
                        ov_parse_node_is_struct_kind(p, RULE_const_object)) {
                        // A lone constant, such as a doc string, makes no code.
                        pop_result(&parser);
                        // Both the expression and the null go, and the pass node becomes the
                        // statement's only result.
                        pop_result(&parser);
                        push_result_rule(&parser, rule_src_line, RULE_pass_stmt, 0);
                        break;
                    }
                }

                size_t num_children = 0;
                size_t num_not_nil = 0;
                // Runs backwards because the last child is on top. Each rule part has left exactly
                // one result, null or not, and of the tokens only a NAME has.
                for (size_t x = n; x > 0;) {
                    x--;
                    if ((rule_arg[x] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if ((rule_arg[x] & RULE_ARG_ARG_MASK) == OV_TOKEN_NAME) {
                            num_children++;
                            num_not_nil++;
                        }
                    } else {
                        if (!ov_parse_node_is_null(peek_result(&parser, num_children))) {
                            num_not_nil++;
                        }
                        num_children++;
                    }
                }
                // With no non-null child at all a node is still built, which is how "(x,)" gets
                // the testlist_comp_3b node looked for in push_result_rule.
                if (num_not_nil == 1 && (rule_act & RULE_ACT_ALLOW_IDENT)) {
                    ov_parse_node_t pn = OV_PARSE_NODE_NULL;
                    for (size_t x = 0; x < num_children; x++) {
                        ov_parse_node_t pn2 = pop_result(&parser);
                        if (!ov_parse_node_is_null(pn2)) {
                            pn = pn2;
                        }
                    }
                    push_result_node(&parser, pn);
                } else {
                    if (rule_act & RULE_ACT_ADD_BLANK) {
                        push_result_node(&parser, OV_PARSE_NODE_NULL);
                        // The blank has to be counted, since ov_parse_node_print and other readers
                        // subtract it again.
                        num_children++;
                    }
                    push_result_rule(&parser, rule_src_line, rule_id, num_children);
                }
                break;
            }

            default: {
                OV_ASSERT((rule_act & RULE_ACT_KIND_MASK) == RULE_ACT_LIST);
                // n: LIST_PLAIN, LIST_ONE_OR_MORE or LIST_WITH_END.
                bool had_trailing_sep = false;
                bool descended = false;
                if (!backtrack) {
                    for (;;) {
                        // Even elements are items and odd ones separators, except in the form
                        // without separators.
                        size_t arg_idx = (n != LIST_ONE_OR_MORE && (i & 1)) ? 1 : 0;
                        uint16_t arg = rule_arg[arg_idx];
                        if ((arg & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                            if (lex->tok_kind == (arg & RULE_ARG_ARG_MASK)) {
                                // A separator token leaves no result, while a separator that is a
                                // rule, such as + or -, does.
                                if (arg_idx == 0) {
                                    push_result_token(&parser, rule_id);
                                }
                                ov_lexer_to_next(lex);
                                i++;
                                continue;
                            }
                            // Counts the failed element too. A child rule that fails resumes at i
                            // + 1, so the code below finds the failed element at i - 1 in both
                            // cases.
                            i++;
                            backtrack = true;
                        } else {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, arg);
                            descended = true;
                        }
                        break;
                    }
                }
                if (descended) {
                    break;
                }
                // Element i - 1 failed.
                OV_ASSERT(i > 0);
                // Nothing was consumed, and backtrack stays set for the enclosing rule.
                if (i == 1) {
                    break; // the first item failed: the list fails
                }
                // At least one item has matched, so from here on the list either succeeds or
                // raises.
                backtrack = false;
                if (n != LIST_ONE_OR_MORE && (i & 1) == 0) {
                    // A separator failed: the list ends.
                } else if (n != LIST_ONE_OR_MORE) {
                    // An item after a separator failed.
                    if (n == LIST_WITH_END) {
                        had_trailing_sep = true;
                    } else {
                        // The separator is already consumed and cannot be given back.
                        raise_syntax_error(&parser);
                    }
                }
                size_t num_elems;
                if (n != LIST_ONE_OR_MORE && (rule_arg[1] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                    // For "a, b" the missing second comma is element 3, so i is 4 and there are 2
                    // items. For "a, b," the missing item is element 4, so i is 5 and the count is
                    // again 2.
                    num_elems = i / 2; // token separators are not results
                } else {
                    // Only the failed element is left out. In 1 + 2 the missing second operator
                    // gives i = 4, and the three results are 1, the operator and 2.
                    num_elems = i - 1;
                }
                if (num_elems == 1 && !had_trailing_sep) {
                    // A one-element list is that element.
                } else {
                    // A single element with a trailing separator also comes here, because "x," is
                    // a tuple while "x" is not.
                    push_result_rule(&parser, rule_src_line, rule_id, num_elems);
                }
                break;
            }
        }
    }

    // The values are already in the tree wherever the names were used, so the table is no longer
    // needed.
    ov_map_deinit(&parser.consts);

    // Close the last chunk.
    if (parser.cur_chunk != nullptr) {
        ov_parse_chunk_t *chunk = parser.cur_chunk;
        (void)m_realloc_maybe(chunk, sizeof(ov_parse_chunk_t) + chunk->union_.used, false);
        // As in parser_alloc, the used count must be saved before the link overwrites it.
        chunk->alloc = chunk->union_.used;
        chunk->union_.next = parser.tree.chunk;
        parser.tree.chunk = chunk;
        parser.cur_chunk = nullptr;
    }

    // Catches both source left over after the start rule and a start rule that failed at its first
    // token and left no result.
    if (lex->tok_kind != OV_TOKEN_END || parser.result_stack_top == 0) {
        raise_syntax_error(&parser);
    }
    OV_ASSERT(parser.result_stack_top == 1);
    parser.tree.root = parser.result_stack[0];

    if (input_kind == OV_PARSE_EVAL_INPUT && !ov_parse_node_is_struct_kind(parser.tree.root, RULE_eval_input)) {
        // Without its NEWLINE the eval_input rule left the bare expression;
        // the compiler tells an expression from a module by this node.
        size_t size = sizeof(ov_parse_node_struct_t) + 2 * sizeof(ov_parse_node_t);
        // The last chunk is closed by now, so the wrapper gets a chunk of its own, linked in like
        // the others so that clearing the tree frees it.
        ov_parse_chunk_t *chunk = (ov_parse_chunk_t *)m_malloc(sizeof(ov_parse_chunk_t) + size);
        chunk->alloc = size;
        ov_parse_node_struct_t *pns = (ov_parse_node_struct_t *)chunk->data;
        pns->source_line = (uint32_t)lex->tok_line;
        pns->kind_num_nodes = RULE_eval_input | (2 << 8);
        pns->nodes[0] = parser.tree.root;
        // The second slot stands for the absent NEWLINE part, so the node has the two children its
        // count promises.
        pns->nodes[1] = OV_PARSE_NODE_NULL;
        chunk->union_.next = parser.tree.chunk;
        parser.tree.chunk = chunk;
        parser.tree.root = (ov_parse_node_t)pns;
    }

    // The sizes passed are the current capacities, not the initial ones, as both stacks may have
    // grown or started smaller.
    m_del(ov_parse_node_t, parser.result_stack, parser.result_stack_alloc);
    m_del(rule_stack_t, parser.rule_stack, parser.rule_stack_alloc);

    // Frees the lexer.
    nlr_pop_jump_callback(true);
    return parser.tree;
}

// Frees the chunks and with them every node, so neither tree->root nor a node taken from it may be
// used afterwards.
void ov_parse_tree_clear(ov_parse_tree_t *tree) {
    ov_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // The link has to be read before the chunk that holds it is freed.
        ov_parse_chunk_t *next = chunk->union_.next;
        m_del(uint8_t, chunk, sizeof(ov_parse_chunk_t) + chunk->alloc);
        chunk = next;
    }
    // Makes a second call on the same tree do nothing.
    tree->chunk = nullptr;
}
