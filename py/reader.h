// Byte sources for the lexer and the compiled-module loader: a reader is
// three words (state, next-byte function, close function), passed by value.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// What readbyte returns once the source is exhausted, and from then on.
#define OV_READER_EOF ((ov_uint_t)-1)

typedef struct {
    void *data;
    ov_uint_t (*readbyte)(void *data);
    // Releases the reader's state; called exactly once, by the consumer.
    void (*close)(void *data);
} ov_reader_t;

// free_len: 0 the buffer is borrowed; all bits set the buffer lies in
// read-only memory (also borrowed); anything else the buffer is owned and
// freed with this length on close.
#define OV_READER_MEM_FREE_ROM ((size_t)-1)

typedef struct {
    size_t free_len;
    const uint8_t *beg;
    const uint8_t *cur;
    const uint8_t *end;
} ov_reader_mem_t;

void ov_reader_new_mem(ov_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len);
