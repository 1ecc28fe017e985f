// Imports of module files from the mounted file systems: candidate paths
// along sys.path (or inside the outer package), packages and their
// __init__, and running a module's source with its own namespace.
#include <string.h>

#include "extmod/vfs.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer_file.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/vstr.h"

namespace {

// Candidate paths are built in a buffer of this size on the machine stack;
// a path that does not fit raises RuntimeError (a fixed buffer cannot grow).
constexpr size_t import_path_max = 96;

enum class hit_kind { none, file, package, package_with_init };

bool is_file(vstr_t *path) {
    return ov_vfs_import_stat(vstr_null_terminated_str(path)) == OV_IMPORT_STAT_FILE;
}

// Tries path + ext; leaves it appended when it names a file.
bool try_ext(vstr_t *path, const char *ext) {
    size_t base = path->len;
    vstr_add_str(path, ext);
    if (is_file(path)) {
        return true;
    }
    vstr_cut_tail_bytes(path, path->len - base);
    return false;
}

// Classifies the candidate in `path`; on a hit `path` names what to run
// (the file, or the package's __init__), and *dir_len keeps the length of
// the candidate itself, a package's directory.
hit_kind classify(vstr_t *path, size_t *dir_len) {
    *dir_len = path->len;
    // A NUL byte in a module name or a sys.path entry would cut the path short.
    if (memchr(path->buf, '\0', path->len) != nullptr) {
        return hit_kind::none;
    }
    if (ov_vfs_import_stat(vstr_null_terminated_str(path)) != OV_IMPORT_STAT_DIR) {
        // A source file wins over a compiled file of the same name.
        if (try_ext(path, ".py") || try_ext(path, ".ovc")) {
            return hit_kind::file;
        }
        return hit_kind::none;
    }
    if (try_ext(path, "/__init__.py") || try_ext(path, "/__init__.ovc")) {
        return hit_kind::package_with_init;
    }
    if (try_ext(path, ".py") || try_ext(path, ".ovc")) {
        return hit_kind::file;
    }
    return hit_kind::package;
}

// The module function of a compiled module file, its constants loaded into
// a context whose globals are the module's.
ov_obj_t load_compiled_file(ov_obj_dict_t *globals, qstr file) {
    ov_module_context_t *context = m_new0(ov_module_context_t, 1);
    context->module.base.type = &ov_type_module;
    context->module.globals = globals;
    ov_compiled_module_t cm = {context, nullptr};
    ov_raw_code_load_file(file, &cm);
    return ov_make_function_from_proto_fun(cm.rc, context, nullptr);
}

// Runs the source or compiled file `file` with the module's dictionary as
// globals and locals; the caller's pair comes back on every exit path.
void run_source_file(ov_obj_t module, qstr file) {
    ov_obj_dict_t *globals = ov_obj_module_get_globals(module);
    ov_obj_dict_store(OV_OBJ_FROM_PTR(globals), OV_OBJ_NEW_QSTR(OV_QSTR___file__), OV_OBJ_NEW_QSTR(file));
    size_t len = qstr_len(file);
    bool compiled = len > 4 && strcmp(qstr_str(file) + len - 4, ".ovc") == 0;
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ov_globals_get();
    ctx.locals = ov_locals_get();
    nlr_push_jump_callback(&ctx.callback, ov_globals_locals_set_from_nlr_jump_callback);
    ov_globals_set(globals);
    ov_locals_set(globals);
    ov_obj_t fun;
    if (compiled) {
        fun = load_compiled_file(globals, file);
    } else {
        ov_lexer_t *lex = ov_lexer_new_from_file(file);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        fun = ov_compile(&tree, file, false);
    }
    ov_call_function_0(fun);
    nlr_pop_jump_callback(true);
}

ov_obj_t load_hit(qstr full_name, qstr level_name, ov_obj_t outer, vstr_t *path, size_t dir_len, hit_kind kind) {
    ov_obj_t module = ov_obj_new_module(full_name);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (kind != hit_kind::file) {
            ov_obj_t dir = OV_OBJ_NEW_QSTR(qstr_from_strn(path->buf, dir_len));
            ov_obj_dict_store(OV_OBJ_FROM_PTR(ov_obj_module_get_globals(module)), OV_OBJ_NEW_QSTR(OV_QSTR___path__),
                              dir);
        }
        if (kind != hit_kind::package) {
            run_source_file(module, qstr_from_strn(path->buf, path->len));
        }
        nlr_pop();
    } else {
        // A module whose code failed is forgotten, so a later import tries again.
        ov_map_lookup(&OV_STATE_VM(ov_loaded_modules_dict)->map, OV_OBJ_NEW_QSTR(full_name),
                      OV_MAP_LOOKUP_REMOVE_IF_FOUND);
        nlr_jump(nlr.ret_val);
    }
    gc_collect(); // the parse and compile garbage goes at once
    if (outer != OV_OBJ_NULL) {
        ov_store_attr(outer, level_name, module);
    }
    return module;
}

} // namespace

void ov_raw_code_load_file(qstr filename, ov_compiled_module_t *cm) {
    ov_reader_t reader;
    ov_reader_new_file(&reader, filename); // OSError when it cannot be opened
    ov_raw_code_load(&reader, cm);
}

ov_obj_t ov_import_find_file(qstr full_name, qstr level_name, size_t path_len, const ov_obj_t *path_items,
                             ov_obj_t outer) {
    char buf[import_path_max];
    vstr_t path;
    size_t dir_len;
    if (outer == OV_OBJ_NULL) {
        for (size_t i = 0; i < path_len; i++) {
            vstr_init_fixed_buf(&path, sizeof(buf), buf);
            size_t entry_len;
            const char *entry = ov_obj_str_get_data(path_items[i], &entry_len);
            vstr_add_strn(&path, entry, entry_len);
            if (entry_len > 0) {
                vstr_add_char(&path, '/');
            }
            vstr_add_strn(&path, qstr_str(level_name), qstr_len(level_name));
            hit_kind kind = classify(&path, &dir_len);
            if (kind != hit_kind::none) {
                return load_hit(full_name, level_name, outer, &path, dir_len, kind);
            }
        }
        return OV_OBJ_NULL;
    }
    ov_obj_t dest[2];
    ov_load_method_maybe(outer, OV_QSTR___path__, dest);
    if (dest[0] == OV_OBJ_NULL) {
        return OV_OBJ_NULL;
    }
    vstr_init_fixed_buf(&path, sizeof(buf), buf);
    size_t dir_len_outer;
    const char *outer_path = ov_obj_str_get_data(dest[0], &dir_len_outer);
    vstr_add_strn(&path, outer_path, dir_len_outer);
    vstr_add_char(&path, '/');
    vstr_add_strn(&path, qstr_str(level_name), qstr_len(level_name));
    hit_kind kind = classify(&path, &dir_len);
    if (kind == hit_kind::none) {
        return OV_OBJ_NULL;
    }
    return load_hit(full_name, level_name, outer, &path, dir_len, kind);
}

void ov_module_sys_attr(qstr attr, ov_obj_t *dest);

void ov_module_special_attr(ov_obj_t module, qstr attr, ov_obj_t *dest) {
    if (module == OV_OBJ_FROM_PTR(&ov_module_sys)) {
        ov_module_sys_attr(attr, dest);
    }
}
