// The errno module: the platform's error numbers by name, and errorcode,
// the names by number.
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// X(name, number) in ascending order of number.
#define OV_ERRNO_LIST(X) \
    X(EPERM, 1)          \
    X(ENOENT, 2)         \
    X(EIO, 5)            \
    X(EBADF, 9)          \
    X(EAGAIN, 11)        \
    X(ENOMEM, 12)        \
    X(EACCES, 13)        \
    X(EEXIST, 17)        \
    X(ENODEV, 19)        \
    X(EISDIR, 21)        \
    X(EINVAL, 22)        \
    X(ENOSPC, 28)        \
    X(EROFS, 30)         \
    X(EOPNOTSUPP, 95)    \
    X(ECONNRESET, 104)   \
    X(ENOBUFS, 105)      \
    X(ECONNREFUSED, 111) \
    X(EADDRINUSE, 112)   \
    X(ECONNABORTED, 113) \
    X(ETIMEDOUT, 116)    \
    X(EHOSTUNREACH, 118) \
    X(EINPROGRESS, 119)  \
    X(EALREADY, 120)     \
    X(ENOTCONN, 128)

namespace {

// Turns a list entry into a number-to-name pair: X(ENOENT, 2) becomes the key 2 with the qstr
// ENOENT. The trailing comma separates it from the next entry.
#define ERRNO_BY_NUMBER(name, num) {OV_ROM_INT(num), OV_ROM_QSTR(OV_QSTR_##name)},
// Pasting with ## keeps the error name from being macro-expanded first, so the qstr is still found
// where a system header defines EPERM and the like as numbers. The entries keep the list's
// ascending order.
const ov_map_elem_t errorcode_table[] = {OV_ERRNO_LIST(ERRNO_BY_NUMBER)};
#undef ERRNO_BY_NUMBER
// Keys are integers, so the read-only dictionary is searched in order.
const ov_obj_dict_t errorcode_dict = {{&ov_type_dict},
                                      {0, 1, 1, sizeof(errorcode_table) / sizeof(ov_map_elem_t),
                                       sizeof(errorcode_table) / sizeof(ov_map_elem_t),
                                       (ov_map_elem_t *)errorcode_table}};

// The reverse pairing from the same list: X(ENOENT, 2) becomes the key ENOENT with the value 2. An
// error added to the list therefore appears in both directions.
#define ERRNO_BY_NAME(name, num) {OV_ROM_QSTR(OV_QSTR_##name), OV_ROM_INT(num)},
const ov_map_elem_t ov_module_errno_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_errno)},
    {OV_ROM_QSTR(OV_QSTR_errorcode), OV_ROM_PTR(&errorcode_dict)},
    OV_ERRNO_LIST(ERRNO_BY_NAME)};
#undef ERRNO_BY_NAME
OV_DEFINE_CONST_DICT(ov_module_errno_globals, ov_module_errno_globals_table);

} // namespace

const ov_obj_module_t ov_module_errno = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_errno_globals};
