// The memory reader: a byte source over a buffer that may or may not be
// owned by the reader.
#include "py/reader.h"

#include "py/gc.h"

namespace {

ov_uint_t mem_readbyte(void *data) {
    ov_reader_mem_t *reader = (ov_reader_mem_t *)data;
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return OV_READER_EOF;
}

void mem_close(void *data) {
    ov_reader_mem_t *reader = (ov_reader_mem_t *)data;
    if (reader->free_len > 0 && reader->free_len != OV_READER_MEM_FREE_ROM) {
        m_free((void *)reader->beg);
    }
    m_free(reader);
}

} // namespace

void ov_reader_new_mem(ov_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len) {
    ov_reader_mem_t *rm = m_new(ov_reader_mem_t, 1);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}
