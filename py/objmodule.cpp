// Module objects and imports of built-in modules: attribute access on
// modules, the two tables of built-ins, __import__ and its helpers.
#include "py/objmodule.h"

#include <string.h>

#include "py/builtin.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/objtype.h"
#include "py/runtime.h"

// The built-in modules: one list, non-extensible ones (always found first)
// and extensible ones (found when no file on sys.path has the name).
#include "py/moduledefs.h"

// A port leaves a module out of its tables (one for hardware it lacks) by
// defining OV_PORT_LEFT_OUT_<name> as `0,`: the extra argument moves the
// pick from the entry to nothing.
#define OV_MODULE_KEEP_(name, obj) {OV_ROM_QSTR(OV_QSTR_##name), OV_ROM_PTR(&obj)},
#define OV_MODULE_SKIP_(name, obj)
#define OV_MODULE_PICK_(a, b, c, ...) c
// PICK returns its third argument. With no definition for the port, the probe is one plain token
// and the third argument is KEEP. With the probe defined as `0,` the arguments become 0, empty,
// SKIP, KEEP, so SKIP lands third. The extra macro layer is needed: the probe must be expanded
// before PICK counts its arguments. The trailing comma leaves something for the `...` to match.
#define OV_MODULE_SELECT_(probe) OV_MODULE_PICK_(probe, OV_MODULE_SKIP_, OV_MODULE_KEEP_, )
#define OV_MODULE_TABLE_ENTRY(name, obj) OV_MODULE_SELECT_(OV_PORT_LEFT_OUT_##name)(name, obj)

namespace {
const ov_map_elem_t ov_builtin_module_table[] = {OV_BUILTIN_MODULES(OV_MODULE_TABLE_ENTRY)};
constexpr size_t ov_builtin_module_count = sizeof(ov_builtin_module_table) / sizeof(ov_map_elem_t);
const ov_map_elem_t ov_builtin_extensible_module_table[] = {
    {OV_ROM_QSTR(OV_QSTR_), OV_ROM_PTR(nullptr)}, // keeps the table non-empty
    OV_BUILTIN_EXTENSIBLE_MODULES(OV_MODULE_TABLE_ENTRY)};
// Includes the placeholder row, so a loop over this table has to step over a null value, as
// ov_module_builtin_names does.
constexpr size_t ov_builtin_extensible_module_count =
    sizeof(ov_builtin_extensible_module_table) / sizeof(ov_map_elem_t);
} // namespace

// The cast drops const because the globals field points to a writable dictionary. That is why
// module_attr tests is_fixed before it writes.
const ov_obj_module_t ov_module_builtins = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_builtins_globals};

// Builds a fresh list on each call, so a caller may change the result without touching the tables.
// The first table needs no null test, since its rows come from the addresses of module objects.
ov_obj_t ov_module_builtin_names() {
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    for (size_t i = 0; i < ov_builtin_module_count; i++) {
        ov_obj_list_append(list, ov_builtin_module_table[i].key);
    }
    for (size_t i = 0; i < ov_builtin_extensible_module_count; i++) {
        if (ov_builtin_extensible_module_table[i].value != OV_OBJ_NULL) {
            ov_obj_list_append(list, ov_builtin_extensible_module_table[i].key);
        }
    }
    return list;
}

namespace {

// Prints from the module's namespace, not from a stored name. A program can delete or rebind
// `__name__` and `__file__`, so both are looked up and checked to be strings. Without a usable
// name the quotes are left empty, and without a usable file the "from" part is dropped.
void module_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_module_t *self = (ov_obj_module_t *)OV_OBJ_TO_PTR(o);
    ov_map_t *globals = &self->globals->map;
    ov_map_elem_t *name = ov_map_lookup(globals, OV_OBJ_NEW_QSTR(OV_QSTR___name__), OV_MAP_LOOKUP);
    ov_map_elem_t *file = ov_map_lookup(globals, OV_OBJ_NEW_QSTR(OV_QSTR___file__), OV_MAP_LOOKUP);
    const char *name_str = name && ov_obj_is_str(name->value) ? ov_obj_str_get_str(name->value) : "";
    if (file && ov_obj_is_str(file->value)) {
        ov_printf(print, "<module '%s' from '%s'>", name_str, ov_obj_str_get_str(file->value));
    } else {
        ov_printf(print, "<module '%s'>", name_str);
    }
}

// Serves load, store and delete through dest. A null dest[0] on entry asks for a load, and the
// value is returned there. Otherwise dest[1] holds the value to store, or null to delete, and
// setting dest[0] to null reports that the request was handled.
void module_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    ov_obj_module_t *self = (ov_obj_module_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_dict_t *globals = self->globals;
    if (dest[0] == OV_OBJ_NULL) {
        // Built-in modules' namespaces are tables in the firmware image.
        ov_map_elem_t *elem = globals->map.is_fixed && !gc_ptr_on_heap(globals)
                                  ? ov_map_lookup_rom(&globals->map, attr)
                                  : ov_map_lookup(&globals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP);
        // The namespace is asked first, so a global that happens to be called `__dict__` or
        // matches a special attribute takes precedence over the steps below.
        if (elem) {
            dest[0] = elem->value;
            return;
        }
        // Hands out the namespace itself, not a copy, so a change made through the dictionary of
        // an ordinary module is a change to its globals.
        if (attr == OV_QSTR___dict__) {
            dest[0] = OV_OBJ_FROM_PTR(globals);
            return;
        }
        // When `__getattr__` itself is wanted, the lookup above has already missed, so it is not
        // searched for again. When the module defines the hook, its result is final and
        // ov_module_special_attr is not asked.
        if (attr != OV_QSTR___getattr__) {
            elem = ov_map_lookup(&globals->map, OV_OBJ_NEW_QSTR(OV_QSTR___getattr__), OV_MAP_LOOKUP);
            if (elem) {
                dest[0] = ov_call_function_1(elem->value, OV_OBJ_NEW_QSTR(attr));
                return;
            }
        }
        ov_module_special_attr(self_in, attr, dest);
        return;
    }
    // Store or delete.
    if (globals->map.is_fixed) {
        // Must come before the general refusal below, because the builtins module also has fixed
        // globals and would otherwise be handled like any other constant module.
        if (self_in == OV_OBJ_FROM_PTR(&ov_module_builtins)) {
            // Assigning builtins.x goes to the override dictionary.
            ov_obj_dict_t *override = OV_STATE_VM(ov_module_builtins_override_dict);
            // The dictionary is created on first use. Until then the state holds null, which
            // ov_import_name tests before it looks for a replaced `__import__`.
            if (!override) {
                override = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(1));
                OV_STATE_VM(ov_module_builtins_override_dict) = override;
            }
            if (dest[1] == OV_OBJ_NULL) {
                ov_map_lookup(&override->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
            } else {
                ov_map_lookup(&override->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
            }
            dest[0] = OV_OBJ_NULL;
            return;
        }
        ov_module_special_attr(self_in, attr, dest);
        return; // a constant module refuses: dest[0] stays set
    }
    // An ordinary module's attributes are its globals, so this changes the same bindings that
    // functions defined in the module read.
    if (dest[1] == OV_OBJ_NULL) {
        ov_map_lookup(&globals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    } else {
        ov_map_lookup(&globals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    }
    dest[0] = OV_OBJ_NULL;
}

// Wraps a constant table in a temporary map so that the normal lookup can search it. Null means
// either that the name is missing or that the row found holds null, and callers treat the two
// alike.
ov_obj_t lookup_table(const ov_map_elem_t *table, size_t n, qstr name) {
    ov_map_t map;
    ov_map_init_fixed_table(&map, n, (const ov_obj_t *)table);
    ov_map_elem_t *elem = ov_map_lookup(&map, OV_OBJ_NEW_QSTR(name), OV_MAP_LOOKUP);
    return elem ? elem->value : OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_module, OV_QSTR_module, OV_TYPE_FLAG_NONE, print, module_print, attr, module_attr);

ov_obj_t ov_obj_new_module(qstr module_name) {
    ov_map_t *modules = &OV_STATE_VM(ov_loaded_modules_dict)->map;
    // One lookup both finds and reserves the entry: a newly added slot has a null value, which
    // tells it apart from a module already registered. elem points into the map's table, so
    // nothing that adds to this map may be placed before elem->value is set.
    ov_map_elem_t *elem = ov_map_lookup(modules, OV_OBJ_NEW_QSTR(module_name), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value != OV_OBJ_NULL) {
        return elem->value;
    }
    ov_obj_module_t *o = ov_obj_malloc(ov_obj_module_t, &ov_type_module);
    o->globals = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(1));
    // The name is stored as an ordinary global because module_print and relative imports read it
    // back from there.
    ov_obj_dict_store(OV_OBJ_FROM_PTR(o->globals), OV_OBJ_NEW_QSTR(OV_QSTR___name__), OV_OBJ_NEW_QSTR(module_name));
    elem->value = OV_OBJ_FROM_PTR(o);
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_module_get_builtin(qstr module_name, bool extensible) {
    ov_obj_t m = extensible ? lookup_table(ov_builtin_extensible_module_table, ov_builtin_extensible_module_count,
                                           module_name)
                            : lookup_table(ov_builtin_module_table, ov_builtin_module_count, module_name);
    // The alias is tried after the requested table has missed. The recursion goes one step deep,
    // since the second call asks for sys.
    if (m == OV_OBJ_NULL && module_name == OV_QSTR_usys) {
        return ov_module_get_builtin(OV_QSTR_sys, false);
    }
    if (m == OV_OBJ_NULL && module_name == OV_QSTR___main__) {
        // __main__ is the module whose globals are the main dictionary.
        static ov_obj_module_t main_module;
        // The fields are set again on each call, so the object follows dict_main if that pointer
        // changes. Being static, it keeps the same address, and repeated imports of `__main__`
        // yield the same object.
        main_module.base.type = &ov_type_module;
        main_module.globals = OV_STATE_VM(dict_main);
        return OV_OBJ_FROM_PTR(&main_module);
    }
    return m;
}

// ---- imports ----

namespace {

// Finds one level of a dotted import; files come with the file system.
ov_obj_t import_one_level(qstr full_name, qstr level_name, ov_obj_t outer) {
    // For `import a.b` this runs twice: first with full_name "a", level_name "a" and a null outer,
    // then with "a.b", "b" and the module a. It returns a module or raises ImportError, so the
    // caller needs no null test.
    ov_map_t *modules = &OV_STATE_VM(ov_loaded_modules_dict)->map;
    ov_obj_t sys_path = OV_SYS_PATH;
    size_t path_len = 0;
    ov_obj_t *path_items = nullptr;
    if (sys_path != OV_OBJ_NULL) {
        ov_obj_get_array(sys_path, &path_len, &path_items);
    }
    // An already loaded module wins over every other source, but just while the search path has
    // entries. With an empty path it is passed over too, so a module loaded earlier from a file
    // does not hide an extensible built-in of the same name.
    if (path_len > 0) {
        ov_map_elem_t *elem = ov_map_lookup(modules, OV_OBJ_NEW_QSTR(full_name), OV_MAP_LOOKUP);
        if (elem) {
            return elem->value;
        }
    }
    if (outer == OV_OBJ_NULL) {
        // The order of the three attempts decides who may shadow whom: a fixed built-in beats a
        // file, and a file beats an extensible built-in. Swapping them changes which module a
        // program gets.
        ov_obj_t m = ov_module_get_builtin(full_name, false);
        if (m != OV_OBJ_NULL) {
            return m;
        }
        m = ov_import_find_file(full_name, level_name, path_len, path_items, OV_OBJ_NULL);
        if (m != OV_OBJ_NULL) {
            return m;
        }
        m = ov_module_get_builtin(full_name, true);
        if (m != OV_OBJ_NULL) {
            return m;
        }
    } else {
        ov_obj_dict_t *outer_globals = ov_obj_module_get_globals(outer);
        // A constant package holds its submodules as values in its own table. The type test keeps
        // `import pkg.func` from returning a function or number as if it were a module.
        if (outer_globals->map.is_fixed) {
            ov_map_elem_t *elem = ov_map_lookup(&outer_globals->map, OV_OBJ_NEW_QSTR(level_name), OV_MAP_LOOKUP);
            if (elem && ov_obj_is_type(elem->value, &ov_type_module)) {
                return elem->value;
            }
        }
        // The search path is passed as empty on purpose: a submodule is sought inside outer, not
        // along sys.path.
        ov_obj_t m = ov_import_find_file(full_name, level_name, 0, nullptr, outer);
        if (m != OV_OBJ_NULL) {
            return m;
        }
    }
    ov_raise_msg_varg(&ov_type_ImportError, OV_COMPRESSED_ROM_TEXT("no module named '%q'"), full_name);
}

} // namespace

// Takes name, globals, locals, fromlist and level; locals (args[2]) is not read. The work has two
// stages: a relative name is first made absolute, then the dotted name is imported from left to
// right.
ov_obj_t ov_builtin___import__(size_t n_args, const ov_obj_t *args) {
    qstr name = ov_obj_str_get_qstr(args[0]);
    ov_obj_t globals = n_args > 1 ? args[1] : ov_const_none;
    ov_obj_t fromlist = n_args > 3 ? args[3] : ov_const_none;
    ov_int_t level = n_args > 4 ? ov_obj_get_int(args[4]) : 0;
    if (level < 0) {
        ov_raise_type(&ov_type_ValueError);
    }
    if (globals != ov_const_none && !ov_obj_is_dict_or_ordereddict(globals)) {
        ov_raise_type(&ov_type_TypeError);
    }
    if (level > 0) {
        // A relative import: strip components of the importer's own name.
        ov_obj_dict_t *g = globals != ov_const_none ? (ov_obj_dict_t *)OV_OBJ_TO_PTR(globals) : ov_globals_get();
        ov_map_elem_t *this_name = ov_map_lookup(&g->map, OV_OBJ_NEW_QSTR(OV_QSTR___name__), OV_MAP_LOOKUP);
        // A package's `__name__` is already the package that a single dot refers to, so one level
        // is used up without stripping. With level 1, package "pkg" stays "pkg", while plain
        // module "pkg.mod" is cut to "pkg" below.
        if (ov_map_lookup(&g->map, OV_OBJ_NEW_QSTR(OV_QSTR___path__), OV_MAP_LOOKUP)) {
            level--;
        }
        size_t len = 0;
        const char *base = this_name ? ov_obj_str_get_data(this_name->value, &len) : "";
        // Shortens len and leaves the string alone. With "a.b.c" and level 2, the first pass cuts
        // len from 5 to 3 ("a.b") and the second to 1 ("a"). Running out of characters before a
        // dot means the import climbs above the top-level package.
        while (level-- > 0) {
            while (len > 0 && base[len - 1] != '.') {
                len--;
            }
            if (len == 0) {
                ov_raise_msg(&ov_type_ImportError, OV_COMPRESSED_ROM_TEXT("can't perform relative import"));
            }
            len--; // the dot
        }
        // Catches what the loop does not see: a package whose level dropped to 0 but whose
        // `__name__` is missing or empty.
        if (len == 0) {
            ov_raise_msg(&ov_type_ImportError, OV_COMPRESSED_ROM_TEXT("can't perform relative import"));
        }
        size_t name_len = qstr_len(name);
        char *joined = (char *)ov_pystack_alloc(len + 1 + name_len);
        memcpy(joined, base, len);
        size_t total = len;
        // `from . import x` arrives with an empty name; the base alone is then the module to
        // import, without a trailing dot.
        if (name_len) {
            joined[total++] = '.';
            memcpy(joined + total, qstr_str(name), name_len);
            total += name_len;
        }
        // The text has to be interned before the buffer is given back on the next line.
        name = qstr_from_strn(joined, total);
        ov_pystack_free(joined);
    }
    if (qstr_len(name) == 0) {
        ov_raise_type(&ov_type_ValueError);
    }
    const char *full = qstr_str(name);
    size_t full_len = qstr_len(name);
    ov_obj_t top = OV_OBJ_NULL;
    ov_obj_t outer = OV_OBJ_NULL;
    size_t start = 0;
    // Runs one step past the end so that the last component is handled as if a dot followed it.
    // For "a.bc", i = 1 imports "a" and sets start to 2, then i = 4 imports "a.bc" with level name
    // "bc".
    for (size_t i = 0; i <= full_len; i++) {
        if (i < full_len && full[i] != '.') {
            continue;
        }
        qstr prefix = qstr_from_strn(full, i);
        qstr level_name = qstr_from_strn(full + start, i - start);
        ov_obj_t m = import_one_level(prefix, level_name, outer);
        if (top == OV_OBJ_NULL) {
            top = m;
        }
        outer = m;
        start = i + 1;
    }
    // `import a.b` binds a, so it needs the outermost module; `from a.b import c` reads c from the
    // innermost one.
    return fromlist == ov_const_none ? top : outer;
}

ov_obj_t ov_import_name(qstr name, ov_obj_t fromlist, ov_obj_t level) {
    // The order must match the indices that ov_builtin___import__ reads, and a replacement
    // `__import__` receives the same five. The current globals are passed so that a relative
    // import can find the importer's name.
    ov_obj_t args[5] = {OV_OBJ_NEW_QSTR(name), OV_OBJ_FROM_PTR(ov_globals_get()), ov_const_none, fromlist, level};
    ov_obj_dict_t *override = OV_STATE_VM(ov_module_builtins_override_dict);
    if (override) {
        ov_map_elem_t *elem = ov_map_lookup(&override->map, OV_OBJ_NEW_QSTR(OV_QSTR___import__), OV_MAP_LOOKUP);
        if (elem) {
            return ov_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    return ov_builtin___import__(5, args);
}

ov_obj_t ov_import_from(ov_obj_t module, qstr name) {
    ov_obj_t dest[2];
    ov_load_method_maybe(module, name, dest);
    // A filled dest[1] means the lookup gave a method and its self separately. They are joined
    // into one object, because the import binds a single value.
    if (dest[1] != OV_OBJ_NULL) {
        return ov_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != OV_OBJ_NULL) {
        return dest[0];
    }
    // A package: import its submodule.
    ov_obj_t path[2];
    ov_load_method_maybe(module, OV_QSTR___path__, path);
    // Having `__path__` marks the module as a package, and just then is a missing name tried as a
    // submodule: "pkg" and "sub" give "pkg.sub".
    if (path[0] != OV_OBJ_NULL) {
        ov_obj_t mod_name[2];
        ov_load_method_maybe(module, OV_QSTR___name__, mod_name);
        size_t len;
        const char *base = ov_obj_str_get_data(mod_name[0], &len);
        size_t name_len = qstr_len(name);
        char *joined = (char *)ov_pystack_alloc(len + 1 + name_len);
        memcpy(joined, base, len);
        joined[len] = '.';
        memcpy(joined + len + 1, qstr_str(name), name_len);
        qstr full = qstr_from_strn(joined, len + 1 + name_len);
        ov_pystack_free(joined);
        // Any fromlist other than None makes the import return the innermost module, here the
        // submodule and not its package. Level 0 is right because the joined name is already
        // absolute.
        return ov_import_name(full, ov_const_true, OV_OBJ_NEW_SMALL_INT(0));
    }
    ov_raise_msg_varg(&ov_type_ImportError, OV_COMPRESSED_ROM_TEXT("can't import name %q"), name);
}

void ov_import_all(ov_obj_t module) {
    // An __import__ of the program's own may hand back anything.
    if (!ov_obj_is_type(module, &ov_type_module)) {
        ov_raise_msg_varg(&ov_type_ImportError, OV_COMPRESSED_ROM_TEXT("can't import * from '%q' object"),
                          (qstr)ov_obj_get_type(module)->name);
    }
    ov_map_t *map = &ov_obj_module_get_globals(module)->map;
    // Goes over the allocated slots, not the count of used ones, because filled slots may have
    // gaps between them.
    for (size_t i = 0; i < map->alloc; i++) {
        // Only names are imported: a program may store other keys in globals().
        if (!ov_map_slot_is_filled(map, i) || !ov_obj_is_str(map->table[i].key)) {
            continue;
        }
        qstr name = ov_obj_str_get_qstr(map->table[i].key);
        // Names with a leading underscore stay private to the module; this also keeps `__name__`
        // and its like from overwriting the importer's own.
        if (*qstr_str(name) != '_') {
            ov_store_name(name, map->table[i].value);
        }
    }
}
