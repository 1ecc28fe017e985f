// sys.stdin, sys.stdout and sys.stderr: text streams over the console.
// Descriptor 0 only reads and 1 and 2 only write; reading delivers Enter's
// carriage return as a newline, writing converts newlines for the terminal.
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/ovhal.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/sys_stdio.h"

namespace {

// Connects the console to the stream protocol through one object type whose instances differ only
// in their descriptor. The shared stream methods call stdio_read and stdio_write, which check the
// descriptor first and report EPERM for the wrong direction; the stream layer raises that as
// OSError. Characters then pass to or from the console functions. The three objects at the end are
// constant and hold no other state, so there is nothing to open or set up here.
inline int fd_of(ov_obj_t self_in) { return ((const ov_obj_sys_stdio_t *)OV_OBJ_TO_PTR(self_in))->fd; }

void stdio_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    ov_printf(print, "<io.%s %d>", qstr_str(ov_obj_get_type(self_in)->name), fd_of(self_in));
}

ov_uint_t stdio_read(ov_obj_t self_in, void *buf, ov_uint_t size, int *errcode) {
    if (fd_of(self_in) != 0) {
        *errcode = OV_STREAM_EPERM;
        return OV_STREAM_ERROR;
    }
    uint8_t *out = (uint8_t *)buf;
    // Fills the whole request and never returns a short count. The newline conversion also matters
    // to readline, which ends a line only at '\n'.
    for (ov_uint_t i = 0; i < size; i++) {
        int c = ov_hal_stdin_rx_chr();
        out[i] = c == '\r' ? '\n' : (uint8_t)c;
    }
    return size;
}

ov_uint_t stdio_write(ov_obj_t self_in, const void *buf, ov_uint_t size, int *errcode) {
    if (fd_of(self_in) == 0) {
        *errcode = OV_STREAM_EPERM;
        return OV_STREAM_ERROR;
    }
    // The count returned is that of the caller's bytes, whatever the newline conversion adds on
    // the terminal.
    ov_hal_stdout_tx_strn_cooked((const char *)buf, size);
    return size;
}

// Closing through the protocol succeeds without doing anything. Seek and flush requests end in the
// default case with EINVAL, and the method table below offers neither.
ov_uint_t stdio_ioctl(ov_obj_t, ov_uint_t request, uintptr_t arg, int *errcode) {
    switch (request) {
        case OV_STREAM_POLL:
            return ov_hal_stdio_poll(arg);
        case OV_STREAM_CLOSE:
            return 0;
        default:
            *errcode = OV_STREAM_EINVAL;
            return OV_STREAM_ERROR;
    }
}

// close() leaves the console open and gives back the object.
ov_obj_t stdio_close(ov_obj_t self_in) { return self_in; }
OV_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, stdio_close);

ov_obj_t stdio___exit__(size_t, const ov_obj_t *args) { return stdio_close(args[0]); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio___exit___obj, 4, 4, stdio___exit__);

// Reading and writing use the shared stream methods, but close is the console's own.
const ov_map_elem_t stdio_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_read), OV_ROM_PTR(&ov_stream_read_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&ov_stream_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_readline), OV_ROM_PTR(&ov_stream_unbuffered_readline_obj)},
    {OV_ROM_QSTR(OV_QSTR_readlines), OV_ROM_PTR(&ov_stream_unbuffered_readlines_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&ov_stream_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_close), OV_ROM_PTR(&stdio_close_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&stdio___exit___obj)},
};
OV_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_dict_table);

// The final 1 sets the text bit, so read sizes count characters and results are str.
constexpr ov_stream_p_t stdio_stream_p = {OV_QSTR_protocol_stream, stdio_read, stdio_write, stdio_ioctl, 1};

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_textio, OV_QSTR_TextIOWrapper, OV_TYPE_FLAG_ITER_SLOT_STREAM, print, stdio_print,
                         protocol, &stdio_stream_p, locals_dict, &stdio_locals_dict);

const ov_obj_sys_stdio_t ov_sys_stdin_obj = {{&ov_type_textio}, 0};
const ov_obj_sys_stdio_t ov_sys_stdout_obj = {{&ov_type_textio}, 1};
const ov_obj_sys_stdio_t ov_sys_stderr_obj = {{&ov_type_textio}, 2};
