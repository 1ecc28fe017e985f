// Scope records and the closing-over of names by inner functions.
#include "py/scope.h"

#include "py/emitglue.h"
#include "py/gc.h"

namespace {

// Capacity grows by a fixed step, not by doubling: 4 entries, then 10, then 16.
constexpr uint16_t id_info_initial = 4;
constexpr uint16_t id_info_grow = 6;

// Fixed names of the scopes that have no name in the source.
constexpr uint16_t scope_simple_name_table[] = {
    OV_QSTR__lt_module_gt_,  0, OV_QSTR__lt_lambda_gt_, OV_QSTR__lt_listcomp_gt_,
    OV_QSTR__lt_dictcomp_gt_, OV_QSTR__lt_setcomp_gt_, OV_QSTR__lt_genexpr_gt_,
};

// A function or class scope is named after its NAME child.
qstr scope_name_from_node(ov_parse_node_t pn) {
    ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
    return (qstr)ov_parse_node_leaf_arg(pns->nodes[0]);
}

} // namespace

scope_t *scope_new(scope_kind_t kind, ov_parse_node_t pn, uint16_t emit_options) {
    // The record starts zeroed, so parent is null and id_info_len is 0. The caller has to link
    // parent before names can be closed over or slots numbered.
    scope_t *scope = m_new0(scope_t, 1);
    scope->kind = kind;
    scope->pn = pn;
    if (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) {
        scope->simple_name = (uint16_t)scope_name_from_node(pn);
    } else {
        // Indexed by kind, so the table order must follow scope_kind_t. The 0 at index 1 holds the
        // place of SCOPE_CLASS, and SCOPE_FUNCTION (7) would lie past the end; both take the
        // branch above.
        scope->simple_name = scope_simple_name_table[kind];
    }
    scope->raw_code = ov_emit_glue_new_raw_code();
    scope->emit_options = emit_options;
    scope->id_info_alloc = id_info_initial;
    scope->id_info = m_new(id_info_t, scope->id_info_alloc);
    return scope;
}

// Releases the identifier array and the record itself; raw_code is not released here.
void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del(scope_t, scope, 1);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

// The result points into the scope's array. A later add can move that array, so don't keep the
// pointer across one. For a name already present, kind is ignored and the entry stays as it was.
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind, bool *added) {
    id_info_t *id = scope_find(scope, qst);
    if (id != nullptr) {
        if (added) {
            *added = false;
        }
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        // m_renew needs the old count as well as the new one, so id_info_alloc is raised only
        // afterwards.
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc, scope->id_info_alloc + id_info_grow);
        scope->id_info_alloc += id_info_grow;
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    if (added) {
        *added = true;
    }
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    // Search the enclosing scopes outward, stopping before the module.
    scope_t *found = nullptr;
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 != nullptr) {
            // The nearest scope that knows the name decides: a global entry there ends the search
            // even if a scope further out binds the name. Enclosing scopes therefore need their
            // kinds settled before inner ones.
            if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
                found = s;
            }
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    // id stays valid through the loop below, which adds entries to enclosing scopes only. If h
    // inside g inside f uses f's x, then h's x becomes free, g gains a free x, and f's x turns
    // from local to cell.
    id->kind = ID_INFO_KIND_FREE;
    // Every scope between gets the name: as a free variable where it is new,
    // and the binding scope's local becomes a cell.
    for (scope_t *s = scope->parent;; s = s->parent) {
        bool added;
        id_info_t *id2 = scope_find_or_add_id(s, id->qst, ID_INFO_KIND_FREE, &added);
        if (!added) {
            if (id2->kind == ID_INFO_KIND_LOCAL) {
                id2->kind = ID_INFO_KIND_CELL;
            }
            break;
        }
        if (s == found) {
            break;
        }
    }
}

// Numbers the frame slots of a scope's locals, cells and free variables.
void scope_compute_things(scope_t *scope) {
    // The * parameter goes after every other parameter except **.
    if (scope->scope_flags & OV_SCOPE_FLAG_VARARGS) {
        id_info_t *id_param = nullptr;
        // Walking backwards, the first plain parameter met is the last one, and the * parameter
        // swaps places with it: a, *b, c, d becomes a, d, c, *b.
        for (size_t i = scope->id_info_len; i-- > 0;) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (id_param != nullptr) {
                    id_info_t tmp = *id_param;
                    *id_param = *id;
                    *id = tmp;
                }
                break;
            }
            if (id_param == nullptr && id->flags == ID_FLAG_IS_PARAM) {
                id_param = id;
            }
        }
    }

    scope->num_locals = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope_is_function_like(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // Parameters are tested by flag because one that an inner scope closes over has kind CELL,
        // yet must keep its argument slot. With entries a (parameter, cell), c (cell), x (local),
        // this pass gives a 0 and x 1, and the next gives c 2.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    // Free variables come first, as extra leading arguments, in the order of
    // the enclosing scope's cells and free variables.
    if (scope->parent != nullptr) {
        uint16_t num_free = 0;
        scope_t *parent = scope->parent;
        // Numbering follows the parent's array as it stands now, so any * swap in the parent must
        // come first.
        for (size_t i = 0; i < parent->id_info_len; i++) {
            id_info_t *id = &parent->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < scope->id_info_len; j++) {
                id_info_t *id2 = &scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    // Only names this scope uses take a number: if the parent has cells x and y
                    // and only y is free here, y gets 0.
                    id2->local_num = num_free++;
                    break;
                }
            }
        }
        if (num_free > 0) {
            for (size_t i = 0; i < scope->id_info_len; i++) {
                id_info_t *id = &scope->id_info[i];
                if (id->kind != ID_INFO_KIND_FREE || (id->flags & ID_FLAG_IS_PARAM)) {
                    // Makes room for the free variables in front: with two of them, a parameter in
                    // slot 0 moves to slot 2.
                    id->local_num += num_free;
                }
            }
            // This adds to the existing count, while num_locals is recounted from 0, so the
            // function must run only once per scope.
            scope->num_pos_args += num_free;
            scope->num_locals += num_free;
        }
    }
}
