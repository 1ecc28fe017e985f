// The collected heap: one per program run, over areas from the port pool.
#pragma once

#include <stddef.h>

void gc_init(void *start, void *end);
void gc_deinit();
bool gc_ptr_on_heap(const void *ptr);
bool gc_alloc_possible();
void *m_malloc(size_t num_bytes);
void m_free(void *ptr);
// Marks `len` words starting at `ptrs` as roots during a collection.
void gc_collect_root(void **ptrs, size_t len);
