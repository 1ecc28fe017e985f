// A full collection of the interpreter heap: the interpreter's own roots,
// the machine registers and stack, then what the supervisor holds.
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/ovstate.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"
#include "supervisor/shared/safe_mode.h"

void gc_collect() {
    // Asked for by a finaliser while this collection runs: nothing to do.
    if (gc_is_collecting()) {
        return;
    }
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    // The mount table head, the interned-string chunk being filled and its counters.
    gc_collect_root((void **)&OV_STATE_VM(vfs_mount_table), 4);
    ov_obj_exception_collect_static_roots();
    background_callback_gc_collect();
    displayio_gc_collect();
    gc_collect_end();
}

void gc_alloc_outside_vm() { reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM); }
