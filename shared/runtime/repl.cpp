// Questions the REPL asks about typed text: does the statement go on (open
// brackets, strings, blocks), and which names complete the one at the cursor.
#include "shared/runtime/repl.h"

#include <string.h>

#include "py/nlr.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/ovprint.h"
#include "py/ovstate.h"
#include "py/qstr.h"
#include "py/runtime.h"

namespace {

bool is_ident_byte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Statements that a block follows; such a statement ends with an empty line.
constexpr const char *compound_keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};

bool starts_with_compound_keyword(const char *input) {
    if (input[0] == '@') {
        return true;
    }
    for (const char *kw : compound_keywords) {
        size_t n = strlen(kw);
        if (strncmp(input, kw, n) == 0 && !is_ident_byte((uint8_t)input[n])) {
            return true;
        }
    }
    return false;
}

enum quote_t { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE };

// ---- completion ----

bool is_name_byte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

constexpr char import_str[] = "import ";
constexpr size_t import_len = sizeof(import_str) - 1;

size_t qstr_count() { return OV_STATE_VM(last_pool)->total_prev_len + OV_STATE_VM(last_pool)->len; }

// The attribute attr of obj, or null when loading it fails in any way.
ov_obj_t load_attr_quietly(ov_obj_t obj, qstr attr) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t value = ov_load_attr(obj, attr);
        nlr_pop();
        return value;
    }
    return OV_OBJ_NULL;
}

// What the candidates are checked against: the attributes of an object, or
// the names of the built-in modules.
struct completion_source_t {
    ov_obj_t obj;
    ov_obj_t module_names; // a list, or null for attributes
};

bool has_name(const completion_source_t *src, qstr q) {
    if (src->module_names != OV_OBJ_NULL) {
        size_t n;
        ov_obj_t *items;
        ov_obj_list_get(src->module_names, &n, &items);
        for (size_t i = 0; i < n; i++) {
            if (items[i] == OV_OBJ_NEW_QSTR(q)) {
                return true;
            }
        }
        return false;
    }
    // Looking names up must not print warnings or let anything escape.
    uintptr_t warnings = OV_STATE_THREAD(warnings_action);
    OV_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
    ov_obj_t dest[2];
    ov_load_method_protected(src->obj, q, dest, true);
    OV_STATE_THREAD(warnings_action) = warnings;
    return dest[0] != OV_OBJ_NULL;
}

// A name is a candidate for prefix s when it starts with s (with an empty
// prefix: when it is not private) and the source has it.
bool is_candidate(const completion_source_t *src, qstr q, const char *s, size_t s_len, const char **name,
                  size_t *name_len) {
    size_t len;
    const char *text = (const char *)qstr_data(q, &len);
    if (len == 0 || len < s_len || strncmp(text, s, s_len) != 0 || (s_len == 0 && text[0] == '_')) {
        return false;
    }
    if (!has_name(src, q)) {
        return false;
    }
    *name = text;
    *name_len = len;
    return true;
}

constexpr size_t column_width = 16;
constexpr size_t max_line_len = 64;

void print_candidates(const completion_source_t *src, const char *s, size_t s_len, const ov_print_t *print) {
    size_t line_len = 0;
    bool first = true;
    size_t n_qstr = qstr_count();
    for (qstr q = 2; q < n_qstr; q++) {
        const char *name;
        size_t len;
        if (!is_candidate(src, q, s, s_len, &name, &len)) {
            continue;
        }
        size_t gap = column_width - line_len % column_width;
        if (gap < 2) {
            gap += column_width;
        }
        if (first || line_len + gap + len > max_line_len) {
            print->print_strn(print->data, "\n", 1);
            line_len = 0;
        } else {
            for (size_t i = 0; i < gap; i++) {
                print->print_strn(print->data, " ", 1);
            }
            line_len += gap;
        }
        print->print_strn(print->data, name, len);
        line_len += len;
        first = false;
    }
    print->print_strn(print->data, "\n", 1);
}

} // namespace

bool ov_repl_continue_with_input(const char *input) {
    if (input[0] == '\0') {
        return false;
    }
    bool compound = starts_with_compound_keyword(input);
    quote_t quote = Q_NONE;
    int paren = 0, bracket = 0, brace = 0;
    size_t len = 0;
    for (const char *i = input; *i != '\0'; i++, len++) {
        char c = *i;
        if (c == '\'' || c == '"') {
            quote_t single = c == '\'' ? Q_1_SINGLE : Q_1_DOUBLE;
            quote_t triple = c == '\'' ? Q_3_SINGLE : Q_3_DOUBLE;
            if (i[1] == c && i[2] == c && (quote == Q_NONE || quote == triple)) {
                quote = quote == Q_NONE ? triple : Q_NONE;
                i += 2;
                len += 2;
            } else if (quote == Q_NONE || quote == single) {
                quote = quote == Q_NONE ? single : Q_NONE;
            }
        } else if (c == '\\' && quote != Q_NONE && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            i++;
            len++;
        } else if (quote == Q_NONE) {
            paren += c == '(' ? 1 : c == ')' ? -1 : 0;
            bracket += c == '[' ? 1 : c == ']' ? -1 : 0;
            brace += c == '{' ? 1 : c == '}' ? -1 : 0;
        }
    }
    char last = input[len - 1];
    if (quote == Q_3_SINGLE || quote == Q_3_DOUBLE) {
        return true;
    }
    if (quote == Q_NONE && (paren > 0 || bracket > 0 || brace > 0)) {
        return true;
    }
    if (last == '\\') {
        return true;
    }
    return compound && last != '\n';
}

int ov_repl_autocomplete(const char *str, size_t len, const ov_print_t *print, const char **compl_str) {
    const char *top = str + len;
    const char *org = top;
    while (org > str && is_name_byte((uint8_t)org[-1])) {
        org--;
    }

    // Every segment before a dot must name an attribute of the one before it.
    ov_obj_t obj = ov_module_get_builtin(OV_QSTR___main__, false);
    const char *s = org;
    for (const char *p = org; p < top; p++) {
        if (*p != '.') {
            continue;
        }
        qstr q = qstr_find_strn(s, (size_t)(p - s));
        if (q == 0) {
            return 0;
        }
        obj = load_attr_quietly(obj, q);
        if (obj == OV_OBJ_NULL) {
            return 0;
        }
        s = p + 1;
    }
    size_t s_len = (size_t)(top - s);

    completion_source_t src = {obj, OV_OBJ_NULL};
    if (len > import_len - 1 && strncmp(str, import_str, import_len) == 0) {
        src.module_names = ov_module_builtin_names();
    }

    const char *first = nullptr;
    size_t n_candidates = 0, common = 0;
    size_t n_qstr = qstr_count();
    for (qstr q = 2; q < n_qstr; q++) {
        const char *name;
        size_t name_len;
        if (!is_candidate(&src, q, s, s_len, &name, &name_len)) {
            continue;
        }
        if (n_candidates++ == 0) {
            first = name;
            common = name_len;
        } else {
            size_t n = 0;
            while (n < common && n < name_len && first[n] == name[n]) {
                n++;
            }
            common = n;
        }
    }

    if (n_candidates == 0) {
        // Nothing to offer: a start of the word "import" at the start of
        // the line becomes that word.
        if (s == str && s_len > 0 && s_len < import_len && strncmp(str, import_str, s_len) == 0) {
            *compl_str = import_str + s_len;
            return (int)(import_len - s_len);
        }
        return 0;
    }
    if (n_candidates == 1 || common > s_len) {
        *compl_str = first + s_len;
        return (int)(common - s_len);
    }
    print_candidates(&src, s, s_len, print);
    return -1;
}
