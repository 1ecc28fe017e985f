// The single interpreter state record.
#include "py/ovstate.h"

#include <string.h>

ov_state_ctx_t ov_state_ctx;

static_assert(offsetof(ov_state_ctx_t, vm) > offsetof(ov_state_ctx_t, thread.dict_locals),
              "roots run from dict_locals into the VM part");
static_assert(offsetof(ov_state_vm_t, qstr_last_chunk) == offsetof(ov_state_vm_t, vfs_mount_table) + sizeof(void *),
              "the chunk being filled follows the mount table head");
static_assert(offsetof(ov_state_vm_t, qstr_last_used) == offsetof(ov_state_vm_t, vfs_mount_table) + 3 * sizeof(void *),
              "the four words marked with the mount table head are contiguous");

void ov_state_reset() {
    // Stack bounds and the heap's lock stay: the supervisor set them for this run.
    char *from = (char *)&ov_state_ctx.thread.dict_locals;
    char *to = (char *)&ov_state_ctx.mem;
    memset(from, 0, (size_t)(to - from));
}
