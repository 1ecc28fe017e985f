// Two-level segregated-fit allocator: constant-time allocation and free over
// one or more memory regions. Used for the port memory pool.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct tlsf_control;
typedef struct tlsf_control *tlsf_t;
typedef void *tlsf_pool_t;

// Every block starts 8-byte aligned and carries 8 bytes of bookkeeping.
constexpr size_t tlsf_align_size = 8;

// Bytes of the control structure for an allocator that manages at most
// `max_bytes` in all (the largest block it can ever hand out is below that).
size_t tlsf_size(size_t max_bytes);
size_t tlsf_block_overhead();
size_t tlsf_pool_overhead();

// Creates the allocator with its control structure at the start of `mem` and
// the rest of the `bytes` as its first pool. Returns null when it does not fit.
tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes);
tlsf_pool_t tlsf_get_pool(tlsf_t tlsf);
// Adds a further region; returns null when it is too small or misaligned.
tlsf_pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);

void *tlsf_malloc(tlsf_t tlsf, size_t bytes);
void tlsf_free(tlsf_t tlsf, void *ptr);
// Grows or shrinks in place when possible, else moves. On failure the old
// block stays valid and null is returned. Size 0 frees and returns null.
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t bytes);
// Usable size of an allocated block (at least what was asked for).
size_t tlsf_block_size(const void *ptr);

typedef void (*tlsf_walker)(void *ptr, size_t size, bool used, void *user);
void tlsf_walk_pool(tlsf_pool_t pool, tlsf_walker walker, void *user);
// Size of the largest free block in a pool.
size_t tlsf_largest_free_block(tlsf_pool_t pool);
// Largest request that is always served from a free block of `block_size`.
size_t tlsf_fit_size(tlsf_t tlsf, size_t block_size);
// Consistency check of the free lists and of every pool; true when sound.
bool tlsf_check(tlsf_t tlsf);
bool tlsf_check_pool(tlsf_pool_t pool);
