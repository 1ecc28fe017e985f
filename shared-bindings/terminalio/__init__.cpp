// The terminalio module: Terminal and the console's built-in font.
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/terminalio/Terminal.h"

namespace {

const ov_map_elem_t terminalio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_terminalio)},
    {OV_ROM_QSTR(OV_QSTR_Terminal), OV_ROM_PTR(&terminalio_terminal_type)},
    {OV_ROM_QSTR(OV_QSTR_FONT), OV_ROM_PTR(&supervisor_terminal_font)},
};
OV_DEFINE_CONST_DICT(terminalio_module_globals, terminalio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_terminalio = {{&ov_type_module}, (ov_obj_dict_t *)&terminalio_module_globals};
