// The collected heap. Until the collector exists this is a bump allocator
// over the run's first area that is released as a whole at the run's end.
#include "py/gc.h"

#include <stdint.h>

namespace {
uint8_t *heap_start;
uint8_t *heap_end;
uint8_t *heap_next;
} // namespace

void gc_init(void *start, void *end) {
    heap_start = (uint8_t *)(((uintptr_t)start + 15) & ~(uintptr_t)15);
    heap_end = (uint8_t *)end;
    heap_next = heap_start;
}

void gc_deinit() {
    heap_start = heap_end = heap_next = nullptr;
}

bool gc_ptr_on_heap(const void *ptr) {
    return heap_start && (const uint8_t *)ptr >= heap_start && (const uint8_t *)ptr < heap_end;
}

bool gc_alloc_possible() { return heap_start != nullptr; }

void *m_malloc(size_t n) {
    n = (n + 15) & ~(size_t)15;
    if (!heap_start || n > (size_t)(heap_end - heap_next)) {
        return nullptr;
    }
    void *p = heap_next;
    heap_next += n;
    return p;
}

void m_free(void *) {}

// The bump allocator never collects, so there is nothing to mark.
void gc_collect_root(void **, size_t) {}
