// The getpass module: a line typed on the console that is never echoed.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/ovhal.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

constexpr int ctrl_c = 0x03, ctrl_d = 0x04, backspace = 0x08, enter = 0x0d, del = 0x7f;

// getpass(prompt=None, stream=None): the prompt goes to the stream when one
// is given, else to the console; the typed text comes back without its end.
ov_obj_t getpass_getpass(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_prompt, ARG_stream };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_prompt, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_stream, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args, pos_args, kw_args, 2, allowed, args);

    const char *prompt = "Password: ";
    size_t prompt_len = 10;
    if (args[ARG_prompt].u_obj != ov_const_none) {
        prompt = ov_obj_str_get_data(args[ARG_prompt].u_obj, &prompt_len);
    }
    ov_obj_t stream = args[ARG_stream].u_obj;
    if (stream != ov_const_none) {
        ov_get_stream_raise(stream, OV_STREAM_OP_WRITE);
        ov_stream_write(stream, prompt, prompt_len, OV_STREAM_RW_WRITE);
    } else {
        ov_hal_stdout_tx_strn_cooked(prompt, prompt_len);
    }

    vstr_t text;
    vstr_init(&text, 16);
    for (;;) {
        int c = ov_hal_stdin_rx_chr();
        if (c == ctrl_c) {
            ov_raise_type(&ov_type_KeyboardInterrupt);
        } else if (c == ctrl_d) {
            if (text.len == 0) {
                ov_raise_type(&ov_type_EOFError);
            }
        } else if (c == backspace || c == del) {
            // The whole last character goes, so the text stays valid UTF-8.
            while (text.len > 0 && UTF8_IS_CONT(text.buf[text.len - 1])) {
                text.len--;
            }
            if (text.len > 0) {
                text.len--;
            }
        } else if (c == enter) {
            ov_hal_stdout_tx_str("\r\n");
            return ov_obj_new_str_from_vstr(&text);
        } else if (c >= 0x20) {
            vstr_add_byte(&text, (uint8_t)c);
        }
    }
}
OV_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

const ov_map_elem_t getpass_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_getpass)},
    {OV_ROM_QSTR(OV_QSTR_getpass), OV_ROM_PTR(&getpass_getpass_obj)},
};
OV_DEFINE_CONST_DICT(getpass_module_globals, getpass_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_getpass = {{&ov_type_module}, (ov_obj_dict_t *)&getpass_module_globals};
