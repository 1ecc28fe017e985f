// The collected heap. Each area holds an allocation table (2 bits per
// block: free, head, tail, mark), a finaliser table and a collect table
// (1 bit per block each) and the 16-byte blocks themselves. Marking is
// conservative; sweeping frees every head that was not reached.
#include "py/gc.h"

#include <string.h>

#include "py/ovstate.h"
#include "py/runtime.h"

namespace {
// The largest the heap's areas have been together in this run, in bytes.
size_t heap_peak_bytes;
size_t heap_area_bytes;

// Finalisers put off until the heap is unlocked (ov_gc_finaliser_needs_unlocked):
// the objects waiting, a root of every collection; `deferred_overflow` when
// some did not fit and were kept for the next collection to find again.
constexpr size_t deferred_capacity = 16;
void *deferred[deferred_capacity];
size_t deferred_count;
bool deferred_overflow;
// The deferred finalisers are running; collections made meanwhile only queue.
bool running_deferred;
// The collection was made by an allocation: whatever asked for memory is in
// the middle of its work, so no Python code may run before it resumes.
unsigned collecting_for_alloc;
// Holds on running deferred finalisers (gc_hold_deferred_finalisers).
unsigned deferred_holds;
// A block device written in Python was made on this heap (gc_note_unlocked_finaliser).
bool unlocked_finalisers_seen;
} // namespace

namespace {

constexpr size_t bytes_per_block = gc_bytes_per_block;
constexpr size_t blocks_per_atb = 4;
constexpr size_t blocks_per_ftb = 8;

enum : uint8_t {
    AT_FREE = 0,
    AT_HEAD = 1,
    AT_TAIL = 2,
    AT_MARK = 3,
};

// Bit 0 of the lock depth is held by a running collection; user locks add 2.
constexpr uint16_t lock_collecting = 1;
constexpr uint16_t lock_user = 2;

#define MEM OV_STATE_MEM

inline unsigned atb_get(const ov_state_mem_area_t *area, size_t block) {
    return (area->gc_alloc_table_start[block / blocks_per_atb] >> (2 * (block % blocks_per_atb))) & 3;
}
inline void atb_set(ov_state_mem_area_t *area, size_t block, unsigned kind) {
    uint8_t &byte = area->gc_alloc_table_start[block / blocks_per_atb];
    unsigned shift = 2 * (block % blocks_per_atb);
    byte = (uint8_t)((byte & ~(3u << shift)) | (kind << shift));
}
inline bool ftb_get(const ov_state_mem_area_t *area, size_t block) {
    return (area->gc_finaliser_table_start[block / blocks_per_ftb] >> (block % blocks_per_ftb)) & 1;
}
inline void ftb_set(ov_state_mem_area_t *area, size_t block) {
    area->gc_finaliser_table_start[block / blocks_per_ftb] |= (uint8_t)(1u << (block % blocks_per_ftb));
}
inline void ftb_clear(ov_state_mem_area_t *area, size_t block) {
    area->gc_finaliser_table_start[block / blocks_per_ftb] &= (uint8_t)~(1u << (block % blocks_per_ftb));
}
inline bool ctb_get(const ov_state_mem_area_t *area, size_t block) {
    return (area->gc_collect_table_start[block / blocks_per_ftb] >> (block % blocks_per_ftb)) & 1;
}
inline void ctb_set(ov_state_mem_area_t *area, size_t block) {
    area->gc_collect_table_start[block / blocks_per_ftb] |= (uint8_t)(1u << (block % blocks_per_ftb));
}
inline void ctb_clear(ov_state_mem_area_t *area, size_t block) {
    area->gc_collect_table_start[block / blocks_per_ftb] &= (uint8_t)~(1u << (block % blocks_per_ftb));
}

inline size_t area_blocks(const ov_state_mem_area_t *area) {
    return area->gc_alloc_table_byte_len * blocks_per_atb;
}
inline size_t block_of(const ov_state_mem_area_t *area, const void *ptr) {
    return (size_t)((const uint8_t *)ptr - area->gc_pool_start) / bytes_per_block;
}
inline void *ptr_of(const ov_state_mem_area_t *area, size_t block) {
    return area->gc_pool_start + block * bytes_per_block;
}
inline bool in_pool(const ov_state_mem_area_t *area, const void *ptr) {
    return (const uint8_t *)ptr >= area->gc_pool_start && (const uint8_t *)ptr < area->gc_pool_end;
}

ov_state_mem_area_t *area_of(const void *ptr) {
    if (MEM(area).gc_pool_start == nullptr) {
        return nullptr;
    }
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        if (in_pool(area, ptr)) {
            return area;
        }
    }
    return nullptr;
}

void gc_setup_area(ov_state_mem_area_t *area, uint8_t *start, uint8_t *end) {
    size_t total = (size_t)(end - start);
    // Each ATB byte costs itself, half a byte each of FTB and CTB and 64
    // bytes of blocks (66 bytes), plus one gap byte for the area.
    size_t atb_len = (total - 1) * 8 / 528;
    size_t ftb_len = (atb_len * blocks_per_atb + blocks_per_ftb - 1) / blocks_per_ftb;
    area->gc_alloc_table_start = start;
    area->gc_alloc_table_byte_len = atb_len;
    area->gc_finaliser_table_start = start + atb_len + 1;
    area->gc_collect_table_start = area->gc_finaliser_table_start + ftb_len;
    area->gc_pool_end = end;
    area->gc_pool_start = end - atb_len * blocks_per_atb * bytes_per_block;
    if (area->gc_pool_start < area->gc_collect_table_start + ftb_len) {
        ov_fatal("heap pool overlaps its tables");
    }
    memset(start, 0, (size_t)(area->gc_collect_table_start + ftb_len - start));
    area->gc_last_free_atb_index = 0;
    area->gc_last_used_block = 0;
    area->next = nullptr;
}

uint8_t *align_end(void *end) { return (uint8_t *)((uintptr_t)end & ~(uintptr_t)(bytes_per_block - 1)); }

size_t total_blocks() {
    size_t n = 0;
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        n += area_blocks(area);
    }
    return n;
}

// Marks the allocation at `block` and everything it reaches, with the
// explicit stack; entries refused when it is full are found again later.
// Blocks of the allocation at `block`: its head and the tails after it
// (a table byte of four tails at a time).
inline size_t allocation_blocks(const ov_state_mem_area_t *area, size_t block) {
    const uint8_t *atb = area->gc_alloc_table_start;
    size_t end = area_blocks(area);
    size_t b = block + 1;
    while (b < end) {
        if ((b % blocks_per_atb) == 0 && b + blocks_per_atb <= end && atb[b / blocks_per_atb] == 0xaa) {
            b += blocks_per_atb;
        } else if (atb_get(area, b) == AT_TAIL) {
            b++;
        } else {
            break;
        }
    }
    return b - block;
}

void gc_mark_subtree(ov_state_mem_area_t *area, size_t block) {
    size_t sp = 0;
    for (;;) {
        size_t n_blocks = allocation_blocks(area, block);
        if (ctb_get(area, block)) {
            void **ptrs = (void **)ptr_of(area, block);
            size_t n_words = n_blocks * bytes_per_block / sizeof(void *);
            for (size_t i = 0; i < n_words; i++) {
                void *p = ptrs[i];
                if (((uintptr_t)p & (bytes_per_block - 1)) != 0) {
                    continue;
                }
                ov_state_mem_area_t *child_area = area_of(p);
                if (!child_area) {
                    continue;
                }
                size_t child = block_of(child_area, p);
                if (atb_get(child_area, child) != AT_HEAD) {
                    continue;
                }
                atb_set(child_area, child, AT_MARK);
                if (sp < ov_gc_stack_size) {
                    MEM(gc_block_stack)[sp] = child;
                    MEM(gc_area_stack)[sp] = child_area;
                    sp++;
                } else {
                    MEM(gc_stack_overflow) = 1;
                }
            }
        }
        if (sp == 0) {
            return;
        }
        sp--;
        block = MEM(gc_block_stack)[sp];
        area = MEM(gc_area_stack)[sp];
    }
}

void mark_word(void *p) {
    if (((uintptr_t)p & (bytes_per_block - 1)) != 0) {
        return;
    }
    ov_state_mem_area_t *area = area_of(p);
    if (!area) {
        return;
    }
    size_t block = block_of(area, p);
    if (atb_get(area, block) == AT_HEAD) {
        atb_set(area, block, AT_MARK);
        gc_mark_subtree(area, block);
    }
}

// Marks again from every marked block while the mark stack overflowed.
void finish_marking() {
    while (MEM(gc_stack_overflow)) {
        MEM(gc_stack_overflow) = 0;
        for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
            for (size_t block = 0; block < area_blocks(area); block++) {
                if (atb_get(area, block) == AT_MARK) {
                    gc_mark_subtree(area, block);
                }
            }
        }
    }
}

inline bool finalise_unlocked(const ov_obj_base_t *obj) {
    return obj->type && (obj->type->flags & OV_TYPE_FLAG_FINALISE_UNLOCKED);
}

// Keeps an object about to be freed, and all it reaches, past this sweep,
// and queues it for its finaliser to run after the sweep.
void defer_finaliser(ov_state_mem_area_t *area, size_t block) {
    atb_set(area, block, AT_MARK);
    gc_mark_subtree(area, block);
    void *obj = ptr_of(area, block);
    for (size_t i = 0; i < deferred_capacity; i++) {
        if (!deferred[i]) {
            deferred[i] = obj;
            deferred_count++;
            return;
        }
    }
    // No room: its finaliser bit stays, so the next collection finds it again.
    deferred_overflow = true;
}

// Puts off the finalisers that need an unlocked heap, before any finaliser
// runs, so that nothing such an object keeps has been finalised yet.
void defer_unlocked_finalisers(ov_state_mem_area_t *area) {
    size_t last = area->gc_last_used_block / blocks_per_ftb;
    for (size_t i = 0; i <= last && i * blocks_per_ftb < area_blocks(area); i++) {
        uint8_t bits = area->gc_finaliser_table_start[i];
        for (size_t j = 0; bits && j < blocks_per_ftb; j++, bits >>= 1) {
            size_t block = i * blocks_per_ftb + j;
            if ((bits & 1) && atb_get(area, block) == AT_HEAD) {
                ov_obj_base_t *obj = (ov_obj_base_t *)ptr_of(area, block);
                if (finalise_unlocked(obj) && ov_gc_finaliser_needs_unlocked(obj)) {
                    defer_finaliser(area, block);
                }
            }
        }
    }
}

// The finalisers of the unmarked heads with a finaliser bit (those put off
// are marked now).
void run_finalisers(ov_state_mem_area_t *area) {
    if (area->gc_last_used_block >= area_blocks(area) && area_blocks(area) > 0) {
        ov_fatal("heap's last used block out of range");
    }
    size_t last = area->gc_last_used_block / blocks_per_ftb;
    for (size_t i = 0; i <= last && i * blocks_per_ftb < area_blocks(area); i++) {
        uint8_t bits = area->gc_finaliser_table_start[i];
        for (size_t j = 0; bits && j < blocks_per_ftb; j++, bits >>= 1) {
            if (!(bits & 1)) {
                continue;
            }
            size_t block = i * blocks_per_ftb + j;
            if (atb_get(area, block) == AT_HEAD) {
                ov_obj_base_t *obj = (ov_obj_base_t *)ptr_of(area, block);
                if (obj->type) {
                    ov_gc_finalise_obj(OV_OBJ_FROM_PTR(obj));
                }
                ftb_clear(area, block);
            }
        }
    }
}

// Runs the finalisers put off by the collections, with the heap unlocked,
// until none waits; a collection made by one of them queues what it finds.
// Objects that did not fit in the queue are found by one more collection.
void run_deferred_finalisers() {
    running_deferred = true;
    for (;;) {
        size_t i = 0;
        while (i < deferred_capacity && !deferred[i]) {
            i++;
        }
        if (i == deferred_capacity) {
            if (!deferred_overflow) {
                break;
            }
            deferred_overflow = false;
            gc_collect();
            continue;
        }
        void *obj = deferred[i];
        ov_gc_finalise_obj(obj);
        ov_state_mem_area_t *area = area_of(obj);
        if (area) {
            ftb_clear(area, block_of(area, obj));
        }
        // Kept in the queue until now: a collection made by the finaliser
        // must not free the object under it.
        deferred[i] = nullptr;
        deferred_count--;
    }
    running_deferred = false;
}

bool deferred_waiting() { return deferred_count != 0 || deferred_overflow; }

// The sweep of one allocation-table byte (four blocks), for each byte and
// whether the block before it belongs to an object being freed: the new
// byte (unmarked heads free with their tails, marked heads unmarked), and
// what the byte tells the sweep. Entry layout: bits 0-7 the new byte, bit 8
// the last block belongs to a freed object, bit 9 something stays, bits
// 10-11 the last block that stays (with bit 12 set when there is one),
// bits 16-19 the freed heads (whose finaliser bits are cleared).
struct sweep_table_t {
    uint32_t v[2][256];
};

constexpr sweep_table_t build_sweep_table() {
    sweep_table_t t{};
    for (unsigned in_freeing = 0; in_freeing < 2; in_freeing++) {
        for (unsigned byte = 0; byte < 256; byte++) {
            bool freeing = in_freeing != 0;
            uint32_t out = 0, freed = 0, last = 0;
            bool any = false, has_last = false;
            for (unsigned k = 0; k < blocks_per_atb; k++) {
                unsigned kind = (byte >> (2 * k)) & 3;
                unsigned next = AT_FREE;
                if (kind == AT_HEAD) {
                    freeing = true;
                    freed |= 1u << k;
                } else if (kind == AT_TAIL) {
                    if (!freeing) {
                        next = AT_TAIL;
                        last = k;
                        has_last = true;
                    }
                } else if (kind == AT_MARK) {
                    next = AT_HEAD;
                    freeing = false;
                    any = true;
                    last = k;
                    has_last = true;
                } else {
                    freeing = false;
                }
                out |= next << (2 * k);
            }
            t.v[in_freeing][byte] = out | (freeing ? 1u << 8 : 0) | (any ? 1u << 9 : 0) | (last << 10) |
                                    (has_last ? 1u << 12 : 0) | (freed << 16);
        }
    }
    return t;
}
constexpr sweep_table_t sweep_table = build_sweep_table();
static_assert(sweep_table.v[0][AT_MARK | (AT_TAIL << 2)] == (AT_HEAD | (AT_TAIL << 2) | (1u << 9) | (1u << 10) | (1u << 12)),
              "a marked object with its tail stays");
static_assert(sweep_table.v[0][AT_HEAD | (AT_TAIL << 2)] == (1u << 16),
              "an unmarked object and its tail go; the next block starts afresh");

void sweep() {
    ov_state_mem_area_t *prev = nullptr;
    for (ov_state_mem_area_t *area = &MEM(area); area;) {
        size_t last_used = 0;
        bool any = false;
        unsigned freeing = 0;
        // Blocks past the last used one are free: whole bytes can be taken.
        size_t end_byte = area->gc_last_used_block / blocks_per_atb;
        size_t atb_len = area->gc_alloc_table_byte_len;
        uint8_t *atb = area->gc_alloc_table_start;
        for (size_t i = 0; i <= end_byte && i < atb_len; i++) {
            uint32_t e = sweep_table.v[freeing][atb[i]];
            atb[i] = (uint8_t)e;
            freeing = (e >> 8) & 1;
            any |= (e >> 9) & 1;
            if (e & (1u << 12)) {
                last_used = i * blocks_per_atb + ((e >> 10) & 3);
            }
            if (e >> 16) {
                area->gc_finaliser_table_start[i / 2] &= (uint8_t)~((e >> 16) << (4 * (i & 1)));
            }
        }
        area->gc_last_used_block = last_used;
        ov_state_mem_area_t *next = area->next;
        if (!any && prev) {
            // An added area with nothing alive goes back to the pool.
            prev->next = next;
            heap_area_bytes -= (size_t)(area->gc_pool_end - (uint8_t *)area);
            OV_GC_PORT_FREE(area);
        } else {
            prev = area;
        }
        area = next;
    }
}

} // namespace

size_t compute_heap_size(size_t n_blocks) {
    size_t m = (n_blocks + 3) & ~(size_t)3;
    size_t bytes = m * bytes_per_block + m / 4 + 2 * ((m + 7) / 8) + 68;
    return bytes & ~(bytes_per_block - 1);
}

size_t gc_peak_heap_size() { return heap_peak_bytes; }

void gc_init(void *start, void *end) {
    gc_setup_area(&MEM(area), (uint8_t *)start, align_end(end));
    heap_area_bytes = heap_peak_bytes = (size_t)((uint8_t *)end - (uint8_t *)start);
    MEM(gc_last_free_area) = &MEM(area);
    OV_STATE_THREAD(gc_lock_depth) = 0;
    MEM(gc_auto_collect_enabled) = 1;
    ov_map_index_forget_all();
    MEM(gc_stack_overflow) = 0;
    memset(deferred, 0, sizeof(deferred));
    deferred_count = 0;
    deferred_overflow = running_deferred = false;
    collecting_for_alloc = deferred_holds = 0;
    unlocked_finalisers_seen = false;
}

void gc_add(void *start, void *end) {
    ov_state_mem_area_t *area = (ov_state_mem_area_t *)start;
    uint8_t *tables = (uint8_t *)start + sizeof(ov_state_mem_area_t);
    gc_setup_area(area, tables, align_end(end));
    ov_state_mem_area_t *last = &MEM(area);
    while (last->next) {
        last = last->next;
    }
    last->next = area;
    heap_area_bytes += (size_t)((uint8_t *)end - (uint8_t *)start);
    if (heap_area_bytes > heap_peak_bytes) {
        heap_peak_bytes = heap_area_bytes;
    }
}

void gc_deinit() {
    if (!gc_alloc_possible()) {
        return;
    }
    gc_sweep_all();
    memset(&MEM(area), 0, sizeof(MEM(area)));
    MEM(gc_last_free_area) = nullptr;
}

bool gc_alloc_possible() { return MEM(area).gc_pool_start != nullptr; }
bool gc_ptr_on_heap(const void *ptr) { return area_of(ptr) != nullptr; }
void gc_lock() { OV_STATE_THREAD(gc_lock_depth) += lock_user; }
void gc_unlock() { OV_STATE_THREAD(gc_lock_depth) -= lock_user; }
bool gc_is_locked() { return OV_STATE_THREAD(gc_lock_depth) != 0; }
bool gc_is_collecting() { return (OV_STATE_THREAD(gc_lock_depth) & lock_collecting) != 0; }

void gc_hold_deferred_finalisers() { deferred_holds++; }

void gc_release_deferred_finalisers() { deferred_holds--; }

void gc_note_unlocked_finaliser() { unlocked_finalisers_seen = true; }

void gc_run_unlocked_finalisers() {
    if (!unlocked_finalisers_seen || !gc_alloc_possible() || gc_is_locked() || running_deferred) {
        return;
    }
    // What waits in the queue first, then every such object still alive,
    // each through the queue, which keeps it alive while its finaliser runs.
    // Objects of those types that do not need it (files of native devices,
    // which a Python device may write through) are left to the heap's end.
    run_deferred_finalisers();
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        for (size_t block = 0; block <= area->gc_last_used_block && block < area_blocks(area); block++) {
            if (!ftb_get(area, block) || atb_get(area, block) != AT_HEAD) {
                continue;
            }
            ov_obj_base_t *obj = (ov_obj_base_t *)ptr_of(area, block);
            if (finalise_unlocked(obj) && ov_gc_finaliser_needs_unlocked(obj)) {
                deferred[0] = obj;
                deferred_count = 1;
                run_deferred_finalisers();
            }
        }
    }
}

size_t gc_get_max_new_split() { return OV_GC_PORT_LARGEST_FREE(); }

namespace {

// Bit 2k of the result is set when block k of the allocation-table byte is free.
inline unsigned free_blocks_of(unsigned byte) { return ~(byte | (byte >> 1)) & 0x55u; }

// Takes blocks s..e of the area (all free) for a new allocation, cleared.
inline void *claim(ov_state_mem_area_t *area, size_t s, size_t e, unsigned int alloc_flags) {
    if (area->gc_last_used_block < e) {
        area->gc_last_used_block = e;
    }
    uint8_t *atb = area->gc_alloc_table_start;
    // The blocks are free (both bits clear): setting bits is enough.
    atb[s / blocks_per_atb] |= (uint8_t)(AT_HEAD << (2 * (s % blocks_per_atb)));
    for (size_t b = s + 1; b <= e; b++) {
        atb[b / blocks_per_atb] |= (uint8_t)(AT_TAIL << (2 * (b % blocks_per_atb)));
    }
    void *ret = ptr_of(area, s);
    size_t n = e - s + 1;
    // Most allocations are a block or two: word stores beat a call of memset.
    if (n <= 2) {
        uint32_t *w = (uint32_t *)ret;
        w[0] = w[1] = w[2] = w[3] = 0;
        if (n == 2) {
            w[4] = w[5] = w[6] = w[7] = 0;
        }
    } else {
        memset(ret, 0, n * bytes_per_block);
    }
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        ftb_set(area, s);
    }
    if (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) {
        ctb_clear(area, s);
    } else {
        ctb_set(area, s);
    }
    return ret;
}

// The first fit of n blocks from the areas' search points on (the first
// area searched is gc_last_free_area), taken; none when no area has room
// there. Single blocks move the search points past what they take (and
// past an area with none), so their searches never go over the same full
// stretch twice. Builds for speed copy it into its callers, where single
// blocks get a search of their own; the board's build keeps one copy.
#if defined(__OPTIMIZE_SIZE__)
void *take(size_t n, unsigned int alloc_flags) {
#else
__attribute__((always_inline)) inline void *take(size_t n, unsigned int alloc_flags) {
#endif
    for (ov_state_mem_area_t *area = MEM(gc_last_free_area); area; area = area->next) {
        const uint8_t *atb = area->gc_alloc_table_start;
        size_t atb_len = area->gc_alloc_table_byte_len;
        size_t count = 0;
        for (size_t i = area->gc_last_free_atb_index; i < atb_len; i++) {
            unsigned byte = atb[i];
            size_t s, e;
            if (n == 1) {
                unsigned free = free_blocks_of(byte);
                if (free == 0) {
                    continue;
                }
                e = s = i * blocks_per_atb + ((free & 0x05u) ? ((free & 0x01u) ? 0 : 1) : ((free & 0x10u) ? 2 : 3));
                MEM(gc_last_free_area) = area;
                area->gc_last_free_atb_index = (e + 1) / blocks_per_atb;
            } else if (byte == 0) {
                // Four free blocks.
                if (count + blocks_per_atb < n) {
                    count += blocks_per_atb;
                    continue;
                }
                e = i * blocks_per_atb + (n - count) - 1;
                s = e - n + 1;
            } else {
                size_t j = 0;
                for (; j < blocks_per_atb; j++, byte >>= 2) {
                    if ((byte & 3) != AT_FREE) {
                        count = 0;
                    } else if (++count == n) {
                        break;
                    }
                }
                if (j == blocks_per_atb) {
                    continue;
                }
                e = i * blocks_per_atb + j;
                s = e - n + 1;
            }
            return claim(area, s, e, alloc_flags);
        }
        if (n == 1) {
            // No single free block here: later single-block searches skip it.
            area->gc_last_free_atb_index = atb_len;
        }
    }
    return nullptr;
}

// Clears the machine stack below the caller's frame, where the frames of a
// collection are about to go: words left there by earlier, deeper calls
// would be seen by the conservative scan and keep dead objects alive.
__attribute__((noinline)) void clear_stack_below() {
    volatile uintptr_t words[64];
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); i++) {
        words[i] = 0;
    }
}

// When nothing fits from the search points: a collection first (unless
// automatic collections are off or the caller wants free blocks only), then
// a new area, searching again after each.
__attribute__((noinline)) void *alloc_after_miss(size_t n, unsigned int alloc_flags) {
    bool collected = !MEM(gc_auto_collect_enabled) || (alloc_flags & GC_ALLOC_FLAG_NO_GROW);
    bool added = (alloc_flags & GC_ALLOC_FLAG_NO_GROW) != 0;
    for (;;) {
        if (!collected) {
            collecting_for_alloc++;
            gc_collect();
            collecting_for_alloc--;
            collected = true;
        } else {
            if (added) {
                return nullptr;
            }
            size_t max_split = gc_get_max_new_split();
            size_t size = compute_heap_size(n);
            if (size > max_split) {
                return nullptr;
            }
            // A new area normally doubles the heap.
            size_t doubling = compute_heap_size(total_blocks());
            if (doubling > size) {
                size = doubling;
            }
            if (size > max_split) {
                size = max_split;
            }
            // The size includes room for the area record in front of the tables.
            void *block = OV_GC_PORT_MALLOC(size);
            if (!block) {
                return nullptr;
            }
            gc_add(block, (uint8_t *)block + size);
            added = true;
        }
        if (void *ret = take(n, alloc_flags)) {
            return ret;
        }
    }
}

} // namespace

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags) {
    size_t n = (n_bytes + bytes_per_block - 1) / bytes_per_block;
    if (n == 0 || OV_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    if (!MEM(gc_last_free_area)) {
        gc_alloc_outside_vm();
    }
#if OV_GC_STRESS
    // Debug builds collect before every allocation, so a missed root shows.
    if (MEM(gc_auto_collect_enabled)) {
        collecting_for_alloc++;
        gc_collect();
        collecting_for_alloc--;
    }
#endif
    // First fit from the search points.
    if (void *ret = n == 1 ? take(1, alloc_flags) : take(n, alloc_flags)) {
        return ret;
    }
    clear_stack_below();
    return alloc_after_miss(n, alloc_flags);
}

void gc_free(void *ptr) {
    if (!ptr || OV_STATE_THREAD(gc_lock_depth) >= lock_user) {
        return;
    }
    ov_state_mem_area_t *area = area_of(ptr);
    if (!area || ((uintptr_t)ptr & (bytes_per_block - 1)) != 0) {
        ov_fatal("free of a pointer not on the heap");
    }
    size_t block = block_of(area, ptr);
    unsigned kind = atb_get(area, block);
    if (kind != AT_HEAD && !(kind == AT_MARK && (OV_STATE_THREAD(gc_lock_depth) & lock_collecting))) {
        ov_fatal("free of a block that is not an allocation");
    }
    ftb_clear(area, block);
    if (area != MEM(gc_last_free_area)) {
        MEM(gc_last_free_area) = &MEM(area);
    }
    if (block / blocks_per_atb < area->gc_last_free_atb_index) {
        area->gc_last_free_atb_index = block / blocks_per_atb;
    }
    size_t blocks = area_blocks(area);
    do {
        atb_set(area, block, AT_FREE);
        block++;
    } while (block < blocks && atb_get(area, block) == AT_TAIL);
}

size_t gc_nbytes(const void *ptr) {
    ov_state_mem_area_t *area = area_of(ptr);
    if (!area) {
        return 0;
    }
    size_t block = block_of(area, ptr);
    unsigned kind = atb_get(area, block);
    if (kind != AT_HEAD && kind != AT_MARK) {
        return 0;
    }
    size_t n = 0;
    do {
        n++;
    } while (block + n < area_blocks(area) && atb_get(area, block + n) == AT_TAIL);
    return n * bytes_per_block;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (!ptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (OV_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    ov_state_mem_area_t *area = area_of(ptr);
    if (!area || ((uintptr_t)ptr & (bytes_per_block - 1)) != 0) {
        ov_fatal("realloc of a pointer not on the heap");
    }
    size_t block = block_of(area, ptr);
    if (atb_get(area, block) != AT_HEAD) {
        ov_fatal("realloc of a block that is not an allocation");
    }
    size_t new_blocks = (n_bytes + bytes_per_block - 1) / bytes_per_block;
    size_t blocks = area_blocks(area);
    size_t n_blocks = 1;
    size_t n_free = 0;
    for (size_t b = block + 1; b < blocks && n_blocks + n_free < new_blocks; b++) {
        unsigned kind = atb_get(area, b);
        if (kind == AT_TAIL && n_free == 0) {
            n_blocks++;
        } else if (kind == AT_FREE) {
            n_free++;
        } else {
            break;
        }
    }
    // The tail may continue past the point where the count stopped.
    while (n_free == 0 && block + n_blocks < blocks && atb_get(area, block + n_blocks) == AT_TAIL) {
        n_blocks++;
    }
    if (new_blocks == n_blocks) {
        return ptr;
    }
    if (new_blocks < n_blocks) {
        for (size_t b = block + new_blocks; b < block + n_blocks; b++) {
            atb_set(area, b, AT_FREE);
        }
        if (area != MEM(gc_last_free_area)) {
            MEM(gc_last_free_area) = &MEM(area);
        }
        size_t first_freed = (block + new_blocks) / blocks_per_atb;
        if (first_freed < area->gc_last_free_atb_index) {
            area->gc_last_free_atb_index = first_freed;
        }
        return ptr;
    }
    if (n_blocks + n_free >= new_blocks) {
        for (size_t b = block + n_blocks; b < block + new_blocks; b++) {
            atb_set(area, b, AT_TAIL);
        }
        if (area->gc_last_used_block < block + new_blocks - 1) {
            area->gc_last_used_block = block + new_blocks - 1;
        }
        memset((uint8_t *)ptr + n_blocks * bytes_per_block, 0, (new_blocks - n_blocks) * bytes_per_block);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = 0;
    if (ftb_get(area, block)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!ctb_get(area, block)) {
        flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *moved = gc_alloc(n_bytes, flags);
    if (!moved) {
        return nullptr;
    }
    memcpy(moved, ptr, n_blocks * bytes_per_block);
    gc_free(ptr);
    return moved;
}

void gc_collect_start() {
    if (OV_STATE_THREAD(gc_lock_depth) & lock_collecting) {
        ov_fatal("collection within a collection");
    }
    OV_STATE_THREAD(gc_lock_depth) |= lock_collecting;
    MEM(gc_stack_overflow) = 0;
    ov_map_index_forget_all();
    void **roots = OV_STATE_ROOTS_START;
    gc_collect_root(roots, (size_t)(OV_STATE_ROOTS_END - roots));
    if (deferred_count) {
        gc_collect_root(deferred, deferred_capacity);
    }
    uint8_t *py_start = OV_STATE_THREAD(pystack_start);
    uint8_t *py_cur = OV_STATE_THREAD(pystack_cur);
    if (py_start && py_cur > py_start) {
        gc_collect_root((void **)py_start, (size_t)(py_cur - py_start) / sizeof(void *));
    }
}

void gc_collect_root(void **ptrs, size_t len) {
    for (size_t i = 0; i < len; i++) {
        mark_word(ptrs[i]);
    }
}

void gc_collect_ptr(void *ptr) { mark_word(ptr); }

namespace {

// Finishes a collection; `may_defer` unless everything is garbage (the heap
// is going away and no Python code can run any more).
void collect_end(bool may_defer) {
    finish_marking();
    // Finalisers see a locked heap: they cannot allocate. Those that need it
    // unlocked are put off first, and what they keep is marked.
    if (may_defer && unlocked_finalisers_seen) {
        for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
            defer_unlocked_finalisers(area);
        }
        finish_marking();
    }
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        run_finalisers(area);
    }
    sweep();
    if (!may_defer) {
        memset(deferred, 0, sizeof(deferred)); // swept with the rest
        deferred_count = 0;
        deferred_overflow = false;
    }
    MEM(gc_last_free_area) = &MEM(area);
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        area->gc_last_free_atb_index = 0;
    }
    OV_STATE_THREAD(gc_lock_depth) &= (uint16_t)~lock_collecting;
    // Put-off finalisers run now, unless the collection was made inside an
    // allocation, inside a call they must wait for, or inside one of them:
    // then they wait for the next collection that may run them.
    if (may_defer && !collecting_for_alloc && !deferred_holds && !running_deferred &&
        OV_STATE_THREAD(gc_lock_depth) == 0 && deferred_waiting()) {
        run_deferred_finalisers();
    }
}

} // namespace

void gc_collect_end() { collect_end(true); }

void gc_sweep_all() {
    if (OV_STATE_THREAD(gc_lock_depth) & lock_collecting) {
        ov_fatal("collection within a collection");
    }
    OV_STATE_THREAD(gc_lock_depth) |= lock_collecting;
    MEM(gc_stack_overflow) = 0;
    collect_end(false);
}

__attribute__((noinline)) void gc_helper_collect_regs_and_stack() {
    void *regs[10];
#if defined(__i386__)
    __asm__ volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        :
        : "r"(regs)
        : "memory");
    for (size_t i = 5; i < 10; i++) {
        regs[i] = nullptr;
    }
#elif defined(__arm__)
    __asm__ volatile(
        "str r4, [%0, #0]\n\t"
        "str r5, [%0, #4]\n\t"
        "str r6, [%0, #8]\n\t"
        "str r7, [%0, #12]\n\t"
        "mov r1, r8\n\t"
        "str r1, [%0, #16]\n\t"
        "mov r1, r9\n\t"
        "str r1, [%0, #20]\n\t"
        "mov r1, r10\n\t"
        "str r1, [%0, #24]\n\t"
        "mov r1, r11\n\t"
        "str r1, [%0, #28]\n\t"
        "mov r1, r12\n\t"
        "str r1, [%0, #32]\n\t"
        "mov r1, sp\n\t"
        "str r1, [%0, #36]\n\t"
        :
        : "r"(regs)
        : "r1", "memory");
#else
    __builtin_unwind_init();
    for (size_t i = 0; i < 10; i++) {
        regs[i] = nullptr;
    }
#endif
    void **top = (void **)OV_STATE_THREAD(stack_top);
    void **bottom = regs;
    if (top > bottom) {
        gc_collect_root(bottom, (size_t)(top - bottom));
    }
}

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    if (!gc_alloc_possible()) {
        return;
    }
    size_t used_blocks = 0;
    for (ov_state_mem_area_t *area = &MEM(area); area; area = area->next) {
        size_t blocks = area_blocks(area);
        info->total += blocks * bytes_per_block;
        size_t free_run = 0;
        size_t len = 0; // blocks of the allocation being walked
        auto close_allocation = [&]() {
            if (len == 1) {
                info->num_1block++;
            } else if (len == 2) {
                info->num_2block++;
            }
            if (len > info->max_block) {
                info->max_block = len;
            }
            len = 0;
        };
        for (size_t block = 0; block < blocks; block++) {
            switch (atb_get(area, block)) {
                case AT_FREE:
                    close_allocation();
                    free_run++;
                    if (free_run > info->max_free) {
                        info->max_free = free_run;
                    }
                    break;
                case AT_TAIL:
                    len++;
                    used_blocks++;
                    break;
                default:
                    close_allocation();
                    len = 1;
                    free_run = 0;
                    used_blocks++;
                    break;
            }
        }
        close_allocation();
    }
    info->used = used_blocks * bytes_per_block;
    info->free = info->total - info->used;
    info->max_new_split = gc_get_max_new_split();
}

// ---- allocation front ends ----

void *m_malloc_helper(size_t num_bytes, unsigned int flags) {
    unsigned gc_flags = 0;
    if (flags & M_MALLOC_WITH_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!(flags & M_MALLOC_COLLECT)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *ptr = gc_alloc(num_bytes, gc_flags);
    if (!ptr && num_bytes != 0 && (flags & M_MALLOC_RAISE_ERROR)) {
        m_malloc_fail(num_bytes);
    }
    return ptr;
}

void *m_malloc(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT); }
void *m_malloc0(size_t num_bytes) { return m_malloc(num_bytes); }
void *m_malloc_maybe(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_COLLECT); }
void *m_malloc_without_collect(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR); }
void *m_malloc_maybe_without_collect(size_t num_bytes) { return m_malloc_helper(num_bytes, 0); }
void *m_malloc_with_finaliser(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT | M_MALLOC_WITH_FINALISER);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *p = gc_realloc(ptr, new_num_bytes, true);
    if (!p && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return p;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) { gc_free(ptr); }

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        ov_raise_msg(&ov_type_MemoryError, OV_COMPRESSED_ROM_TEXT("memory allocation failed, heap is locked"));
    }
    ov_raise_msg_varg(&ov_type_MemoryError, OV_COMPRESSED_ROM_TEXT("memory allocation failed, allocating %u bytes"),
                      (unsigned)num_bytes);
}
