// The console line editor.
#include "shared/readline/readline.h"

#include "py/builtin.h"
#include "py/runtime.h"

// The history lives in the interpreter state, which every run starts empty.
void readline_init0() {}

// input() needs the line editor, which is not here yet: refused until then.
ov_obj_t ov_console_input_line() {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("input"));
}
