// The baseline JPEG decoder: marker parsing into tables kept in the work
// area, Huffman decoding of each block, a separable integer inverse
// transform that produces 8, 4, 2 or 1 samples per direction (the scaled
// output comes straight out of the transform), YCbCr to RGB565.
#include "jpeg/jpeg.h"

#include <string.h>

struct jpeg_huff_t {
    uint32_t maxcode[17]; // [l]: codes of length l lie below this, left-aligned in 16 bits
    int32_t delta[17];    // [l]: index of a code's value = code + delta[l]
    uint16_t count;       // values in the table
    uint8_t *vals;
};

namespace {

constexpr size_t inbuf_size = 512;

// Position in the block of the k-th coefficient in transmission order.
constexpr uint8_t zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Inverse transform matrices giving n samples per direction from all 8
// coefficients: sample j is the mean of the 8 / n full-size samples it
// covers, so a reduced image is the box average of the full one.
// [j][u] = d(u) x mean over k < 8/n of cos((2 (j 8/n + k) + 1) u pi / 16)
// x 2048, with d(0) = 1 and d(u) = sqrt(2): each pass is sqrt(2) times the
// transform, and the first column exact, so that a flat block comes out
// exactly.
constexpr int16_t idct8[64] = {
    2048, 2841,  2676,  2408,  2048,  1609,  1108,  565,   2048, 2408,  1108,  -565,  -2048,
    -2841, -2676, -1609, 2048, 1609,  -1108, -2841, -2048, 565,   2676,  2408,  2048,  565,
    -2676, -1609, 2048, 2408,  -1108, -2841, 2048,  -565,  -2676, 1609,  2048,  -2408, -1108,
    2841,  2048,  -1609, -1108, 2841, -2048, -565,  2676,  -2408, 2048,  -2408, 1108,  565,
    -2048, 2841,  -2676, 1609, 2048,  -2841, 2676,  -2408, 2048,  -1609, 1108,  -565,
};
constexpr int16_t idct4[32] = {
    2048, 2624,  1892,  922,  0, -616,  -784, -522, 2048, 1087,  -1892, -2225, 0, 1487, 784,  -216,
    2048, -1087, -1892, 2225, 0, -1487, 784,  216,  2048, -2624, 1892,  -922,  0, 616,  -784, 522,
};
constexpr int16_t idct2[16] = {2048, 1856, 0, -652, 0, 435, 0, -369, 2048, -1856, 0, 652, 0, -435, 0, 369};
constexpr int16_t idct1[8] = {2048, 0, 0, 0, 0, 0, 0, 0};

const int16_t *idct_matrix(int n) { return n == 8 ? idct8 : n == 4 ? idct4 : n == 2 ? idct2 : idct1; }

void *alloc(jpeg_dec_t *jd, size_t n) {
    // Aligned for the tables' pointers and words.
    constexpr size_t align = sizeof(void *) > 4 ? 8 : 4;
    size_t at = (jd->pool_used + align - 1) & ~(align - 1);
    if (at > jd->pool_size || jd->pool_size - at < n) {
        return nullptr;
    }
    jd->pool_used = at + n;
    return jd->pool + at;
}

// ---- input ----

bool refill(jpeg_dec_t *jd) {
    if (jd->input_failed) {
        return false;
    }
    size_t n = jd->infunc(jd, jd->inbuf, inbuf_size);
    if (n == 0 || n > inbuf_size) {
        jd->input_failed = true;
        return false;
    }
    jd->in_len = n;
    jd->in_pos = 0;
    return true;
}

bool get_byte(jpeg_dec_t *jd, uint8_t *b) {
    if (jd->in_pos >= jd->in_len && !refill(jd)) {
        return false;
    }
    *b = jd->inbuf[jd->in_pos++];
    return true;
}

bool get_u16(jpeg_dec_t *jd, unsigned *v) {
    uint8_t hi, lo;
    if (!get_byte(jd, &hi) || !get_byte(jd, &lo)) {
        return false;
    }
    *v = ((unsigned)hi << 8) | lo;
    return true;
}

bool skip(jpeg_dec_t *jd, size_t n) {
    size_t here = jd->in_len - jd->in_pos;
    if (n <= here) {
        jd->in_pos += n;
        return true;
    }
    n -= here;
    jd->in_pos = jd->in_len;
    if (jd->infunc(jd, nullptr, n) != n) {
        jd->input_failed = true;
        return false;
    }
    return true;
}

// ---- entropy-coded data ----

// Adds 8 bits to the reservoir: a data byte, or zeros once a marker (or
// the end of the input) has been met.
void fill(jpeg_dec_t *jd) {
    while (jd->nbits <= 24) {
        uint8_t b = 0;
        if (!jd->marker) {
            if (!get_byte(jd, &b)) {
                jd->marker = 0xd9; // as if the image ended here
                b = 0;
            } else if (b == 0xff) {
                uint8_t m;
                do {
                    if (!get_byte(jd, &m)) {
                        m = 0xd9;
                        break;
                    }
                } while (m == 0xff);
                if (m != 0) {
                    jd->marker = m;
                    b = 0;
                }
            }
            if (!jd->marker) {
                jd->padded -= 8; // counts real bits as negative padding
            }
        }
        jd->bits |= (uint32_t)b << (24 - jd->nbits);
        jd->nbits += 8;
    }
}

// padded < 0 holds -(real bits in the reservoir); consuming more than them
// means reading past the data.
bool consume(jpeg_dec_t *jd, int n) {
    jd->bits <<= n;
    jd->nbits -= n;
    jd->padded += n;
    return jd->padded <= 0;
}

bool get_bits(jpeg_dec_t *jd, int n, uint32_t *v) {
    if (n == 0) {
        *v = 0;
        return true;
    }
    fill(jd);
    *v = jd->bits >> (32 - n);
    return consume(jd, n);
}

int extend(uint32_t v, int s) { return v < (1u << (s - 1)) ? (int)v - (1 << s) + 1 : (int)v; }

bool decode_symbol(jpeg_dec_t *jd, const jpeg_huff_t *h, uint8_t *sym) {
    fill(jd);
    uint32_t v = jd->bits >> 16;
    for (int l = 1; l <= 16; l++) {
        if (v < h->maxcode[l]) {
            int32_t idx = (int32_t)(v >> (16 - l)) + h->delta[l];
            if (idx < 0 || idx >= h->count) {
                return false;
            }
            *sym = h->vals[idx];
            return consume(jd, l);
        }
    }
    return false;
}

// ---- markers ----

jpeg_result_t read_dqt(jpeg_dec_t *jd, unsigned len) {
    while (len > 0) {
        uint8_t pt;
        if (!get_byte(jd, &pt)) {
            return JDR_INP;
        }
        len--;
        unsigned precision = pt >> 4, id = pt & 15;
        unsigned n = precision ? 128 : 64;
        if (precision > 1 || id > 3 || len < n) {
            return JDR_FMT1;
        }
        if (!jd->qt[id]) {
            jd->qt[id] = (uint16_t *)alloc(jd, 64 * sizeof(uint16_t));
            if (!jd->qt[id]) {
                return JDR_MEM1;
            }
        }
        for (int k = 0; k < 64; k++) {
            unsigned v;
            if (precision) {
                if (!get_u16(jd, &v)) {
                    return JDR_INP;
                }
            } else {
                uint8_t b;
                if (!get_byte(jd, &b)) {
                    return JDR_INP;
                }
                v = b;
            }
            jd->qt[id][zigzag[k]] = (uint16_t)v;
        }
        len -= n;
    }
    return JDR_OK;
}

jpeg_result_t read_dht(jpeg_dec_t *jd, unsigned len) {
    while (len > 0) {
        uint8_t tc;
        uint8_t counts[16];
        if (len < 17) {
            return JDR_FMT1;
        }
        if (!get_byte(jd, &tc)) {
            return JDR_INP;
        }
        for (int i = 0; i < 16; i++) {
            if (!get_byte(jd, &counts[i])) {
                return JDR_INP;
            }
        }
        len -= 17;
        unsigned cls = tc >> 4, id = tc & 15;
        if (cls > 1 || id > 3) {
            return JDR_FMT1;
        }
        unsigned total = 0;
        for (int i = 0; i < 16; i++) {
            total += counts[i];
        }
        if (total == 0 || total > 256 || total > len) {
            return JDR_FMT1;
        }
        // A table may be defined again: the old one's space is not reused.
        jpeg_huff_t *h = (jpeg_huff_t *)alloc(jd, sizeof(jpeg_huff_t));
        uint8_t *vals = h ? (uint8_t *)alloc(jd, total) : nullptr;
        if (!vals) {
            return JDR_MEM1;
        }
        h->vals = vals;
        h->count = (uint16_t)total;
        for (unsigned i = 0; i < total; i++) {
            if (!get_byte(jd, &vals[i])) {
                return JDR_INP;
            }
        }
        len -= total;
        // Canonical codes: each length continues from the last code of the one before.
        uint32_t code = 0;
        int32_t index = 0;
        h->maxcode[0] = 0;
        h->delta[0] = 0;
        for (int l = 1; l <= 16; l++) {
            h->delta[l] = index - (int32_t)code;
            code += counts[l - 1];
            index += counts[l - 1];
            if (code > (1u << l)) {
                return JDR_FMT1;
            }
            h->maxcode[l] = code << (16 - l);
            code <<= 1;
        }
        jd->huff[cls][id] = h;
    }
    return JDR_OK;
}

jpeg_result_t read_sof(jpeg_dec_t *jd, unsigned len) {
    uint8_t p[6];
    if (len < 6) {
        return JDR_FMT1;
    }
    for (int i = 0; i < 6; i++) {
        if (!get_byte(jd, &p[i])) {
            return JDR_INP;
        }
    }
    if (p[0] != 8) {
        return JDR_FMT2; // 12-bit samples
    }
    jd->height = (uint16_t)((p[1] << 8) | p[2]);
    jd->width = (uint16_t)((p[3] << 8) | p[4]);
    jd->ncomp = p[5];
    if (jd->height == 0) {
        return JDR_FMT2; // the height given later by a DNL marker
    }
    if (jd->width == 0) {
        return JDR_FMT1;
    }
    if (jd->ncomp != 1 && jd->ncomp != 3) {
        return JDR_FMT2;
    }
    if (len != 6u + 3u * jd->ncomp) {
        return JDR_FMT1;
    }
    for (int c = 0; c < jd->ncomp; c++) {
        uint8_t b[3];
        for (int i = 0; i < 3; i++) {
            if (!get_byte(jd, &b[i])) {
                return JDR_INP;
            }
        }
        jpeg_component_t *k = &jd->comp[c];
        k->id = b[0];
        k->h = b[1] >> 4;
        k->v = b[1] & 15;
        k->tq = b[2];
        if (k->tq > 3 || k->h < 1 || k->h > 4 || k->v < 1 || k->v > 4) {
            return JDR_FMT1;
        }
    }
    if (jd->ncomp == 1) {
        // One component: each MCU is one block, whatever its factors.
        jd->comp[0].h = jd->comp[0].v = 1;
    } else if (jd->comp[0].h > 2 || jd->comp[0].v > 2 || jd->comp[1].h != 1 || jd->comp[1].v != 1 ||
               jd->comp[2].h != 1 || jd->comp[2].v != 1) {
        return JDR_FMT2;
    }
    jd->hmax = jd->comp[0].h;
    jd->vmax = jd->comp[0].v;
    return JDR_OK;
}

jpeg_result_t read_sos(jpeg_dec_t *jd, unsigned len) {
    uint8_t ns;
    if (!jd->ncomp) {
        return JDR_FMT1; // no frame header yet
    }
    if (!get_byte(jd, &ns)) {
        return JDR_INP;
    }
    if (ns != jd->ncomp) {
        return JDR_FMT2; // components in scans of their own
    }
    if (len != 4u + 2u * ns) {
        return JDR_FMT1;
    }
    bool seen[3] = {false, false, false};
    for (int i = 0; i < ns; i++) {
        uint8_t id, t;
        if (!get_byte(jd, &id) || !get_byte(jd, &t)) {
            return JDR_INP;
        }
        int c = 0;
        while (c < jd->ncomp && jd->comp[c].id != id) {
            c++;
        }
        if (c == jd->ncomp || seen[c] || c != i) {
            return JDR_FMT1;
        }
        seen[c] = true;
        jd->comp[c].td = t >> 4;
        jd->comp[c].ta = t & 15;
        if (jd->comp[c].td > 3 || jd->comp[c].ta > 3) {
            return JDR_FMT1;
        }
    }
    uint8_t ss, se, a;
    if (!get_byte(jd, &ss) || !get_byte(jd, &se) || !get_byte(jd, &a)) {
        return JDR_INP;
    }
    if (ss != 0 || se != 63 || a != 0) {
        return JDR_FMT1;
    }
    for (int c = 0; c < jd->ncomp; c++) {
        if (!jd->qt[jd->comp[c].tq] || !jd->huff[0][jd->comp[c].td] || !jd->huff[1][jd->comp[c].ta]) {
            return JDR_FMT1;
        }
        jd->comp[c].dc_pred = 0;
    }
    // One MCU's buffers.
    jd->coef = (int16_t *)alloc(jd, 64 * sizeof(int16_t));
    jd->tmp = (int32_t *)alloc(jd, 64 * sizeof(int32_t));
    jd->plane[0] = (uint8_t *)alloc(jd, 64u * jd->hmax * jd->vmax);
    jd->rgb = (uint16_t *)alloc(jd, 64u * jd->hmax * jd->vmax * sizeof(uint16_t));
    if (!jd->coef || !jd->tmp || !jd->plane[0] || !jd->rgb) {
        return JDR_MEM1;
    }
    if (jd->ncomp == 3) {
        jd->plane[1] = (uint8_t *)alloc(jd, 64);
        jd->plane[2] = (uint8_t *)alloc(jd, 64);
        if (!jd->plane[1] || !jd->plane[2]) {
            return JDR_MEM1;
        }
    }
    return JDR_OK;
}

// ---- one block ----

// Decodes a block's coefficients, dequantised, in natural order; gives the
// last row and column that hold a non-zero one.
jpeg_result_t decode_block(jpeg_dec_t *jd, jpeg_component_t *k, int *rmax, int *cmax) {
    int16_t *coef = jd->coef;
    const uint16_t *q = jd->qt[k->tq];
    memset(coef, 0, 64 * sizeof(int16_t));
    uint8_t s;
    if (!decode_symbol(jd, jd->huff[0][k->td], &s) || s > 11) {
        return JDR_FMT1;
    }
    uint32_t v;
    if (!get_bits(jd, s, &v)) {
        return JDR_FMT1;
    }
    int32_t dc = k->dc_pred + (s ? extend(v, s) : 0);
    // Held in 15 bits, so that dequantising stays within 32 bits.
    dc = dc < -16384 ? -16384 : dc > 16383 ? 16383 : dc;
    k->dc_pred = (int16_t)dc;
    auto clamp = [](int32_t x) -> int16_t { return (int16_t)(x < -4096 ? -4096 : x > 4095 ? 4095 : x); };
    coef[0] = clamp(dc * q[0]);
    *rmax = *cmax = 0;
    const jpeg_huff_t *ac = jd->huff[1][k->ta];
    for (int i = 1; i < 64;) {
        uint8_t rs;
        if (!decode_symbol(jd, ac, &rs)) {
            return JDR_FMT1;
        }
        int r = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (r != 15) {
                break; // end of block
            }
            i += 16;
            continue;
        }
        i += r;
        if (i > 63 || size > 11) {
            return JDR_FMT1;
        }
        if (!get_bits(jd, size, &v)) {
            return JDR_FMT1;
        }
        int z = zigzag[i];
        coef[z] = clamp(extend(v, size) * q[z]);
        *rmax = (z >> 3) > *rmax ? (z >> 3) : *rmax;
        *cmax = (z & 7) > *cmax ? (z & 7) : *cmax;
        i++;
    }
    return JDR_OK;
}

// The second pass's sum is the sample times 2^16 (2^12 from each matrix,
// 2 from the two sqrt(2), less the 2^9 taken after the first pass).
inline uint8_t sample(int32_t v) {
    v = ((v + (1 << 15)) >> 16) + 128;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One direction of the transform: n outputs from in[0], in[step], ...,
// in[kmax * step] (the rest are zero). Rows j and n - 1 - j of a matrix
// agree in the even columns and are opposite in the odd ones, so each pair
// of outputs shares its two partial sums.
template <typename In, typename Out, typename Store>
inline void idct_1d(const int16_t *m, int n, const In *in, int step, int kmax, Out *out, int out_step, Store store) {
    for (int j = 0; j < (n + 1) / 2; j++) {
        const int16_t *row = m + j * 8;
        int32_t e = 0, o = 0;
        for (int k = 0; k <= kmax; k += 2) {
            e += row[k] * (int32_t)in[k * step];
        }
        for (int k = 1; k <= kmax; k += 2) {
            o += row[k] * (int32_t)in[k * step];
        }
        out[j * out_step] = store(e + o);
        if (n - 1 - j != j) {
            out[(n - 1 - j) * out_step] = store(e - o);
        }
    }
}

// nx x ny samples of the block into out (rows `stride` apart); rmax and
// cmax are the last row and column holding a non-zero coefficient.
void idct(jpeg_dec_t *jd, int rmax, int cmax, int nx, int ny, uint8_t *out, int stride) {
    const int16_t *coef = jd->coef;
    const int16_t *ty = idct_matrix(ny), *tx = idct_matrix(nx);
    if (rmax == 0 && cmax == 0) {
        uint8_t v = sample(2048 * ((2048 * coef[0]) >> 9)); // exact: coef[0] / 8
        for (int y = 0; y < ny; y++) {
            memset(out + y * stride, v, (size_t)nx);
        }
        return;
    }
    int32_t *tmp = jd->tmp; // [y][u]
    auto first = [](int32_t s) { return (s + (1 << 8)) >> 9; };
    for (int u = 0; u <= cmax; u++) {
        idct_1d(ty, ny, coef + u, 8, rmax, tmp + u, 8, first);
    }
    for (int y = 0; y < ny; y++) {
        idct_1d(tx, nx, tmp + y * 8, 1, cmax, out + y * stride, 1, sample);
    }
}

inline uint8_t clamp255(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

jpeg_result_t jpeg_prepare(jpeg_dec_t *jd, jpeg_in_fn in, void *work, size_t work_size, void *device) {
    memset(jd, 0, sizeof(*jd));
    if (!in || !work) {
        return JDR_PAR;
    }
    jd->infunc = in;
    jd->device = device;
    jd->pool = (uint8_t *)work;
    jd->pool_size = work_size;
    jd->inbuf = (uint8_t *)alloc(jd, inbuf_size);
    if (!jd->inbuf) {
        return JDR_MEM1;
    }
    uint8_t b0, b1;
    if (!get_byte(jd, &b0) || !get_byte(jd, &b1)) {
        return JDR_INP;
    }
    if (b0 != 0xff || b1 != 0xd8) {
        return JDR_FMT1;
    }
    for (;;) {
        uint8_t b, m;
        if (!get_byte(jd, &b)) {
            return JDR_INP;
        }
        if (b != 0xff) {
            return JDR_FMT1;
        }
        do {
            if (!get_byte(jd, &m)) {
                return JDR_INP;
            }
        } while (m == 0xff);
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) {
            continue; // markers without a segment
        }
        if (m == 0xd8 || m == 0xd9 || m == 0x00) {
            return JDR_FMT1;
        }
        unsigned len;
        if (!get_u16(jd, &len)) {
            return JDR_INP;
        }
        if (len < 2) {
            return JDR_FMT1;
        }
        len -= 2;
        jpeg_result_t r = JDR_OK;
        switch (m) {
            case 0xc0:
            case 0xc1:
                if (jd->ncomp) {
                    return JDR_FMT1; // a second frame
                }
                r = read_sof(jd, len);
                break;
            case 0xc2:
            case 0xc6:
            case 0xca:
            case 0xce:
                return JDR_FMT3; // progressive
            case 0xc3:
            case 0xc5:
            case 0xc7:
            case 0xc8:
            case 0xc9:
            case 0xcb:
            case 0xcc:
            case 0xcd:
            case 0xcf:
                return JDR_FMT2; // lossless, hierarchical or arithmetic-coded
            case 0xc4:
                r = read_dht(jd, len);
                break;
            case 0xdb:
                r = read_dqt(jd, len);
                break;
            case 0xdd: {
                unsigned ri;
                if (len != 2) {
                    return JDR_FMT1;
                }
                if (!get_u16(jd, &ri)) {
                    return JDR_INP;
                }
                jd->restart_interval = (uint16_t)ri;
                break;
            }
            case 0xda:
                r = read_sos(jd, len);
                if (r == JDR_OK) {
                    jd->scan_ready = true;
                }
                return r;
            default:
                if (!skip(jd, len)) {
                    return JDR_INP;
                }
                break;
        }
        if (r != JDR_OK) {
            return r == JDR_INP || !jd->input_failed ? r : JDR_INP;
        }
    }
}

jpeg_result_t jpeg_decomp(jpeg_dec_t *jd, jpeg_out_fn out, uint8_t scale) {
    if (!jd->scan_ready || !out || scale > 3) {
        return JDR_PAR;
    }
    jd->scan_ready = false;
    const int mw = (8 * jd->hmax) >> scale, mh = (8 * jd->vmax) >> scale; // MCU in output pixels
    const int sw = (jd->width + (1 << scale) - 1) >> scale, sh = (jd->height + (1 << scale) - 1) >> scale;
    const int mcus_x = (jd->width + 8 * jd->hmax - 1) / (8 * jd->hmax);
    const int mcus_y = (jd->height + 8 * jd->vmax - 1) / (8 * jd->vmax);
    // Samples of one block per direction: the same count in both, so that
    // chroma is reduced like luma; a chroma block covering twice the luma's
    // area in both directions keeps twice the samples while that stays
    // within 8, and is otherwise replicated.
    int nx[3], ny[3], pw[3];
    const int n = 8 >> scale;
    for (int c = 0; c < jd->ncomp; c++) {
        int ex = jd->hmax / jd->comp[c].h, ey = jd->vmax / jd->comp[c].v;
        int e = ex < ey ? ex : ey;
        int m = n * e > 8 ? n : n * e;
        nx[c] = ny[c] = m;
        pw[c] = m * jd->comp[c].h;
    }
    const int rx = jd->ncomp == 3 ? mw / pw[1] : 1, ry = jd->ncomp == 3 ? mh / (ny[1] * jd->comp[1].v) : 1;
    jd->bits = 0;
    jd->nbits = 0;
    jd->padded = 0;
    jd->marker = 0;
    unsigned restarts = 0;
    unsigned left = jd->restart_interval;
    for (int my = 0; my < mcus_y; my++) {
        for (int mx = 0; mx < mcus_x; mx++) {
            if (jd->restart_interval && left == 0) {
                // Restart: the data of the interval ends at a marker RSTn, n counting 0..7.
                jd->bits = 0;
                jd->nbits = 0;
                jd->padded = 0;
                if (!jd->marker) {
                    uint8_t b = 0, m = 0;
                    if (!get_byte(jd, &b)) {
                        return JDR_INP;
                    }
                    do {
                        if (!get_byte(jd, &m)) {
                            return JDR_INP;
                        }
                    } while (m == 0xff);
                    jd->marker = b == 0xff ? m : 0;
                }
                if (jd->marker != 0xd0 + (restarts & 7)) {
                    return jd->input_failed ? JDR_INP : JDR_FMT1;
                }
                jd->marker = 0;
                restarts++;
                left = jd->restart_interval;
                for (int c = 0; c < jd->ncomp; c++) {
                    jd->comp[c].dc_pred = 0;
                }
            }
            left--;
            for (int c = 0; c < jd->ncomp; c++) {
                jpeg_component_t *k = &jd->comp[c];
                for (int by = 0; by < k->v; by++) {
                    for (int bx = 0; bx < k->h; bx++) {
                        int rmax, cmax;
                        jpeg_result_t r = decode_block(jd, k, &rmax, &cmax);
                        if (r != JDR_OK) {
                            return jd->input_failed ? JDR_INP : r;
                        }
                        idct(jd, rmax, cmax, nx[c], ny[c], jd->plane[c] + by * ny[c] * pw[c] + bx * nx[c], pw[c]);
                    }
                }
            }
            jpeg_rect_t rect;
            int x0 = mx * mw, y0 = my * mh;
            int cols = sw - x0 < mw ? sw - x0 : mw, rows = sh - y0 < mh ? sh - y0 : mh;
            rect.left = (uint16_t)x0;
            rect.top = (uint16_t)y0;
            rect.right = (uint16_t)(x0 + cols - 1);
            rect.bottom = (uint16_t)(y0 + rows - 1);
            uint16_t *o = jd->rgb;
            for (int y = 0; y < rows; y++) {
                const uint8_t *yrow = jd->plane[0] + y * pw[0];
                if (jd->ncomp == 1) {
                    for (int x = 0; x < cols; x++) {
                        uint8_t g = yrow[x];
                        *o++ = (uint16_t)(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
                    }
                    continue;
                }
                const uint8_t *cbrow = jd->plane[1] + (y / ry) * pw[1];
                const uint8_t *crrow = jd->plane[2] + (y / ry) * pw[2];
                // Each chroma sample serves rx pixels of the row: its three
                // terms are worked out once.
                for (int x = 0, c = 0; x < cols; c++) {
                    int32_t cb = cbrow[c] - 128, cr = crrow[c] - 128;
                    // 1.402, 0.344136, 0.714136 and 1.772 in 16-bit fractions.
                    int32_t dr = (91881 * cr + 32768) >> 16;
                    int32_t dg = (-22554 * cb - 46802 * cr + 32768) >> 16;
                    int32_t db = (116130 * cb + 32768) >> 16;
                    for (int end = x + rx < cols ? x + rx : cols; x < end; x++) {
                        int32_t yy = yrow[x];
                        uint8_t r = clamp255(yy + dr), g = clamp255(yy + dg), b = clamp255(yy + db);
                        *o++ = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                    }
                }
            }
            if (!out(jd, jd->rgb, &rect)) {
                return JDR_INTR;
            }
        }
    }
    return JDR_OK;
}
