// Interned strings: each distinct byte string is stored once and named by
// a number, a qstr. Two read-only pools hold the firmware's own names;
// names made at run time go into heap pools chained behind them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "genhdr/qstrdefs.generated.h"

typedef size_t qstr;
typedef uint16_t qstr_short_t;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

// Interned strings are at most this long.
constexpr size_t qstr_max_len = 255;

typedef struct qstr_pool_t {
    const struct qstr_pool_t *prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[];
} qstr_pool_t;

extern const qstr_pool_t ov_qstr_const_pool_static;
extern const qstr_pool_t ov_qstr_const_pool;

void qstr_init();
void qstr_reset();
size_t qstr_compute_hash(const uint8_t *data, size_t len);
qstr qstr_find_strn(const char *str, size_t str_len);
// The same, storing in *hash the string's hash (qstr_compute_hash) when the
// search worked it out, else 0: the hash a heap string made from the text
// may carry at once.
qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t *hash);
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);
size_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const uint8_t *qstr_data(qstr q, size_t *len);
// Counts of the run-time pools: pools, strings, bytes of strings, bytes of pools.
void qstr_pool_info(size_t *n_pool, size_t *n_qstr, size_t *n_str_data_bytes, size_t *n_total_bytes);
