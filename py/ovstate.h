// The single interpreter state record: thread part, VM part and memory part.
// Every word from dict_locals up to (not including) qstr_last_chunk is a
// root of the collector, so fields holding heap pointers stay in that range.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/map.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"

// One heap area: its allocation, finaliser and collect tables and its blocks.
typedef struct ov_state_mem_area_t {
    struct ov_state_mem_area_t *next;
    uint8_t *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    uint8_t *gc_finaliser_table_start;
    uint8_t *gc_collect_table_start;
    uint8_t *gc_pool_start;
    uint8_t *gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
} ov_state_mem_area_t;

constexpr size_t ov_gc_stack_size = 64;

typedef struct {
    ov_state_mem_area_t area;
    uint16_t gc_stack_overflow;
    uint16_t gc_auto_collect_enabled;
    size_t gc_block_stack[ov_gc_stack_size];
    ov_state_mem_area_t *gc_area_stack[ov_gc_stack_size];
    ov_state_mem_area_t *gc_last_free_area;
} ov_state_mem_t;

typedef enum {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
} ov_warnings_action_t;

struct ov_obj_dict_t;
struct ov_obj_exception_t;
struct ov_vfs_mount_t;

typedef struct {
    char *stack_top;
    size_t stack_limit;
    uint8_t *pystack_start;
    uint8_t *pystack_end;
    uint8_t *pystack_cur;
    uint16_t gc_lock_depth;
    // ---- roots from here ----
    struct ov_obj_dict_t *dict_locals;
    struct ov_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    // Written from interrupt context: one whole word, taken with interrupts masked.
    volatile ov_obj_t ov_pending_exception;
    ov_obj_t stop_iteration_arg;
    uintptr_t warnings_action;
} ov_state_thread_t;

#define OV_READLINE_HIST_SIZE 8

typedef struct {
    const qstr_pool_t *last_pool;
    struct ov_obj_exception_t *ov_emergency_exception_obj;
    ov_obj_t ov_emergency_traceback_obj;
    ov_obj_t ov_kbd_exception;
    ov_obj_t ov_reload_exception;
    struct ov_obj_dict_t *ov_loaded_modules_dict;
    struct ov_obj_dict_t *dict_main;
    struct ov_obj_dict_t *ov_module_builtins_override_dict;
    ov_obj_t cwd_path;
    const char *readline_hist[OV_READLINE_HIST_SIZE];
    ov_obj_t ov_sys_argv_obj;
    ov_obj_t sys_mutable[1];
    struct ov_vfs_mount_t *vfs_cur;
    // ---- the last root: the mount table head; the three words after it are
    // marked together with it ----
    struct ov_vfs_mount_t *vfs_mount_table;
    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
} ov_state_vm_t;

typedef struct {
    ov_state_thread_t thread;
    ov_state_vm_t vm;
    ov_state_mem_t mem;
} ov_state_ctx_t;

extern ov_state_ctx_t ov_state_ctx;

#define OV_STATE_THREAD(x) (ov_state_ctx.thread.x)
#define OV_STATE_VM(x) (ov_state_ctx.vm.x)
#define OV_STATE_MEM(x) (ov_state_ctx.mem.x)

#define OV_SYS_PATH (OV_STATE_VM(sys_mutable)[0])

// The root range of the state record.
#define OV_STATE_ROOTS_START ((void **)&ov_state_ctx.thread.dict_locals)
#define OV_STATE_ROOTS_END ((void **)&ov_state_ctx.vm.qstr_last_chunk)

// Clears the roots and the VM part for a new run; the stack bounds, the
// heap and its lock are left as the supervisor set them.
void ov_state_reset();
