// The collections module: deque, namedtuple and OrderedDict.
#include "py/map.h"
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"

// Lays out a constant table of names and objects, wraps it in a dictionary and exposes that
// through a module object.
extern const ov_obj_dict_t ov_module_collections_globals;
// In C++ a const object at namespace scope has internal linkage unless declared extern, so this
// declaration lets other files refer to the definition below.
extern const ov_obj_module_t ov_module_collections;

const ov_map_elem_t ov_module_collections_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_collections)},
    {OV_ROM_QSTR(OV_QSTR_deque), OV_ROM_PTR(&ov_type_deque)},
    {OV_ROM_QSTR(OV_QSTR_namedtuple), OV_ROM_PTR(&ov_collections_namedtuple_obj)},
    {OV_ROM_QSTR(OV_QSTR_OrderedDict), OV_ROM_PTR(&ov_type_ordereddict)},
};

OV_DEFINE_CONST_DICT(ov_module_collections_globals, ov_module_collections_globals_table);

const ov_obj_module_t ov_module_collections = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_collections_globals};
