// The sys module: interpreter identity, the search path, argv, the loaded
// modules and exit. The table is constant; argv, modules and path live in the
// interpreter state and are served by the module's attribute handler.
#include <string.h>

#include "py/builtin.h"
#include "py/objmodule.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/sys_stdio.h"
#include "py/runtime.h"

namespace {

// Builds the sys module from constant objects, so its strings, tuples and big integer need no
// allocation at start-up. Tuples are laid out by a local template, and the implementation tuple
// gets its own type, whose handlers read the items by position and match them to a parallel array
// of field names. Names in the globals table are fixed, while ov_module_sys_attr at the end serves
// the ones that live in the interpreter state. Exit works by raising SystemExit, so control never
// returns to its caller.
#define SYS_VERSION "3.4.0; " OV_PRODUCT_NAME " " OV_VERSION_STRING " on " OV_BUILD_DATE

// The length is sizeof minus 1 because sizeof also counts the terminating zero byte of the
// literal.
const ov_obj_str_t sys_version_obj = {
    {&ov_type_str}, 0, sizeof(SYS_VERSION) - 1, (const uint8_t *)SYS_VERSION};

const ov_obj_str_t sys_machine_obj = {{&ov_type_str},
                                          0,
                                          sizeof(OV_HW_BOARD_NAME " with " OV_HW_MCU_NAME) - 1,
                                          (const uint8_t *)(OV_HW_BOARD_NAME " with " OV_HW_MCU_NAME)};

// Mirrors ov_obj_tuple_t with a fixed item count so that it can be initialized statically. The
// handlers below cast such objects to ov_obj_tuple_t, so the order of base, len and items must
// match that type, and len must equal N.
template <size_t N>
struct rom_tuple {
    ov_obj_base_t base;
    size_t len;
    ov_obj_t items[N];
};

// These numbers repeat the 3.4.0 at the start of SYS_VERSION and must be changed together with it.
const rom_tuple<3> sys_version_info_obj = {
    {&ov_type_tuple}, 3, {OV_ROM_INT(3), OV_ROM_INT(4), OV_ROM_INT(0)}};

// The product version as numbers, taken apart from the version text when
// the firmware is built.
constexpr ov_int_t version_part(const char *s, int index) {
    ov_int_t value = 0;
    for (int part = 0; *s; s++) {
        // A separator closes the current part. For "1.22.3" and index 1, the first dot ends part 0
        // and resets the value, the digits build 2 and then 22, and the second dot returns 22.
        if (*s == '.' || *s == '-') {
            if (part == index) {
                return value;
            }
            part++;
            value = 0;
            // A hyphen ends the numeric version, so digits in a suffix are not read: "1.4-rc2"
            // with index 2 gives 0, not 2.
            if (*s == '-') {
                return 0;
            }
        } else if (*s >= '0' && *s <= '9') {
            value = value * 10 + (*s - '0');
        }
    }
    // Reached when the text ends without a separator, as for the last part: "1.22.3" with index 2
    // returns 3 here.
    return value;
}

const rom_tuple<4> impl_version_obj = {{&ov_type_tuple},
                                           4,
                                           {OV_ROM_INT(version_part(OV_VERSION_STRING, 0)),
                                            OV_ROM_INT(version_part(OV_VERSION_STRING, 1)),
                                            OV_ROM_INT(version_part(OV_VERSION_STRING, 2)),
                                            OV_ROM_QSTR(OV_QSTR_)}};

// The compiled-module format this firmware loads: version 6 in the low byte,
// sub-version 3 in the next.
constexpr ov_int_t sys_ovc = 6 | (3 << 8);

// sys.implementation: a tuple whose fields are also attributes.
constexpr qstr impl_fields[] = {OV_QSTR_name, OV_QSTR_version, OV_QSTR__machine, OV_QSTR__ovc};
// The handlers use this count to index the tuple's items, so impl_fields must have the same length
// and order as the items of sys_implementation_obj.
constexpr size_t impl_n_fields = sizeof(impl_fields) / sizeof(impl_fields[0]);

// Writes each item as name=value, with the value in repr form, so the output shows the field names
// that a plain tuple would not.
void impl_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    ov_print_str(print, "(");
    for (size_t i = 0; i < impl_n_fields; i++) {
        if (i > 0) {
            ov_print_str(print, ", ");
        }
        ov_printf(print, "%q=", impl_fields[i]);
        ov_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    ov_print_str(print, ")");
}

void impl_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A load arrives with dest[0] null; anything else is a store or delete, and leaving dest
    // untouched refuses it. An unknown name likewise leaves dest[0] null after the loop.
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    for (size_t i = 0; i < impl_n_fields; i++) {
        if (impl_fields[i] == attr) {
            dest[0] = t->items[i];
            return;
        }
    }
}

// Truth is constant because the tuple always holds four items. A null result marks the operator as
// unsupported.
ov_obj_t impl_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_const_true;
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT((ov_int_t)t->len);
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t impl_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    // The sentinel marks a read; any other value means a store or delete, which is declined with
    // null to keep the tuple read-only.
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL;
    }
    const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    size_t i = ov_get_index(ov_obj_get_type(self_in), t->len, index, false);
    return t->items[i];
}

} // namespace

// Iteration reuses the plain tuple's iterator, which relies on the object having the tuple layout.
// The type sits outside the unnamed namespace, between the handlers it needs and the object that
// uses it.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_sys_implementation, OV_QSTR_tuple, OV_TYPE_FLAG_NONE, print, impl_print, unary_op,
                         impl_unary_op, subscr, impl_subscr, iter, ov_obj_tuple_getiter, attr, impl_attr);

namespace {

// Items follow the order of impl_fields. The last one is 6 + 3 * 256 = 774.
const rom_tuple<4> sys_implementation_obj = {
    {&ov_type_sys_implementation},
    4,
    {OV_ROM_QSTR(OV_QSTR_tazmel), OV_ROM_PTR(&impl_version_obj), OV_ROM_PTR(&sys_machine_obj),
     OV_ROM_INT(sys_ovc)}};


// sys.maxsize is 2**31 - 1, beyond the small integers: a big integer whose
// two digits stay in read-only memory (fixed digits are never freed).
constexpr mpz_dig_t maxsize_dig[] = {0xffff, 0x7fff};
// Digits are 16 bits wide with the lowest first: 0xffff + 0x7fff * 65536 = 2147483647. The cast
// drops const only to fit the field's type; the digits must not be written.
const ov_obj_int_t sys_maxsize_obj = {{&ov_type_int}, {0, 1, 2, 2, (mpz_dig_t *)maxsize_dig}};

// Without an argument the exception is raised bare, and that call must not return, since args[0]
// would not exist. Otherwise the argument is carried in the exception, where the code that catches
// it can read it.
ov_obj_t sys_exit(size_t n_args, const ov_obj_t *args) {
    if (n_args == 0) {
        ov_raise_type(&ov_type_SystemExit);
    }
    nlr_raise(ov_obj_new_exception_arg1(&ov_type_SystemExit, args[0]));
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

const ov_map_elem_t ov_module_sys_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_sys)},
    {OV_ROM_QSTR(OV_QSTR_version), OV_ROM_PTR(&sys_version_obj)},
    {OV_ROM_QSTR(OV_QSTR_version_info), OV_ROM_PTR(&sys_version_info_obj)},
    {OV_ROM_QSTR(OV_QSTR_implementation), OV_ROM_PTR(&sys_implementation_obj)},
    {OV_ROM_QSTR(OV_QSTR_platform), OV_ROM_QSTR(OV_QSTR_Zephyr)},
    {OV_ROM_QSTR(OV_QSTR_byteorder), OV_ROM_QSTR(OV_QSTR_little)},
    {OV_ROM_QSTR(OV_QSTR_maxsize), OV_ROM_PTR(&sys_maxsize_obj)},
    {OV_ROM_QSTR(OV_QSTR_exit), OV_ROM_PTR(&sys_exit_obj)},
    {OV_ROM_QSTR(OV_QSTR_stdin), OV_ROM_PTR(&ov_sys_stdin_obj)},
    {OV_ROM_QSTR(OV_QSTR_stdout), OV_ROM_PTR(&ov_sys_stdout_obj)},
    {OV_ROM_QSTR(OV_QSTR_stderr), OV_ROM_PTR(&ov_sys_stderr_obj)},
};
OV_DEFINE_CONST_DICT(ov_module_sys_globals, ov_module_sys_globals_table);

} // namespace

const ov_obj_module_t ov_module_sys = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_sys_globals};

// argv, modules and path come from the interpreter state; only path may be
// replaced.
void ov_module_sys_attr(qstr attr, ov_obj_t *dest) {
    // A null dest[0] means a load. Names not listed here leave it null, which reports that nothing
    // was found.
    if (dest[0] == OV_OBJ_NULL) {
        switch (attr) {
            case OV_QSTR_argv:
                dest[0] = OV_STATE_VM(ov_sys_argv_obj);
                break;
            case OV_QSTR_modules:
                dest[0] = OV_OBJ_FROM_PTR(OV_STATE_VM(ov_loaded_modules_dict));
                break;
            case OV_QSTR_path:
                dest[0] = OV_SYS_PATH;
                break;
            default:
                break;
        }
        return;
    }
    // A null dest[1] means a delete, so deleting path is refused, as is any store to another name;
    // in those cases dest stays as it was.
    if (attr == OV_QSTR_path && dest[1] != OV_OBJ_NULL) {
        OV_SYS_PATH = dest[1];
        // Clearing dest[0] tells the caller that the store was carried out.
        dest[0] = OV_OBJ_NULL;
    }
}
