// The byte reader over a file that the lexer and the compiled-module loader
// read source from, and the lexer over a file.
#include <string.h>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/lexer_file.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// The stream protocol has no way to ask for a buffer size, so every file is
// read in these steps: with the 7-byte header the state fills exactly two
// 16-byte heap blocks.
constexpr uint8_t reader_buffer_size = 25;

typedef struct {
    ov_obj_t file;
    uint8_t bufpos;
    uint8_t buflen;
    uint8_t bufsize;
    uint8_t buf[];
} ov_reader_vfs_t;
static_assert(offsetof(ov_reader_vfs_t, buf) == 7, "the header is 7 bytes on the board");

ov_uint_t vfs_reader_readbyte(void *data) {
    ov_reader_vfs_t *reader = (ov_reader_vfs_t *)data;
    if (reader->bufpos >= reader->buflen) {
        // A short fill was the end of the file.
        if (reader->buflen < reader->bufsize) {
            return OV_READER_EOF;
        }
        int errcode;
        const ov_stream_p_t *stream = ov_get_stream(reader->file);
        ov_uint_t n = stream->read(reader->file, reader->buf, reader->bufsize, &errcode);
        if (n == OV_STREAM_ERROR || n == 0) {
            reader->buflen = 0;
            reader->bufpos = 0;
            return OV_READER_EOF;
        }
        reader->buflen = (uint8_t)n;
        reader->bufpos = 0;
    }
    return reader->buf[reader->bufpos++];
}

void vfs_reader_close(void *data) {
    ov_reader_vfs_t *reader = (ov_reader_vfs_t *)data;
    ov_obj_t file = reader->file;
    m_free(reader);
    ov_stream_close(file);
}

} // namespace

void ov_reader_new_file(ov_reader_t *reader, qstr filename) {
    ov_obj_t args[2] = {OV_OBJ_NEW_QSTR(filename), OV_OBJ_NEW_QSTR(OV_QSTR_rb)};
    ov_obj_t file = ov_vfs_open(2, args, nullptr);
    const ov_stream_p_t *stream = ov_get_stream_raise(file, OV_STREAM_OP_READ);
    ov_reader_vfs_t *rv = (ov_reader_vfs_t *)m_malloc(sizeof(ov_reader_vfs_t) + reader_buffer_size);
    rv->file = file;
    rv->bufsize = reader_buffer_size;
    rv->bufpos = 0;
    int errcode;
    ov_uint_t n = stream->read(file, rv->buf, rv->bufsize, &errcode);
    if (n == OV_STREAM_ERROR) {
        ov_raise_OSError(errcode);
    }
    rv->buflen = (uint8_t)n;
    reader->data = rv;
    reader->readbyte = vfs_reader_readbyte;
    reader->close = vfs_reader_close;
}

ov_lexer_t *ov_lexer_new_from_file(qstr filename) {
    ov_reader_t reader;
    ov_reader_new_file(&reader, filename);
    return ov_lexer_new(filename, reader);
}
