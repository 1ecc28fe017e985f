// Encoding and decoding of the compiled-code format.
#include "py/bc.h"

// Writes the variable-length fields of a code unit and reads back its prelude and line-number
// table. The encoders return the byte count even with a null dest, so a caller can measure before
// writing. Decoding goes strictly in order, since each part's start follows from the lengths
// before it.
size_t ov_encode_uint(uint8_t *dest, size_t v) {
    uint8_t buf[5];
    size_t n = 0;
    do {
        buf[n++] = (uint8_t)(v & 0x7f);
        v >>= 7;
    } while (v);
    if (dest) {
        // Groups were taken lowest first, so they are written reversed, with bit 7 on all but the
        // last: 300 gives 0x82 0x2c.
        for (size_t i = 0; i < n; i++) {
            dest[i] = (uint8_t)(buf[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
        }
    }
    return n;
}

size_t ov_encode_sint(uint8_t *dest, ov_int_t v) {
    uint8_t buf[6];
    size_t n = 0;
    ov_int_t x = v;
    // Take 7-bit groups until what is left is only sign bits.
    do {
        buf[n++] = (uint8_t)(x & 0x7f);
        x >>= 7;
    } while (x != 0 && x != -1);
    // The first group's bit 6 must carry the sign, else a sign byte leads.
    bool top_bit6 = (buf[n - 1] & 0x40) != 0;
    // The decoder sign-extends from bit 6 of the first byte. So 64 becomes 0x80 0x40, and -128
    // becomes 0xff 0x00.
    if (v < 0 && !top_bit6) {
        buf[n++] = 0x7f;
    } else if (v >= 0 && top_bit6) {
        buf[n++] = 0x00;
    }
    if (dest) {
        for (size_t i = 0; i < n; i++) {
            dest[i] = (uint8_t)(buf[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
        }
    }
    return n;
}

size_t ov_bc_encode_signature(uint8_t *dest, const ov_bc_signature_t *sig) {
    // Stored less one, as the decoder adds it back; n_state must be at least 1.
    size_t S = sig->n_state - 1;
    size_t E = sig->n_exc_stack;
    size_t F = sig->scope_flags;
    size_t A = sig->n_pos_args;
    size_t K = sig->n_kwonly_args;
    size_t D = sig->n_def_pos_args;
    uint8_t buf[16];
    size_t n = 0;
    buf[n++] = (uint8_t)(((S & 0xf) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    // Further bytes take the remaining bits lowest first, in the layout ov_bc_decode_signature
    // expects. With n_state 20 and the rest zero, S is 19 and the bytes are 0x98 0x10.
    while (S | E | F | A | K | D) {
        buf[n - 1] |= 0x80;
        buf[n++] = (uint8_t)(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) |
                             (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    if (dest) {
        for (size_t i = 0; i < n; i++) {
            dest[i] = buf[i];
        }
    }
    return n;
}

size_t ov_bc_encode_size(uint8_t *dest, size_t n_info, size_t n_cell) {
    size_t n = 0;
    do {
        // Each byte takes six bits of n_info and one of n_cell: 70 and 1 give 0x8d 0x02.
        uint8_t z = (uint8_t)(((n_info & 0x3f) << 1) | (n_cell & 1));
        n_info >>= 6;
        n_cell >>= 1;
        if (n_info | n_cell) {
            z |= 0x80;
        }
        if (dest) {
            dest[n] = z;
        }
        n++;
    } while (n_info | n_cell);
    return n;
}

void ov_bc_prelude_decode(const uint8_t *fun_data, ov_bc_prelude_t *prelude) {
    const uint8_t *ip = fun_data;
    ov_bc_decode_signature(&ip, &prelude->sig);
    ov_bc_decode_size(&ip, &prelude->n_info, &prelude->n_cell);
    prelude->source_info = ip;
    // The source info holds the scope name and the parameter names, then the
    // line-number table.
    const uint8_t *p = ip;
    p = ov_decode_uint_skip(p);
    for (size_t i = 0; i < prelude->sig.n_pos_args + prelude->sig.n_kwonly_args; i++) {
        p = ov_decode_uint_skip(p);
    }
    prelude->line_info = p;
    // n_info counts from the scope name, so it covers the names as well as the line table.
    prelude->line_info_top = ip + prelude->n_info;
    prelude->cell_info = ip + prelude->n_info;
    prelude->bytecode = prelude->cell_info + prelude->n_cell;
}

size_t ov_bc_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset) {
    size_t source_line = 1;
    while (line_info < line_info_top) {
        size_t c = *line_info;
        size_t b, l;
        if (c & 0x80) {
            b = c & 0xf;
            // Bits 4 to 6 of the first byte become bits 8 to 10 of the line step: 0x92 0x05 means
            // 2 bytecode bytes and 261 lines.
            l = ((c << 4) & 0x700) | line_info[1];
            line_info += 2;
        } else {
            b = c & 0x1f;
            l = c >> 5;
            line_info += 1;
        }
        if (bc_offset >= b) {
            bc_offset -= b;
            source_line += l;
        } else {
            break;
        }
    }
    return source_line;
}
