// The console line editor.
#include "shared/readline/readline.h"

// The history lives in the interpreter state, which every run starts empty.
void readline_init0() {}
