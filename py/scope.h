// Scopes of the compiler: one per code unit, with the identifiers it uses
// and how each one is reached (global, local slot, cell, free variable).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/parse.h"

typedef enum : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
} scope_kind_t;

// Kinds from SCOPE_LAMBDA on run in their own frame with fast locals.
static inline bool scope_is_function_like(scope_kind_t kind) { return kind >= SCOPE_LAMBDA; }
static inline bool scope_is_comprehension(scope_kind_t kind) {
    return kind >= SCOPE_LIST_COMP && kind <= SCOPE_GEN_EXPR;
}

enum {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,          // used, never assigned here
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2, // assigned in a module or class scope
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,          // declared global, or a global used in a function
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5, // a local that an inner scope closes over
    ID_INFO_KIND_FREE = 6, // a variable of an enclosing function
};

enum {
    ID_FLAG_IS_PARAM = 0x01,
    ID_FLAG_IS_STAR_PARAM = 0x02,
    ID_FLAG_IS_DBL_STAR_PARAM = 0x04,
};

typedef struct {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
} id_info_t;

typedef struct scope_t {
    scope_kind_t kind;
    struct scope_t *parent;
    struct scope_t *next;
    ov_parse_node_t pn;
    ov_raw_code_t *raw_code;
    uint16_t simple_name;
    uint16_t scope_flags; // OV_SCOPE_FLAG_*
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
} scope_t;

scope_t *scope_new(scope_kind_t kind, ov_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
// With kind: the identifier, added with that kind when new (*added tells).
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind, bool *added);
id_info_t *scope_find(scope_t *scope, qstr qst);
// The outermost scope's entry for qst, or null.
id_info_t *scope_find_global(scope_t *scope, qstr qst);
// A name used but not assigned here: if an enclosing function binds it,
// it becomes a free variable and the binding scope's local a cell.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);
// Numbers the frame slots once every scope's names are classified: the *
// parameter after the others, locals and parameters, then cells, and the
// free variables first of all, as leading arguments in the order of the
// enclosing scope's cells and free variables.
void scope_compute_things(scope_t *scope);
