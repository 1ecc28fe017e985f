// The kernel's system heap behind k_malloc: host memory, limited to the
// board's configured heap size so that fall-back allocations stay realistic.
#include <zephyr/kernel.h>

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "sim/sim.h"

namespace {
pthread_mutex_t heap_mutex = PTHREAD_MUTEX_INITIALIZER;
size_t heap_used;

// Each block carries its size in an 8-byte header.
struct Header {
    // Payload size as requested, without the header; k_free and k_realloc read it back.
    size_t size;
    // Brings the header to 16 bytes on a 64-bit host, so the payload keeps malloc's alignment.
    size_t pad;
};

bool reserve(size_t size) {
    pthread_mutex_lock(&heap_mutex);
    // heap_used never exceeds the pool, so the subtraction cannot wrap. With a 16-byte header an
    // empty heap grants at most 16368 bytes.
    bool ok = size + sizeof(Header) <= CONFIG_HEAP_MEM_POOL_SIZE - heap_used;
    if (ok) {
        heap_used += size + sizeof(Header);
    }
    pthread_mutex_unlock(&heap_mutex);
    return ok;
}

void release(size_t size) {
    pthread_mutex_lock(&heap_mutex);
    heap_used -= size + sizeof(Header);
    pthread_mutex_unlock(&heap_mutex);
}
} // namespace

namespace sim {
size_t system_heap_used() {
    pthread_mutex_lock(&heap_mutex);
    size_t used = heap_used;
    pthread_mutex_unlock(&heap_mutex);
    return used;
}
} // namespace sim

extern "C" {

void *k_malloc(size_t size) {
    // The size test comes first so that adding the header in reserve() cannot overflow.
    if (size > CONFIG_HEAP_MEM_POOL_SIZE || !reserve(size)) {
        return nullptr;
    }
    Header *h = (Header *)malloc(sizeof(Header) + size);
    if (!h) {
        // Returns the budget when the host allocation fails.
        release(size);
        return nullptr;
    }
    h->size = size;
    return h + 1;
}

void *k_calloc(size_t nmemb, size_t size) {
    // Dividing keeps the product from overflowing; a zero size skips the division.
    if (size && nmemb > CONFIG_HEAP_MEM_POOL_SIZE / size) {
        return nullptr;
    }
    void *p = k_malloc(nmemb * size);
    if (p) {
        memset(p, 0, nmemb * size);
    }
    return p;
}

void k_free(void *ptr) {
    if (!ptr) {
        return;
    }
    Header *h = (Header *)ptr - 1;
    release(h->size);
    free(h);
}

void *k_realloc(void *ptr, size_t size) {
    if (!ptr) {
        return k_malloc(size);
    }
    if (size == 0) {
        k_free(ptr);
        return nullptr;
    }
    Header *h = (Header *)ptr - 1;
    // Old and new blocks count against the pool together, so growing 9000 bytes to 10000 fails. On
    // failure the old block stays valid.
    void *n = k_malloc(size);
    if (!n) {
        return nullptr;
    }
    memcpy(n, ptr, h->size < size ? h->size : size);
    k_free(ptr);
    return n;
}

} // extern "C"
