// The collected heap: 16-byte blocks in one or more areas, mark and sweep
// with conservative roots, unscanned blocks and finalisers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/ovconfig.h"

constexpr size_t gc_bytes_per_block = 16;

enum {
    GC_ALLOC_FLAG_HAS_FINALISER = 1,
    GC_ALLOC_FLAG_DO_NOT_COLLECT = 2,
    // Only from free blocks: no collection and no new area for it (for
    // caches that are dropped at every collection).
    GC_ALLOC_FLAG_NO_GROW = 4,
};

typedef struct {
    size_t total;
    size_t used;
    size_t free;
    size_t max_free;
    size_t num_1block;
    size_t num_2block;
    size_t max_block;
    size_t max_new_split;
} gc_info_t;

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit();
void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
size_t gc_nbytes(const void *ptr);

void gc_collect();
void gc_collect_start();
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end();
void gc_sweep_all();
// Stores the callee-saved registers and marks from them and the machine
// stack up to its top.
void gc_helper_collect_regs_and_stack();

void gc_lock();
void gc_unlock();
bool gc_is_locked();
// A collection is running (its marking, finalisers or sweep).
bool gc_is_collecting();
bool gc_alloc_possible();
bool gc_ptr_on_heap(const void *ptr);
void gc_info(gc_info_t *info);
// The largest the heap has been in this run: the areas together, in bytes.
size_t gc_peak_heap_size();
size_t gc_get_max_new_split();
size_t compute_heap_size(size_t n_blocks);

// Called when something allocates while no heap exists (between runs);
// the supervisor restarts into safe mode.
OV_NORETURN void gc_alloc_outside_vm();
// Runs __del__ of an object that is about to be freed (heap locked).
void ov_gc_finalise_obj(void *obj);

// Finalisers that must not run with the heap locked, because they call
// Python code (closing a file on a block device written in Python). The
// objects of types with OV_TYPE_FLAG_FINALISE_UNLOCKED are asked, during a
// collection and without allocating, whether theirs is such a finaliser. One
// that is survives the sweep with all it reaches, and its finaliser runs once
// the sweep is done and the heap unlocked: at the end of the same collection,
// unless the collection was made by an allocation, inside a hold or inside
// another such finaliser; it then waits, alive, for the next collection that
// may run it, or for the end of the run. Sweeping the whole heap
// (gc_sweep_all) puts nothing off.
bool ov_gc_finaliser_needs_unlocked(void *obj);
// While held (calls nest), put-off finalisers do not run: code that a
// finaliser's work must not interrupt holds them (a call into a Python block
// device, in the middle of the FAT library's work on its volume).
void gc_hold_deferred_finalisers();
void gc_release_deferred_finalisers();
// Noted when something that such finalisers need (a block device written in
// Python) is first made on this heap; until then collections and the end of
// the run skip the pass for OV_TYPE_FLAG_FINALISE_UNLOCKED.
void gc_note_unlocked_finaliser();
// At the end of a run, while the interpreter still works: runs, with the heap
// unlocked, the finalisers of every live object whose type has
// OV_TYPE_FLAG_FINALISE_UNLOCKED, reachable or not, and those put off.
void gc_run_unlocked_finalisers();

// Allocation front ends.
enum {
    M_MALLOC_RAISE_ERROR = 2,
    M_MALLOC_COLLECT = 4,
    M_MALLOC_WITH_FINALISER = 8,
};
void *m_malloc_helper(size_t num_bytes, unsigned int flags);
void *m_malloc(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc_with_finaliser(size_t num_bytes);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
OV_NORETURN void m_malloc_fail(size_t num_bytes);

#define m_new(type, num) ((type *)(m_malloc(sizeof(type) * (num))))
#define m_new0(type, num) ((type *)(m_malloc0(sizeof(type) * (num))))
#define m_new_maybe(type, num) ((type *)(m_malloc_maybe(sizeof(type) * (num))))
#define m_renew(type, ptr, old_num, new_num) ((type *)(m_realloc((ptr), sizeof(type) * (new_num))))
#define m_del(type, ptr, num) m_free(ptr)
