// The parser: tokens into a tree of one-word parse nodes, with constant
// folding on the way. Struct nodes are packed into large chunks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/lexer.h"
#include "py/obj.h"

// A parse node is one word:
//   0                       null (an absent optional part)
//   ...xxxx1                small-integer leaf (the small-int object word)
//   ...0010                 identifier leaf, qstr above bit 4
//   ...0110                 string leaf, qstr above bit 4 (the interned-string object word)
//   ...1010                 token leaf, token kind above bit 4
//   ...xx00 (not 0)         pointer to an ov_parse_node_struct_t
typedef uintptr_t ov_parse_node_t;

#define OV_PARSE_NODE_NULL (0)
#define OV_PARSE_NODE_SMALL_INT (0x1)
#define OV_PARSE_NODE_ID (0x02)
#define OV_PARSE_NODE_STRING (0x06)
#define OV_PARSE_NODE_TOKEN (0x0a)

typedef struct {
    uint32_t source_line;
    uint32_t kind_num_nodes; // rule id in bits 0-7, number of children above
    ov_parse_node_t nodes[];
} ov_parse_node_struct_t;

// Rule ids, from the grammar.
enum : uint8_t {
#define DEF_RULE(name, kind, ...) RULE_##name,
#include "py/grammar.h"
#undef DEF_RULE
    RULE_max
};
static_assert(RULE_yield_expr == 57 && RULE_const_object == 58 && RULE_generic_colon_test == 59 &&
                  RULE_yield_arg_from == 175 && RULE_max == 176,
              "rule ids are fixed");

static inline bool ov_parse_node_is_null(ov_parse_node_t pn) { return pn == 0; }
static inline bool ov_parse_node_is_small_int(ov_parse_node_t pn) { return (pn & 0x1) != 0; }
static inline bool ov_parse_node_is_id(ov_parse_node_t pn) { return (pn & 0x0f) == OV_PARSE_NODE_ID; }
static inline bool ov_parse_node_is_string(ov_parse_node_t pn) { return (pn & 0x0f) == OV_PARSE_NODE_STRING; }
static inline bool ov_parse_node_is_token(ov_parse_node_t pn) { return (pn & 0x0f) == OV_PARSE_NODE_TOKEN; }
static inline bool ov_parse_node_is_token_kind(ov_parse_node_t pn, unsigned k) {
    return pn == (((ov_parse_node_t)k << 4) | OV_PARSE_NODE_TOKEN);
}
static inline bool ov_parse_node_is_leaf(ov_parse_node_t pn) { return (pn & 3) != 0; }
static inline bool ov_parse_node_is_struct(ov_parse_node_t pn) { return pn != 0 && (pn & 3) == 0; }
static inline ov_parse_node_struct_t *ov_parse_node_struct(ov_parse_node_t pn) {
    return (ov_parse_node_struct_t *)pn;
}
static inline unsigned ov_parse_node_struct_kind(const ov_parse_node_struct_t *pns) {
    return pns->kind_num_nodes & 0xff;
}
static inline size_t ov_parse_node_struct_num_nodes(const ov_parse_node_struct_t *pns) {
    return pns->kind_num_nodes >> 8;
}
static inline bool ov_parse_node_is_struct_kind(ov_parse_node_t pn, unsigned kind) {
    return ov_parse_node_is_struct(pn) && ov_parse_node_struct_kind(ov_parse_node_struct(pn)) == kind;
}
static inline ov_int_t ov_parse_node_leaf_small_int(ov_parse_node_t pn) { return ((ov_int_t)pn) >> 1; }
// The qstr of an identifier or string leaf, the kind of a token leaf.
static inline uintptr_t ov_parse_node_leaf_arg(ov_parse_node_t pn) { return pn >> 4; }
static inline ov_parse_node_t ov_parse_node_make_leaf(uintptr_t kind, uintptr_t arg) { return (arg << 4) | kind; }
static inline ov_parse_node_t ov_parse_node_make_small_int(ov_int_t v) {
    return (ov_parse_node_t)(((ov_uint_t)v << 1) | 1);
}

typedef enum {
    OV_PARSE_SINGLE_INPUT = 0,
    OV_PARSE_FILE_INPUT = 1,
    OV_PARSE_EVAL_INPUT = 2,
} ov_parse_input_kind_t;

// A chunk of struct nodes. While it is being filled union_.used counts the
// bytes taken; once closed, union_.next links the tree's chunks.
typedef struct ov_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        struct ov_parse_chunk_t *next;
    } union_;
    uint8_t data[];
} ov_parse_chunk_t;

typedef struct {
    ov_parse_node_t root;
    ov_parse_chunk_t *chunk;
} ov_parse_tree_t;

// Takes ownership of the lexer: it is freed on success and when an
// exception leaves the parser.
ov_parse_tree_t ov_parse(ov_lexer_t *lex, ov_parse_input_kind_t input_kind);
void ov_parse_tree_clear(ov_parse_tree_t *tree);

bool ov_parse_node_is_const(ov_parse_node_t pn);
bool ov_parse_node_is_const_false(ov_parse_node_t pn);
bool ov_parse_node_is_const_true(ov_parse_node_t pn);
ov_obj_t ov_parse_node_convert_to_obj(ov_parse_node_t pn);
// 0 for null; the children of a struct node of rule pn_kind; otherwise 1
// with nodes pointing at pn itself.
size_t ov_parse_node_extract_list(ov_parse_node_t *pn, size_t pn_kind, ov_parse_node_t **nodes);

// Name of a rule, for the tree dump.
const char *ov_parse_rule_name(unsigned rule_id);
// Writes a tree on one line: leaves as their value (names bare, strings
// quoted, other tokens as tok:<kind>), constants as const:<repr>, struct
// nodes as rule(child, ...); blank scope children are left out.
void ov_parse_node_print(const ov_print_t *print, ov_parse_node_t pn);

// Nesting limit of the parser's rule stack: deeper input is a syntax error,
// which also keeps the compiler's recursion over the tree bounded.
#define OV_PARSE_RULE_STACK_LIMIT (1600)
