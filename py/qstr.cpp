// Interned strings: the read-only pools generated at build time, heap pools
// and string chunks added during a run, hashing and lookup.
#include "py/qstr.h"

#include <string.h>

#include "genhdr/qstrpools.generated.h"
#include "py/gc.h"
#include "py/obj.h"
#include "py/ovstate.h"
#include "py/runtime.h"

namespace {
// The read-only pools' alloc is below their len, so the first string
// interned at run time always opens a new pool.
constexpr size_t const_pool_alloc = 10;
constexpr size_t first_runtime_pool_alloc = 2 * const_pool_alloc;
// Run-time pools double up to this many entries (a block of about 1.9 KB)
// and stay at it: a long session then grows its chain by blocks of one
// bounded size, where doubling would at last need one block of tens of
// kilobytes in a heap that has that much free only in pieces.
constexpr size_t max_runtime_pool_alloc = 16 * first_runtime_pool_alloc;
constexpr size_t min_chunk = 128;
} // namespace

// The strings here have the numbers 0 to static_count - 1, so an index into this pool is also the
// qstr itself.
constexpr qstr_pool_t ov_qstr_const_pool_static = {
    nullptr, 0, 0, const_pool_alloc, static_count,
    (qstr_hash_t *)static_hashes, (qstr_len_t *)static_lengths, {STATIC_STRINGS},
};

// Its numbers continue where the static pool ends: entry i is the qstr static_count + i. Every
// chain of pools made at run time ends in this pool and then the static one.
constexpr qstr_pool_t ov_qstr_const_pool = {
    &ov_qstr_const_pool_static, static_count, 1, const_pool_alloc, main_count,
    (qstr_hash_t *)main_hashes, (qstr_len_t *)main_lengths, {MAIN_STRINGS},
};

// The generated numbers and the generated tables must agree, since a qstr is turned into a table
// index by subtraction alone.
static_assert(static_count == OV_QSTRnumber_of_static, "static pool size");
static_assert(static_count + main_count == OV_QSTRnumber_of, "main pool follows the static pool");
static_assert(OV_QSTR_ == 1 && OV_QSTR___dir__ == 2 && OV_QSTR_append == 60 && OV_QSTR___xor__ == 216,
              "the static pool's order is fixed");

#define last_pool (OV_STATE_VM(last_pool))

namespace {

#if OV_INTERN_FILTER
// A bit for every interned string, at a place taken from its length and its
// first and last bytes: a lookup of a string whose bit is clear (most
// strings a program makes) ends without hashing it or searching the pools. The filter follows the
// pool chain on its own: before each use it takes in the entries added
// since (filter_pool and filter_len say how far it got), and it starts
// over when the chain no longer holds the pool it stopped at.
constexpr unsigned filter_log2_bits = 14;
constinit uint32_t filter[(1u << filter_log2_bits) / 32] = {};
constinit const qstr_pool_t *filter_pool = nullptr;
constinit size_t filter_len = 0;

// The place of a string: from its length and its first and last four
// bytes, cheaper than its hash and as good at telling names apart.
inline size_t filter_index(const char *str, size_t len) {
    uint32_t head, tail = 0;
    if (len >= 4) {
        memcpy(&head, str, 4);
        memcpy(&tail, str + len - 4, 4);
    } else {
        // Bytes 0, len / 2 and len - 1: all of them for 1 to 3 bytes.
        const uint8_t *u = (const uint8_t *)str;
        head = u[0] | ((uint32_t)u[len / 2] << 8) | ((uint32_t)u[len - 1] << 16);
    }
    uint32_t k = (head * 0x9E3779B1u) ^ (tail * 0x85EBCA6Bu) ^ ((uint32_t)len * 0xC2B2AE35u);
    return (k ^ (k >> 15)) * 0x27D4EB2Fu >> (32 - filter_log2_bits);
}

void filter_add_entries(const qstr_pool_t *pool, size_t from) {
    for (size_t i = from; i < pool->len; i++) {
        size_t at = filter_index(pool->qstrs[i], pool->lengths[i]);
        filter[at / 32] |= 1u << (at % 32);
    }
}

// Adds the entries of pool and of the pools before it; with `all` false it
// stops at filter_pool, of which only the entries past filter_len are new,
// and returns false when the chain does not hold filter_pool.
bool filter_add_chain(const qstr_pool_t *pool, bool all) {
    for (; pool != nullptr; pool = pool->prev) {
        if (!all && pool == filter_pool) {
            filter_add_entries(pool, filter_len);
            return true;
        }
        filter_add_entries(pool, 0);
    }
    return all;
}

__attribute__((noinline)) void filter_catch_up() {
    const qstr_pool_t *pool = last_pool;
    if (filter_pool == nullptr || !filter_add_chain(pool, false)) {
        memset(filter, 0, sizeof(filter));
        filter_add_chain(pool, true);
    }
    filter_pool = pool;
    filter_len = pool->len;
}

// Takes in what was interned since the filter was last used.
inline void filter_sync() {
    const qstr_pool_t *pool = last_pool;
    if (OV_UNLIKELY(pool != filter_pool || pool->len != filter_len)) {
        filter_catch_up();
    }
}

inline bool filter_may_hold(const char *str, size_t len) {
    filter_sync();
    size_t at = filter_index(str, len);
    return (filter[at / 32] >> (at % 32)) & 1;
}
#endif

} // namespace

void qstr_init() { qstr_reset(); }

void qstr_reset() {
    last_pool = &ov_qstr_const_pool;
    OV_STATE_VM(qstr_last_chunk) = nullptr;
    OV_STATE_VM(qstr_last_alloc) = 0;
    OV_STATE_VM(qstr_last_used) = 0;
#if OV_INTERN_FILTER
    filter_pool = nullptr; // the run's pools may come back at the same addresses
#endif
}

// Only the low byte is kept, since the pools store one byte per hash. For "a": 5381 * 33 = 177573,
// whose low byte is 165; xor 97 gives 196.
size_t qstr_compute_hash(const uint8_t *data, size_t len) {
    uint32_t hash = 5381;
    for (const uint8_t *top = data + len; data < top; data++) {
        hash = (hash * 33) ^ *data;
    }
    hash &= 0xff;
    return hash ? hash : 1; // 0 is reserved for "no string"
}

static const qstr_pool_t *find_pool(qstr q) {
    // The firmware's own names are most of what is looked up.
    if (q < OV_QSTRnumber_of) {
        return q < OV_QSTRnumber_of_static ? &ov_qstr_const_pool_static : &ov_qstr_const_pool;
    }
    // Pools are walked from the highest numbers down, so the first one starting at or below q is
    // the one that would hold it. Only in the newest pool can q lie past the end, which means the
    // number was never given out.
    for (const qstr_pool_t *pool = last_pool; pool; pool = pool->prev) {
        if (q >= pool->total_prev_len) {
            if (q - pool->total_prev_len >= pool->len) {
                break;
            }
            return pool;
        }
    }
    ov_fatal("unknown qstr");
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    size_t hash;
    return qstr_find_strn_hashed(str, str_len, &hash);
}

namespace {
#if OV_INTERN_FILTER
qstr find_in_pools(const char *str, size_t str_len, size_t *hash_out);
#else
inline qstr find_in_pools(const char *str, size_t str_len, size_t *hash_out);
#endif
} // namespace

qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t *hash_out) {
    *hash_out = 0;
    if (str_len == 0) {
        return OV_QSTR_;
    }
#if OV_INTERN_FILTER
    if (!filter_may_hold(str, str_len)) {
        return OV_QSTRnull;
    }
#endif
    return find_in_pools(str, str_len, hash_out);
}

namespace {
// The search itself, out of line so that the answers of the filter take
// no more than a short call.
#if OV_INTERN_FILTER
__attribute__((noinline))
#else
__attribute__((always_inline)) inline
#endif
qstr find_in_pools(const char *str, size_t str_len, size_t *hash_out) {
    size_t hash = qstr_compute_hash((const uint8_t *)str, str_len);
    *hash_out = hash;
    for (const qstr_pool_t *pool = last_pool; pool; pool = pool->prev) {
        if (pool == &ov_qstr_const_pool_static) {
            // Only the entries with this hash, through the build-time chains.
            for (unsigned i = static_hash_head[hash]; i != 255; i = static_hash_next[i]) {
                if (static_lengths[i] == str_len && memcmp(pool->qstrs[i], str, str_len) == 0) {
                    return i;
                }
            }
            break; // the static pool is the first
        }
        if (pool == &ov_qstr_const_pool) {
            // The sorted read-only pool: the same through its chains.
            for (unsigned i = main_hash_head[hash]; i != 0xffff; i = main_hash_next[i]) {
                if (main_lengths[i] == str_len && memcmp(pool->qstrs[i], str, str_len) == 0) {
                    return pool->total_prev_len + i;
                }
            }
            continue;
        }
        if (!pool->is_sorted) {
            // The pools made at run time: the entries with this hash byte,
            // found by a byte search over the hash array.
            const qstr_hash_t *h = pool->hashes;
            const qstr_hash_t *end = h + pool->len;
            while ((h = (const qstr_hash_t *)memchr(h, (int)hash, (size_t)(end - h))) != nullptr) {
                size_t i = (size_t)(h - pool->hashes);
                if (pool->lengths[i] == str_len && memcmp(pool->qstrs[i], str, str_len) == 0) {
                    return pool->total_prev_len + i;
                }
                h++;
            }
            continue;
        }
        size_t lo = 0;
        size_t hi = pool->len - 1;
        if (pool->is_sorted) {
            while (hi - lo > 1) {
                size_t mid = (lo + hi) / 2;
                if (strncmp(str, pool->qstrs[mid], str_len) <= 0) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
        }
        for (size_t i = lo; i <= hi; i++) {
            if (pool->hashes[i] == hash && pool->lengths[i] == str_len &&
                memcmp(pool->qstrs[i], str, str_len) == 0) {
                return pool->total_prev_len + i;
            }
        }
    }
    return OV_QSTRnull;
}
} // namespace

qstr qstr_from_str(const char *str) { return qstr_from_strn(str, strlen(str)); }

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != OV_QSTRnull) {
        return q;
    }
    if (len > qstr_max_len) {
        ov_raise_msg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("name too long"));
    }

    size_t n = len + 1;
    char *&chunk = OV_STATE_VM(qstr_last_chunk);
    size_t &chunk_alloc = OV_STATE_VM(qstr_last_alloc);
    size_t &chunk_used = OV_STATE_VM(qstr_last_used);
    if (!chunk || chunk_used + n > chunk_alloc) {
        if (chunk && m_realloc_maybe(chunk, chunk_alloc + n, false)) {
            chunk_alloc += n;
        } else {
            if (chunk) {
                m_realloc_maybe(chunk, chunk_used, false);
                chunk = nullptr;
            }
            size_t size = n < min_chunk ? min_chunk : n;
            char *fresh = (char *)m_malloc_maybe_without_collect(size);
            if (!fresh) {
                size = n;
                fresh = (char *)m_malloc_maybe_without_collect(size);
            }
            if (!fresh) {
                m_malloc_fail(n);
            }
            chunk = fresh;
            chunk_alloc = size;
            chunk_used = 0;
        }
    }
    char *copy = chunk + chunk_used;
    memcpy(copy, str, len);
    copy[len] = '\0';
    chunk_used += n;
    size_t hash = qstr_compute_hash((const uint8_t *)copy, len);

    qstr_pool_t *pool = (qstr_pool_t *)last_pool;
    if (pool->len >= pool->alloc) {
        size_t alloc = pool == &ov_qstr_const_pool ? first_runtime_pool_alloc : pool->alloc * 2;
        if (alloc > max_runtime_pool_alloc) {
            alloc = max_runtime_pool_alloc;
        }
        size_t bytes = sizeof(qstr_pool_t) + alloc * (sizeof(const char *) + 2);
        qstr_pool_t *fresh = (qstr_pool_t *)m_malloc_maybe(bytes);
        if (!fresh) {
            // No later string may go into a chunk that no pool references.
            chunk = nullptr;
            m_malloc_fail(bytes);
        }
        fresh->prev = pool;
        fresh->total_prev_len = pool->total_prev_len + pool->len;
        fresh->is_sorted = 0;
        fresh->alloc = alloc;
        fresh->len = 0;
        fresh->hashes = (qstr_hash_t *)(fresh->qstrs + alloc);
        fresh->lengths = fresh->hashes + alloc;
        last_pool = fresh;
        pool = fresh;
    }
    size_t at = pool->len++;
    pool->hashes[at] = (qstr_hash_t)hash;
    pool->lengths[at] = (qstr_len_t)len;
    pool->qstrs[at] = copy;
    return pool->total_prev_len + at;
}

size_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->hashes[q - pool->total_prev_len];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->lengths[q - pool->total_prev_len];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->qstrs[q - pool->total_prev_len];
}

// Text and length from one pool search, where qstr_str and qstr_len would need two.
const uint8_t *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_pool(q);
    *len = pool->lengths[q - pool->total_prev_len];
    return (const uint8_t *)pool->qstrs[q - pool->total_prev_len];
}

void qstr_pool_info(size_t *n_pool, size_t *n_qstr, size_t *n_str_data_bytes, size_t *n_total_bytes) {
    *n_pool = *n_qstr = *n_str_data_bytes = *n_total_bytes = 0;
    // Stops at the read-only pools, so after a reset all four counts are 0.
    for (const qstr_pool_t *pool = last_pool; pool && pool != &ov_qstr_const_pool; pool = pool->prev) {
        (*n_pool)++;
        *n_qstr += pool->len;
        // Each string counts with its NUL; the unused rest of the chunks is not counted.
        for (size_t i = 0; i < pool->len; i++) {
            *n_str_data_bytes += pool->lengths[i] + 1;
        }
        *n_total_bytes += sizeof(qstr_pool_t) + pool->alloc * (sizeof(const char *) + 2);
    }
    *n_total_bytes += *n_str_data_bytes;
}
