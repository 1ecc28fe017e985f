// Two-level segregated-fit allocator. Free blocks sit in lists indexed by a
// first level (power of two of the size) and a second level (16 linear steps
// within it); two bitmaps find a non-empty list in constant time.
//
// Layout: every block is [prev_phys][size|flags][payload...]; a free block
// keeps its list links in the first payload words. Each pool ends in a
// zero-size used sentinel block, so walking never runs off the region.
#include "tlsf/tlsf.h"

#include <string.h>

namespace {

// Hands out aligned memory from regions the caller supplies and keeps its bookkeeping inside them,
// with the control structure, bitmaps and list heads at the start of the first one. An allocation
// takes a block from a list whose blocks are all large enough, splits off the unused tail and
// lists that again; a release merges the block with free neighbours before listing it. Headers,
// lists and bitmaps describe the same blocks and must change together. No lock is taken here, so
// calls on one allocator must not overlap.
constexpr unsigned align_log2 = 3;
constexpr size_t align = size_t(1) << align_log2;
constexpr unsigned sl_log2 = 4;
constexpr unsigned sl_count = 1u << sl_log2;
constexpr unsigned fl_shift = sl_log2 + align_log2;
constexpr size_t small_size = size_t(1) << fl_shift; // below this, lists step by `align`
constexpr unsigned fl_limit = 32;                    // bitmaps are 32 bits wide

constexpr size_t flag_free = 1;
constexpr size_t flag_prev_free = 2;
constexpr size_t flag_mask = align - 1;

struct block_t {
    block_t *prev_phys;
    // Sizes are multiples of 8, which leaves the low three bits for the flags. The size counts the
    // payload only, not the header.
    size_t size_flags;
    block_t *next_free; // free blocks only
    block_t *prev_free; // free blocks only
};

constexpr size_t overhead = offsetof(block_t, next_free);
constexpr size_t min_payload = sizeof(block_t) - overhead;
static_assert(overhead % align == 0, "payload must stay aligned");
static_assert(min_payload % align == 0, "minimum payload keeps alignment");
static_assert(small_size / sl_count == align, "small lists step by the alignment");

} // namespace

struct tlsf_control {
    // List code may write to its links as if it were a real neighbour, so the ends of a list need
    // no null test.
    block_t null_block; // sentinel: every empty list points here
    unsigned fl_count;
    size_t max_block;
    uint32_t fl_bitmap;
    void *first_pool;
    // followed by uint32_t sl_bitmap[fl_count] and block_t *lists[fl_count][sl_count]
};

namespace {

inline uint32_t *sl_bitmap(tlsf_control *c) { return (uint32_t *)(c + 1); }
inline block_t **lists(tlsf_control *c) { return (block_t **)(sl_bitmap(c) + c->fl_count); }
inline block_t *&list_head(tlsf_control *c, unsigned fl, unsigned sl) { return lists(c)[fl * sl_count + sl]; }

inline unsigned fls_size(size_t x) { return (unsigned)(sizeof(unsigned long) * 8 - 1 - (unsigned)__builtin_clzl(x)); }
inline unsigned ffs_u32(uint32_t x) { return (unsigned)__builtin_ctz(x); }

inline size_t align_up(size_t x) { return (x + align - 1) & ~(align - 1); }
inline size_t align_down(size_t x) { return x & ~(align - 1); }

inline size_t block_size(const block_t *b) { return b->size_flags & ~flag_mask; }
inline bool is_free(const block_t *b) { return (b->size_flags & flag_free) != 0; }
inline bool is_prev_free(const block_t *b) { return (b->size_flags & flag_prev_free) != 0; }
inline void set_size(block_t *b, size_t size) { b->size_flags = size | (b->size_flags & flag_mask); }
inline void set_free(block_t *b, bool f) { b->size_flags = f ? (b->size_flags | flag_free) : (b->size_flags & ~flag_free); }
inline void set_prev_free(block_t *b, bool f) {
    b->size_flags = f ? (b->size_flags | flag_prev_free) : (b->size_flags & ~flag_prev_free);
}
inline void *payload(block_t *b) { return (char *)b + overhead; }
inline block_t *from_payload(const void *p) { return (block_t *)((char *)p - overhead); }
inline block_t *next_phys(block_t *b) { return (block_t *)((char *)payload(b) + block_size(b)); }

unsigned fl_count_for(size_t max_bytes) {
    if (max_bytes < small_size) {
        return 1;
    }
    // 1000 has its top bit at 9, which maps to level 9 - 6 = 3, so four levels are needed.
    unsigned fl = fls_size(max_bytes) - (fl_shift - 1);
    return fl + 1 < fl_limit ? fl + 1 : fl_limit;
}

void mapping_insert(size_t size, unsigned *fl, unsigned *sl) {
    if (size < small_size) {
        *fl = 0;
        *sl = (unsigned)(size >> align_log2);
    } else {
        // The top bit picks the level and the next four bits the list. For size 200 the top bit is
        // 7, so the level is 1, and 200 >> 3 = 25 without its leading 16 gives list 9, which holds
        // 200 to 207.
        unsigned f = fls_size(size);
        *sl = (unsigned)(size >> (f - sl_log2)) ^ sl_count;
        *fl = f - (fl_shift - 1);
    }
}

// Rounds the request up to the next list boundary, so any block of the list
// found is large enough.
void mapping_search(size_t size, unsigned *fl, unsigned *sl) {
    if (size >= small_size) {
        // A request for 264 has steps of 16 and becomes 279, which maps to the list for 272 to
        // 287; a free block of exactly 264 sits one list lower and isn't considered there. The
        // rounding can also carry into the next level, as with 504.
        size += (size_t(1) << (fls_size(size) - sl_log2)) - 1;
    }
    mapping_insert(size, fl, sl);
}

block_t *search_suitable(tlsf_control *c, unsigned *fl, unsigned *sl) {
    // Looks first in the same level at this list and above, then in the lowest higher level that
    // has a block. *fl must be below fl_count, and the test against fl_limit avoids a shift by 32,
    // which is undefined.
    uint32_t sl_map = sl_bitmap(c)[*fl] & (~0u << *sl);
    if (!sl_map) {
        uint32_t fl_map = *fl + 1 < fl_limit ? c->fl_bitmap & (~0u << (*fl + 1)) : 0;
        if (!fl_map) {
            return nullptr;
        }
        *fl = ffs_u32(fl_map);
        sl_map = sl_bitmap(c)[*fl];
    }
    *sl = ffs_u32(sl_map);
    return list_head(c, *fl, *sl);
}

// Has to run before the block's size changes, because the list it is in is worked out from that
// size.
void remove_free(tlsf_control *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    block_t *prev = b->prev_free;
    block_t *next = b->next_free;
    next->prev_free = prev;
    prev->next_free = next;
    if (list_head(c, fl, sl) == b) {
        list_head(c, fl, sl) = next;
        if (next == &c->null_block) {
            sl_bitmap(c)[fl] &= ~(1u << sl);
            if (!sl_bitmap(c)[fl]) {
                c->fl_bitmap &= ~(1u << fl);
            }
        }
    }
}

void insert_free(tlsf_control *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    block_t *head = list_head(c, fl, sl);
    b->next_free = head;
    b->prev_free = &c->null_block;
    head->prev_free = b;
    list_head(c, fl, sl) = b;
    c->fl_bitmap |= 1u << fl;
    sl_bitmap(c)[fl] |= 1u << sl;
}

// Splits `b` after `size` payload bytes when the rest can hold a block; the
// rest becomes a free block (not yet in a list) and is returned.
block_t *split(block_t *b, size_t size) {
    // The rest needs its own header and the minimum payload. With 64-bit pointers, taking 152 from
    // a block of 200 leaves 200 - 152 - 16 = 32; taking 176 leaves too little, and the block stays
    // whole.
    if (block_size(b) < size + sizeof(block_t)) {
        return nullptr;
    }
    block_t *rest = (block_t *)((char *)payload(b) + size);
    rest->size_flags = (block_size(b) - size - overhead) | flag_free;
    set_size(b, size);
    rest->prev_phys = b;
    next_phys(rest)->prev_phys = rest;
    return rest;
}

// Absorbs the physically next block (which must be free and unlisted) into b.
void absorb(block_t *b, block_t *next) {
    set_size(b, block_size(b) + overhead + block_size(next));
    next_phys(b)->prev_phys = b;
}

// A result of 0 means the request is too large. Zero bytes are raised to min_payload, since a
// block must be able to hold its list links once it is freed.
size_t adjust_request(tlsf_control *c, size_t bytes) {
    if (bytes > c->max_block) {
        return 0;
    }
    size_t a = align_up(bytes);
    return a < min_payload ? min_payload : a;
}

// Marks a block free, merges it with free neighbours and lists it.
void release(tlsf_control *c, block_t *b) {
    // One look at each side is enough, as two free blocks are not left next to each other. A
    // neighbour leaves its list before absorb alters a size, and the used sentinel stops the merge
    // at the end of the pool.
    set_free(b, true);
    if (is_prev_free(b)) {
        block_t *prev = b->prev_phys;
        remove_free(c, prev);
        absorb(prev, b);
        b = prev;
    }
    block_t *next = next_phys(b);
    if (is_free(next)) {
        remove_free(c, next);
        absorb(b, next);
        next = next_phys(b);
    }
    set_prev_free(next, true);
    insert_free(c, b);
}

// Gives back the tail of a used block beyond `size` payload bytes.
void trim_used(tlsf_control *c, block_t *b, size_t size) {
    block_t *rest = split(b, size);
    if (rest) {
        set_prev_free(rest, false);
        release(c, rest);
    }
}

} // namespace

size_t tlsf_size(size_t max_bytes) {
    unsigned fl = fl_count_for(max_bytes);
    return align_up(sizeof(tlsf_control) + fl * sizeof(uint32_t) + fl * sl_count * sizeof(block_t *));
}

size_t tlsf_block_overhead() { return overhead; }
size_t tlsf_pool_overhead() { return 2 * overhead; }

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes) {
    uintptr_t start = ((uintptr_t)mem + align - 1) & ~(uintptr_t)(align - 1);
    size_t lost = (size_t)(start - (uintptr_t)mem);
    size_t ctl = tlsf_size(max_bytes);
    if (bytes < lost + ctl + tlsf_pool_overhead() + min_payload) {
        return nullptr;
    }
    tlsf_control *c = (tlsf_control *)start;
    c->null_block.next_free = &c->null_block;
    c->null_block.prev_free = &c->null_block;
    // Must be set before the tables are touched, because lists() finds its array from fl_count.
    c->fl_count = fl_count_for(max_bytes);
    // The largest block whose list index still fits the tables.
    size_t top = c->fl_count >= fl_limit ? ~size_t(0) : (size_t(1) << (c->fl_count + fl_shift - 1)) - 1;
    c->max_block = align_down(top < max_bytes ? top : max_bytes);
    c->fl_bitmap = 0;
    for (unsigned i = 0; i < c->fl_count; i++) {
        sl_bitmap(c)[i] = 0;
        for (unsigned j = 0; j < sl_count; j++) {
            list_head(c, i, j) = &c->null_block;
        }
    }
    c->first_pool = tlsf_add_pool(c, (char *)c + ctl, bytes - lost - ctl);
    return c->first_pool ? c : nullptr;
}

tlsf_pool_t tlsf_get_pool(tlsf_t tlsf) { return tlsf->first_pool; }

tlsf_pool_t tlsf_add_pool(tlsf_t c, void *mem, size_t bytes) {
    uintptr_t start = ((uintptr_t)mem + align - 1) & ~(uintptr_t)(align - 1);
    size_t lost = (size_t)(start - (uintptr_t)mem);
    if (bytes < lost + tlsf_pool_overhead() + min_payload) {
        return nullptr;
    }
    size_t size = align_down(bytes - lost - tlsf_pool_overhead());
    // A region beyond the largest block allowed is cut down, and the bytes after the sentinel go
    // unused.
    if (size > c->max_block) {
        size = c->max_block;
    }
    block_t *b = (block_t *)start;
    b->prev_phys = nullptr;
    b->size_flags = size | flag_free;
    block_t *end = next_phys(b);
    end->prev_phys = b;
    end->size_flags = flag_prev_free; // zero size, used: the pool's end
    insert_free(c, b);
    return b;
}

void *tlsf_malloc(tlsf_t c, size_t bytes) {
    size_t size = adjust_request(c, bytes);
    if (!size) {
        return nullptr;
    }
    unsigned fl, sl;
    mapping_search(size, &fl, &sl);
    // Rounding up can lead past the last level. With max_bytes 1000 there are four levels, and a
    // request for 1000 becomes 1031, which maps to level 4.
    if (fl >= c->fl_count) {
        return nullptr;
    }
    block_t *b = search_suitable(c, &fl, &sl);
    if (!b || b == &c->null_block) {
        return nullptr;
    }
    remove_free(c, b);
    block_t *rest = split(b, size);
    if (rest) {
        set_prev_free(rest, false); // b is about to be used
        set_prev_free(next_phys(rest), true);
        insert_free(c, rest);
    } else {
        // With no rest, the block after b has to learn that its neighbour is now in use, or its
        // release would merge with live data.
        set_prev_free(next_phys(b), false);
    }
    set_free(b, false);
    return payload(b);
}

void tlsf_free(tlsf_t c, void *ptr) {
    if (!ptr) {
        return;
    }
    block_t *b = from_payload(ptr);
    release(c, b);
}

// Grows in place if the next block is free and large enough, otherwise moves the data. On failure
// it returns null and the old block stays valid. A null ptr acts as an allocation, zero bytes as a
// release.
void *tlsf_realloc(tlsf_t c, void *ptr, size_t bytes) {
    if (!ptr) {
        return tlsf_malloc(c, bytes);
    }
    if (bytes == 0) {
        tlsf_free(c, ptr);
        return nullptr;
    }
    size_t size = adjust_request(c, bytes);
    if (!size) {
        return nullptr;
    }
    block_t *b = from_payload(ptr);
    size_t cur = block_size(b);
    if (size > cur) {
        block_t *next = next_phys(b);
        // The header between the two blocks becomes payload too: 64 and 48 with 16 of overhead
        // give 128.
        if (is_free(next) && cur + overhead + block_size(next) >= size) {
            remove_free(c, next);
            absorb(b, next);
            set_prev_free(next_phys(b), false);
            trim_used(c, b, size);
            return ptr;
        }
        void *moved = tlsf_malloc(c, bytes);
        if (!moved) {
            return nullptr;
        }
        memcpy(moved, ptr, cur);
        tlsf_free(c, ptr);
        return moved;
    }
    trim_used(c, b, size);
    return ptr;
}

size_t tlsf_block_size(const void *ptr) { return ptr ? block_size(from_payload(ptr)) : 0; }

// The next block is found after walker returns, so walker must not allocate from or free into the
// pool it is being shown.
void tlsf_walk_pool(tlsf_pool_t pool, tlsf_walker walker, void *user) {
    for (block_t *b = (block_t *)pool; block_size(b) != 0; b = next_phys(b)) {
        walker(payload(b), block_size(b), !is_free(b), user);
    }
}

size_t tlsf_largest_free_block(tlsf_pool_t pool) {
    size_t largest = 0;
    for (block_t *b = (block_t *)pool; block_size(b) != 0; b = next_phys(b)) {
        if (is_free(b) && block_size(b) > largest) {
            largest = block_size(b);
        }
    }
    return largest;
}

// Gives the largest request that a free block of this size can serve, undoing the rounding of
// mapping_search. 264 gives 256, whose search starts at the list for 256 to 271, where that block
// sits.
size_t tlsf_fit_size(tlsf_t c, size_t block) {
    if (block < min_payload) {
        return 0;
    }
    if (block > c->max_block) {
        block = c->max_block;
    }
    if (block < small_size) {
        return align_down(block);
    }
    size_t granule = size_t(1) << (fls_size(block) - sl_log2);
    return block & ~(granule - 1);
}

// Checks the lists against the bitmaps, and each listed block against its place and its
// neighbours. It doesn't look for free blocks that are missing from the lists.
bool tlsf_check(tlsf_t c) {
    for (unsigned i = 0; i < c->fl_count; i++) {
        bool fl_bit = (c->fl_bitmap >> i) & 1;
        if (fl_bit != (sl_bitmap(c)[i] != 0)) {
            return false;
        }
        for (unsigned j = 0; j < sl_count; j++) {
            bool sl_bit = (sl_bitmap(c)[i] >> j) & 1;
            block_t *b = list_head(c, i, j);
            if (sl_bit != (b != &c->null_block)) {
                return false;
            }
            block_t *prev = &c->null_block;
            for (; b != &c->null_block; prev = b, b = b->next_free) {
                unsigned fl, sl;
                mapping_insert(block_size(b), &fl, &sl);
                if (!is_free(b) || fl != i || sl != j || b->prev_free != prev) {
                    return false;
                }
                if (is_free(next_phys(b)) || !is_prev_free(next_phys(b)) || is_prev_free(b)) {
                    return false; // neighbours of a free block are always merged
                }
            }
        }
    }
    return true;
}

// Walks the pool in address order, comparing each block's back link and prev-free flag with the
// block before it; only reaching a used sentinel counts as success.
bool tlsf_check_pool(tlsf_pool_t pool) {
    block_t *prev = nullptr;
    bool prev_free = false;
    block_t *b = (block_t *)pool;
    for (;; b = next_phys(b)) {
        if (b->prev_phys != prev || is_prev_free(b) != prev_free) {
            return false;
        }
        if (prev_free && is_free(b)) {
            return false;
        }
        if (block_size(b) == 0) {
            return !is_free(b);
        }
        prev = b;
        prev_free = is_free(b);
    }
}
