// The console line editor.
#pragma once

void readline_init0();
