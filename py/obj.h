// Python values: the one-word encoding, object headers, type records with
// their compact slot arrays, and the generic operations built on the slots.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "py/ovconfig.h"
#include "py/qstr.h"

// ---- the object word ----

typedef void *ov_obj_t;
typedef intptr_t ov_int_t;
typedef uintptr_t ov_uint_t;
// Single precision matters here: the packing below works on a 32-bit pattern and gives up two of
// its bits to the tag.
typedef float ov_float_t;

// The tag masks and the 31-bit integer range below are written for 32-bit words. With wider
// pointers a mask such as 0xff80000f would leave the upper half of the word unchecked.
static_assert(sizeof(ov_obj_t) == 4, "a value is one 32-bit word");

// Reserved words; none of them is a Python value.
#define OV_OBJ_NULL ((ov_obj_t)0)
// The same word as OV_OBJ_NULL, so code that receives 0 can't tell the end of an iteration from a
// null result by the word alone.
#define OV_OBJ_STOP_ITERATION ((ov_obj_t)0)
// Like the null word, 4 has its low two bits clear and so passes ov_obj_is_obj. Compare against
// the reserved words before asking for a type, or the header would be read from address 0 or 4.
#define OV_OBJ_SENTINEL ((ov_obj_t)4)

// Small integers: bit 0 set, a signed 31-bit value above it.
#define OV_SMALL_INT_MIN ((ov_int_t)(-0x40000000))
// The range is lopsided, as in any two's complement type: -0x40000000 fits but 0x40000000 does
// not.
#define OV_SMALL_INT_MAX ((ov_int_t)0x3fffffff)
static inline bool ov_obj_is_small_int(ov_obj_t o) { return ((ov_uint_t)o & 1) != 0; }
// The shift is done on the signed type so that the sign comes back: the word 0xfffffffb gives
// 0xfffffffd, which is -3. The tag bit falls off the bottom.
#define OV_OBJ_SMALL_INT_VALUE(o) (((ov_int_t)(o)) >> 1)
// Shifting as unsigned avoids signed overflow, but the top bit is dropped without notice:
// 0x40000000 becomes the word 0x80000001, which reads back as -0x40000000. Test with
// ov_small_int_fits first unless the range is already known; for that value it compares 0x40000000
// with 0x80000000, sees different signs and answers false.
#define OV_OBJ_NEW_SMALL_INT(v) ((ov_obj_t)((((ov_uint_t)(v)) << 1) | 1))
// v fits when v and v << 1 agree in their sign bit.
static inline bool ov_small_int_fits(ov_int_t v) { return ((v ^ (ov_int_t)((ov_uint_t)v << 1)) >= 0); }

// Interned strings: (q << 4) | 6 with the top nine bits clear.
static inline bool ov_obj_is_qstr(ov_obj_t o) { return ((ov_uint_t)o & 0xff80000f) == 6; }
// Bits 4 to 22 hold the number, so it has 19 bits.
#define OV_OBJ_QSTR_VALUE(o) ((qstr)(((ov_uint_t)(o)) >> 4))
// Number 5 becomes 0x56. A number above 0x7ffff would reach the top nine bits, and the word would
// no longer pass ov_obj_is_qstr.
#define OV_OBJ_NEW_QSTR(q) ((ov_obj_t)((((ov_uint_t)(q)) << 4) | 6))

// Immediate constants: (v << 4) | 0xe.
static inline bool ov_obj_is_immediate_obj(ov_obj_t o) { return ((ov_uint_t)o & 0xff80000f) == 0xe; }
#define OV_OBJ_IMMEDIATE_OBJ_VALUE(o) (((ov_uint_t)(o)) >> 4)
// Only bit 3 separates these words from interned strings: the low four bits are 1110 here and 0110
// there. The constants below come out as 0x0e, 0x1e and 0x3e.
#define OV_OBJ_NEW_IMMEDIATE_OBJ(v) ((ov_obj_t)(((v) << 4) | 0xe))
#define ov_const_none OV_OBJ_NEW_IMMEDIATE_OBJ(0)
#define ov_const_false OV_OBJ_NEW_IMMEDIATE_OBJ(1)
#define ov_const_true OV_OBJ_NEW_IMMEDIATE_OBJ(3)
// Any nonzero b gives the one true word, so results can be compared with ov_const_true directly.
static inline ov_obj_t ov_obj_new_bool(ov_int_t b) { return b ? ov_const_true : ov_const_false; }

// Object pointers: the low two bits clear.
static inline bool ov_obj_is_obj(ov_obj_t o) { return ((ov_uint_t)o & 3) == 0; }
#define OV_OBJ_TO_PTR(o) ((void *)(o))
// Relies on objects being aligned to at least four bytes; an odd address would read as a small
// integer.
#define OV_OBJ_FROM_PTR(p) ((ov_obj_t)(p))

// Floats: low bits 10, and neither an interned string nor an immediate.
static inline bool ov_obj_is_float(ov_obj_t o) {
    // Leaving bit 3 out of the second mask lets one comparison reject both 0110 and 1110, that is,
    // interned strings and immediates together.
    return ((ov_uint_t)o & 3) == 2 && ((ov_uint_t)o & 0xff800007) != 6;
}

// A float loses its two lowest mantissa bits; the exponent is rotated so that
// no float word has the interned-string or immediate pattern. Every NaN packs
// to one word.
constexpr uint32_t ov_float_nan_word = 0x00400002;
// The addition wraps modulo 2^32 and moves the exponents so that only infinity and NaN can end up
// with the top nine bits clear. NaNs must be folded first: 0x7f800004 would otherwise pack to
// 0x00000006, the word of interned string 0, and 0x7f800001 would lose its low bit and turn into
// infinity.
constexpr uint32_t ov_float_pack_bits(uint32_t bits) {
    return ((bits & 0x7f800000) == 0x7f800000 && (bits & 0x007fffff) != 0) ? ov_float_nan_word
                                                                              : ((bits & ~3u) | 2u) + 0x80800000u;
}
constexpr uint32_t ov_float_unpack_bits(uint32_t word) {
    // 0x7f800000 undoes the packing offset, because the two constants add up to 2^32. The mask
    // then removes the tag.
    uint32_t t = (word + 0x7f800000u) & ~3u;
    // The two lost bits are filled with a copy of the two above them rather than zeros. A float of
    // 0x3dcccccd is stored without its low bits and comes back as 0x3dcccccf; packing that again
    // gives the same word, so repeated round trips don't drift. Zero and infinity have zeros there
    // and come back exactly.
    return t | ((t >> 2) & 3u);
}
static inline ov_obj_t ov_obj_new_float(ov_float_t f) {
    uint32_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules; a pointer cast
    // would.
    memcpy(&bits, &f, sizeof(bits));
    return (ov_obj_t)(uintptr_t)ov_float_pack_bits(bits);
}
// Does no tag check: o must already have passed ov_obj_is_float, otherwise the bits of some other
// value are read as a number.
static inline ov_float_t ov_obj_float_get(ov_obj_t o) {
    uint32_t bits = ov_float_unpack_bits((uint32_t)(uintptr_t)o);
    ov_float_t f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}
static_assert(ov_float_pack_bits(0x00000000) == 0x80800002, "0.0");
static_assert(ov_float_pack_bits(0x3f800000) == 0xc0000002, "1.0");
// Infinity has the top nine bits clear like an interned string, but its low three bits are 010,
// not 110, so the float test still accepts it.
static_assert(ov_float_pack_bits(0x7f800000) == 0x00000002, "+inf");
static_assert(ov_float_pack_bits(0x7fc00000) == ov_float_nan_word, "quiet NaN");
static_assert(ov_float_pack_bits(0xffc00001) == ov_float_nan_word, "every NaN is one word");
static_assert(ov_float_unpack_bits(0xc0000002) == 0x3f800000, "1.0 unpacks");
static_assert(ov_float_unpack_bits(ov_float_nan_word) == 0x7fc00000, "NaN unpacks to the quiet NaN");

// ---- object headers and type records ----

struct ov_obj_type_t;

// Has to be the first member of every object structure, since ov_obj_get_type casts an object
// pointer to this type without knowing what the object is.
typedef struct {
    const ov_obj_type_t *type;
} ov_obj_base_t;

typedef enum {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    // A separate bit that overlaps none of the kinds 0 to 4, so it can be combined with one of
    // them and masked off again.
    PRINT_EXC_SUBCLASS = 0x80,
} ov_print_kind_t;

typedef enum : uint8_t {
    OV_UNARY_OP_POSITIVE,
    OV_UNARY_OP_NEGATIVE,
    OV_UNARY_OP_INVERT,
    OV_UNARY_OP_NOT,
    OV_UNARY_OP_BOOL,
    OV_UNARY_OP_LEN,
    OV_UNARY_OP_HASH,
    OV_UNARY_OP_ABS,
    OV_UNARY_OP_INT_MAYBE,
    OV_UNARY_OP_FLOAT_MAYBE,
    OV_UNARY_OP_COMPLEX_MAYBE,
    OV_UNARY_OP_SIZEOF,
    // A count, not an operator. It equals 4, the same value as OV_UNARY_OP_BOOL, so a number below
    // it is one of the first four operators.
    OV_UNARY_OP_NUM_BYTECODE = OV_UNARY_OP_NOT + 1,
    OV_UNARY_OP_NUM_RUNTIME = OV_UNARY_OP_SIZEOF + 1,
} ov_unary_op_t;

typedef enum : uint8_t {
    OV_BINARY_OP_LESS,
    OV_BINARY_OP_MORE,
    OV_BINARY_OP_EQUAL,
    OV_BINARY_OP_LESS_EQUAL,
    OV_BINARY_OP_MORE_EQUAL,
    OV_BINARY_OP_NOT_EQUAL,
    OV_BINARY_OP_IN,
    OV_BINARY_OP_IS,
    OV_BINARY_OP_EXCEPTION_MATCH,

    // The in-place, plain and reversed groups list the same thirteen operators in the same order,
    // so code can move between groups by adding a constant. In-place add is 14, add is 27 and
    // reversed add is 42. A new operator in one group needs a partner at the same place in the
    // other two.
    OV_BINARY_OP_INPLACE_OR,
    OV_BINARY_OP_INPLACE_XOR,
    OV_BINARY_OP_INPLACE_AND,
    OV_BINARY_OP_INPLACE_LSHIFT,
    OV_BINARY_OP_INPLACE_RSHIFT,
    OV_BINARY_OP_INPLACE_ADD,
    OV_BINARY_OP_INPLACE_SUBTRACT,
    OV_BINARY_OP_INPLACE_MULTIPLY,
    OV_BINARY_OP_INPLACE_MAT_MULTIPLY,
    OV_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    OV_BINARY_OP_INPLACE_TRUE_DIVIDE,
    OV_BINARY_OP_INPLACE_MODULO,
    OV_BINARY_OP_INPLACE_POWER,

    OV_BINARY_OP_OR,
    OV_BINARY_OP_XOR,
    OV_BINARY_OP_AND,
    OV_BINARY_OP_LSHIFT,
    OV_BINARY_OP_RSHIFT,
    OV_BINARY_OP_ADD,
    OV_BINARY_OP_SUBTRACT,
    OV_BINARY_OP_MULTIPLY,
    OV_BINARY_OP_MAT_MULTIPLY,
    OV_BINARY_OP_FLOOR_DIVIDE,
    OV_BINARY_OP_TRUE_DIVIDE,
    OV_BINARY_OP_MODULO,
    OV_BINARY_OP_POWER,

    OV_BINARY_OP_DIVMOD,
    OV_BINARY_OP_CONTAINS,

    OV_BINARY_OP_REVERSE_OR,
    OV_BINARY_OP_REVERSE_XOR,
    OV_BINARY_OP_REVERSE_AND,
    OV_BINARY_OP_REVERSE_LSHIFT,
    OV_BINARY_OP_REVERSE_RSHIFT,
    OV_BINARY_OP_REVERSE_ADD,
    OV_BINARY_OP_REVERSE_SUBTRACT,
    OV_BINARY_OP_REVERSE_MULTIPLY,
    OV_BINARY_OP_REVERSE_MAT_MULTIPLY,
    OV_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    OV_BINARY_OP_REVERSE_TRUE_DIVIDE,
    OV_BINARY_OP_REVERSE_MODULO,
    OV_BINARY_OP_REVERSE_POWER,

    // These two come after the reversed group and lie outside OV_BINARY_OP_NUM_RUNTIME, so they
    // have no entry in the method-name table.
    OV_BINARY_OP_NOT_IN,
    OV_BINARY_OP_IS_NOT,

    // The counts share values with real operators: this one is 35, like OV_BINARY_OP_DIVMOD, and
    // the next is 50, like OV_BINARY_OP_NOT_IN. Use them as upper bounds, not as cases of a
    // switch.
    OV_BINARY_OP_NUM_BYTECODE = OV_BINARY_OP_POWER + 1,
    OV_BINARY_OP_NUM_RUNTIME = OV_BINARY_OP_REVERSE_POWER + 1,
} ov_binary_op_t;

static_assert(OV_BINARY_OP_INPLACE_POWER == 21 && OV_BINARY_OP_POWER == 34 && OV_BINARY_OP_DIVMOD == 35 &&
                  OV_BINARY_OP_CONTAINS == 36 && OV_BINARY_OP_REVERSE_POWER == 49 && OV_BINARY_OP_IS_NOT == 51,
              "operator numbers are fixed");
static_assert(OV_BINARY_OP_REVERSE_ADD - OV_BINARY_OP_ADD == 15 && OV_BINARY_OP_ADD - OV_BINARY_OP_INPLACE_ADD == 13,
              "plain, reversed and in-place operators keep their distances");

// Special-method names of the operators (0: none).
extern const uint8_t ov_unary_op_method_name[OV_UNARY_OP_NUM_RUNTIME];
// Entries are single bytes, so each method name listed here needs a number of at most 255. Indices
// must stay below 50.
extern const uint8_t ov_binary_op_method_name[OV_BINARY_OP_NUM_RUNTIME];

// Output sinks.
typedef void (*ov_print_strn_t)(void *data, const char *str, size_t len);
// The data pointer travels with the function, which gets it as its first argument; one function
// can thus serve many destinations. Text is passed with its length, not as a terminated string.
typedef struct {
    void *data;
    ov_print_strn_t print_strn;
} ov_print_t;

// Buffer protocol.
typedef struct {
    void *buf;
    size_t len;
    int typecode;
} ov_buffer_info_t;
#define OV_BUFFER_READ (1)
#define OV_BUFFER_WRITE (2)
#define OV_BUFFER_RW (OV_BUFFER_READ | OV_BUFFER_WRITE)
// Independent of the access bits: it can be added to a read or write request without changing
// which access is asked for.
#define OV_BUFFER_RAISE_IF_UNSUPPORTED (4)

// Iterator buffer: room for a small iterator made without the heap.
typedef struct {
    // Declared as object words, which gives it the size and alignment for four pointers, 16 bytes
    // in all.
    ov_obj_t buf[4];
} ov_obj_iter_buf_t;

// Slot function types.
typedef ov_obj_t (*ov_make_new_fun_t)(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args);
typedef void (*ov_print_fun_t)(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
typedef ov_obj_t (*ov_call_fun_t)(ov_obj_t fun, size_t n_args, size_t n_kw, const ov_obj_t *args);
typedef ov_obj_t (*ov_unary_op_fun_t)(ov_unary_op_t op, ov_obj_t o);
typedef ov_obj_t (*ov_binary_op_fun_t)(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs);
typedef void (*ov_attr_fun_t)(ov_obj_t self, qstr attr, ov_obj_t *dest);
typedef ov_obj_t (*ov_subscr_fun_t)(ov_obj_t self, ov_obj_t index, ov_obj_t value);
typedef ov_obj_t (*ov_getiter_fun_t)(ov_obj_t self, ov_obj_iter_buf_t *iter_buf);
typedef ov_obj_t (*ov_fun_1_t)(ov_obj_t);
typedef int (*ov_buffer_fun_t)(ov_obj_t obj, ov_buffer_info_t *bufinfo, ov_uint_t flags);

// The record a custom iter slot points to.
typedef struct {
    // Needed because the iter slot has room for one pointer only: a type that supplies both
    // functions stores the address of this pair instead.
    ov_getiter_fun_t getiter;
    ov_fun_1_t iternext;
} ov_getiter_iternext_custom_t;

struct ov_obj_dict_t;

// One slot of a type record; the slot's index byte says which one it is.
union ov_slot_t {
    // The members share storage, so a slot must be read through the member it was written with.
    // The access macros paste the slot name into both the index byte and the member to keep the
    // two in step.
    ov_make_new_fun_t make_new;
    ov_print_fun_t print;
    ov_call_fun_t call;
    ov_unary_op_fun_t unary_op;
    ov_binary_op_fun_t binary_op;
    ov_attr_fun_t attr;
    ov_subscr_fun_t subscr;
    ov_getiter_fun_t iter;
    ov_fun_1_t iternext;
    const ov_getiter_iternext_custom_t *iter_custom;
    ov_buffer_fun_t buffer;
    const void *protocol;
    const void *parent;
    const struct ov_obj_dict_t *locals_dict;
};
static_assert(sizeof(ov_slot_t) == sizeof(void *), "a slot is one pointer");

struct ov_obj_type_t {
    // A type is itself an object; the defining macros set this header to ov_type_type.
    ov_obj_base_t base;
    uint16_t flags;
    // The defining macros cast the name to 16 bits, so a larger number would be cut silently.
    uint16_t name;
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    // One byte for all the ways to iterate; the iterator bits in flags decide which union member
    // the slot is read through.
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
    ov_slot_t slots[];
};
static_assert(sizeof(ov_obj_type_t) == 20, "a type record is 20 bytes plus its slots");
static_assert(offsetof(ov_obj_type_t, slots) == 20, "slots follow the index bytes");

// Type flags.
#define OV_TYPE_FLAG_NONE (0x0000)
#define OV_TYPE_FLAG_SUBCLASSED (0x0001)
#define OV_TYPE_FLAG_SPECIAL_ACCESSORS (0x0002)
#define OV_TYPE_FLAG_EQ_NOT_REFLEXIVE (0x0004)
#define OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE (0x0008)
#define OV_TYPE_FLAG_EQ_OWN_NOT_EQUAL (0x0010)
#define OV_TYPE_FLAG_BIND_SELF (0x0020)
#define OV_TYPE_FLAG_NATIVE_FUNCTION (0x0040)
#define OV_TYPE_FLAG_ITER_SLOT_GETITER (0x0000)
#define OV_TYPE_FLAG_ITER_SLOT_ITERNEXT (0x0080)
#define OV_TYPE_FLAG_ITER_SLOT_CUSTOM (0x0100)
#define OV_TYPE_FLAG_ITER_SLOT_STREAM (0x0180)
#define OV_TYPE_FLAG_ITER_SLOT_MASK (0x0180)
#define OV_TYPE_FLAG_USER_CLASS (0x0200)
#define OV_TYPE_FLAG_STACK_SLICE_OK (0x0400)
#define OV_TYPE_FLAG_JSON_PRINTABLE (0x0800)
// Its finaliser may have to run with the heap unlocked: collections ask such
// objects first (ov_gc_finaliser_needs_unlocked), and the end of a run
// finalises those that do while the interpreter still works.
#define OV_TYPE_FLAG_FINALISE_UNLOCKED (0x1000)

// Slot access: one byte load and one indexed load.
#define OV_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
#define OV_OBJ_TYPE_GET_SLOT(t, f) ((t)->slots[(t)->slot_index_##f - 1].f)
#define OV_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) (OV_OBJ_TYPE_HAS_SLOT(t, f) ? OV_OBJ_TYPE_GET_SLOT(t, f) : nullptr)
// The iterator slot read as what the iterator flags say it holds.
#define OV_OBJ_TYPE_GET_ITERNEXT(t) ((t)->slots[(t)->slot_index_iter - 1].iternext)
#define OV_OBJ_TYPE_GET_ITER_CUSTOM(t) ((t)->slots[(t)->slot_index_iter - 1].iter_custom)

// Defining a read-only type record: OV_DEFINE_CONST_OBJ_TYPE(var, name, flags,
// slot, value, slot, value, ...). The slot names are those of ov_slot_t; the
// iterator slot is given as `iter`, `iternext` or `iter_custom` by the flags.
enum ov_slot_kind_t : uint8_t {
    OV_SLOT_make_new,
    OV_SLOT_print,
    OV_SLOT_call,
    OV_SLOT_unary_op,
    OV_SLOT_binary_op,
    OV_SLOT_attr,
    OV_SLOT_subscr,
    OV_SLOT_iter,
    OV_SLOT_buffer,
    OV_SLOT_protocol,
    OV_SLOT_parent,
    OV_SLOT_locals_dict,
    // Three spellings with one value, so each of them fills slot_index_iter. They remain separate
    // names because the value macros also use the name to choose the union member.
    OV_SLOT_iternext = OV_SLOT_iter,
    OV_SLOT_iter_custom = OV_SLOT_iter,
};

// Turns the list of slot names into an index byte at compile time. For the list print, locals_dict
// it gives 2 for locals_dict and 0 for call. If a kind occurs twice, for instance as both iter and
// iternext, the first position wins and the later slot can't be reached.
template <size_t N>
constexpr uint8_t ov_slot_position(ov_slot_kind_t kind, const ov_slot_kind_t (&kinds)[N]) {
    for (size_t i = 0; i < N; i++) {
        if (kinds[i] == kind) {
            return (uint8_t)(i + 1);
        }
    }
    return 0;
}

// Two levels are needed because ## pastes its operands unexpanded; the outer macro lets the pair
// count become a number first.
#define OV_PP_CAT_(a, b) a##b
#define OV_PP_CAT(a, b) OV_PP_CAT_(a, b)
// Counts slot and value pairs by pushing a descending list along. With four arguments, the 25th
// position falls on the 21st number of the list, which is 2. The limit is twelve pairs, one for
// each index byte. An empty list would count as one pair, so types without slots use their own
// macro. A value with a comma outside parentheses would be split and upset the count.
#define OV_PP_NARG_PAIRS(...) \
    OV_PP_NARG_PAIRS_(__VA_ARGS__, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0)
#define OV_PP_NARG_PAIRS_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, \
                          a20, a21, a22, a23, a24, n, ...)                                                      \
    n
// Each step takes the name of the first pair, drops its value and hands the rest to the macro one
// lower, so the names come out in the order given.
#define OV_PP_KINDS_1(k, v) OV_SLOT_##k
#define OV_PP_KINDS_2(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_1(__VA_ARGS__)
#define OV_PP_KINDS_3(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_2(__VA_ARGS__)
#define OV_PP_KINDS_4(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_3(__VA_ARGS__)
#define OV_PP_KINDS_5(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_4(__VA_ARGS__)
#define OV_PP_KINDS_6(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_5(__VA_ARGS__)
#define OV_PP_KINDS_7(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_6(__VA_ARGS__)
#define OV_PP_KINDS_8(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_7(__VA_ARGS__)
#define OV_PP_KINDS_9(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_8(__VA_ARGS__)
#define OV_PP_KINDS_10(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_9(__VA_ARGS__)
#define OV_PP_KINDS_11(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_10(__VA_ARGS__)
#define OV_PP_KINDS_12(k, v, ...) OV_SLOT_##k, OV_PP_KINDS_11(__VA_ARGS__)
// Walks the pairs in the same order as the kind macros. That is what makes the position computed
// for a name match the place of its value in the slots array.
#define OV_PP_VALUES_1(k, v) {.k = v}
#define OV_PP_VALUES_2(k, v, ...) {.k = v}, OV_PP_VALUES_1(__VA_ARGS__)
#define OV_PP_VALUES_3(k, v, ...) {.k = v}, OV_PP_VALUES_2(__VA_ARGS__)
#define OV_PP_VALUES_4(k, v, ...) {.k = v}, OV_PP_VALUES_3(__VA_ARGS__)
#define OV_PP_VALUES_5(k, v, ...) {.k = v}, OV_PP_VALUES_4(__VA_ARGS__)
#define OV_PP_VALUES_6(k, v, ...) {.k = v}, OV_PP_VALUES_5(__VA_ARGS__)
#define OV_PP_VALUES_7(k, v, ...) {.k = v}, OV_PP_VALUES_6(__VA_ARGS__)
#define OV_PP_VALUES_8(k, v, ...) {.k = v}, OV_PP_VALUES_7(__VA_ARGS__)
#define OV_PP_VALUES_9(k, v, ...) {.k = v}, OV_PP_VALUES_8(__VA_ARGS__)
#define OV_PP_VALUES_10(k, v, ...) {.k = v}, OV_PP_VALUES_9(__VA_ARGS__)
#define OV_PP_VALUES_11(k, v, ...) {.k = v}, OV_PP_VALUES_10(__VA_ARGS__)
#define OV_PP_VALUES_12(k, v, ...) {.k = v}, OV_PP_VALUES_11(__VA_ARGS__)

// The results fill the index bytes by position, so this order has to equal the order of the
// slot_index members in ov_obj_type_t. Swapping two there without doing so here would compile and
// mix up the slots.
#define OV_TYPE_SLOT_INDICES(...)                                                                             \
    ov_slot_position(OV_SLOT_make_new, {__VA_ARGS__}), ov_slot_position(OV_SLOT_print, {__VA_ARGS__}),       \
        ov_slot_position(OV_SLOT_call, {__VA_ARGS__}), ov_slot_position(OV_SLOT_unary_op, {__VA_ARGS__}),    \
        ov_slot_position(OV_SLOT_binary_op, {__VA_ARGS__}), ov_slot_position(OV_SLOT_attr, {__VA_ARGS__}),   \
        ov_slot_position(OV_SLOT_subscr, {__VA_ARGS__}), ov_slot_position(OV_SLOT_iter, {__VA_ARGS__}),      \
        ov_slot_position(OV_SLOT_buffer, {__VA_ARGS__}), ov_slot_position(OV_SLOT_protocol, {__VA_ARGS__}),  \
        ov_slot_position(OV_SLOT_parent, {__VA_ARGS__}), ov_slot_position(OV_SLOT_locals_dict, {__VA_ARGS__})

// constexpr requires each value to be a compile-time constant, such as a function or object
// address. The same pair list is expanded twice, once for the index bytes and once for the slots:
// print, f, parent, &p sets those bytes to 1 and 2 and the array to f, &p.
#define OV_DEFINE_CONST_OBJ_TYPE(var, type_name, type_flags, ...)                                          \
    constexpr ov_obj_type_t var = {                                                                        \
        {&ov_type_type},                                                                                   \
        (uint16_t)(type_flags),                                                                            \
        (uint16_t)(type_name),                                                                             \
        OV_TYPE_SLOT_INDICES(OV_PP_CAT(OV_PP_KINDS_, OV_PP_NARG_PAIRS(__VA_ARGS__))(__VA_ARGS__)),          \
        {OV_PP_CAT(OV_PP_VALUES_, OV_PP_NARG_PAIRS(__VA_ARGS__))(__VA_ARGS__)},                             \
    }
// A type record with no slots at all.
#define OV_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(var, type_name, type_flags) \
    constexpr ov_obj_type_t var = {{&ov_type_type}, (uint16_t)(type_flags), (uint16_t)(type_name), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}}

// Every protocol record starts with the protocol's name.
typedef struct {
    uint16_t name;
} ov_obj_protocol_base_t;

// ---- builtin types ----

extern const ov_obj_type_t ov_type_type;
// The definition macro makes constants, which would be private to one source file in C++; an
// extern declaration seen beforehand, as here, gives them external linkage.
extern const ov_obj_type_t ov_type_object;
extern const ov_obj_type_t ov_type_NoneType;
extern const ov_obj_type_t ov_type_bool;
extern const ov_obj_type_t ov_type_int;
extern const ov_obj_type_t ov_type_str;
extern const ov_obj_type_t ov_type_bytes;
extern const ov_obj_type_t ov_type_float;
extern const ov_obj_type_t ov_type_tuple;
extern const ov_obj_type_t ov_type_singleton;
extern const ov_obj_type_t ov_type_polymorph_iter;

// Ellipsis and NotImplemented: read-only objects of the singleton type.
typedef struct {
    ov_obj_base_t base;
    qstr name;
} ov_obj_singleton_t;
extern const ov_obj_singleton_t ov_const_ellipsis_obj;
extern const ov_obj_singleton_t ov_const_notimplemented_obj;
// Unlike none, false and true, these are addresses of objects with headers, so their type is found
// on the pointer path.
#define ov_const_ellipsis (OV_OBJ_FROM_PTR(&ov_const_ellipsis_obj))
#define ov_const_notimplemented (OV_OBJ_FROM_PTR(&ov_const_notimplemented_obj))

// ---- generic operations ----

const ov_obj_type_t *ov_obj_get_type_slow(ov_obj_t o);
// The type of any word; heap and read-only objects answer from their header
// without a call.
static inline const ov_obj_type_t *ov_obj_get_type(ov_obj_t o) {
    // The reserved words 0 and 4 pass this test too, so callers must rule them out beforehand.
    if (ov_obj_is_obj(o)) {
        return ((const ov_obj_base_t *)OV_OBJ_TO_PTR(o))->type;
    }
    // Small integers, interned strings, immediates and floats have no header, so their type has to
    // be worked out from the tag bits.
    return ov_obj_get_type_slow(o);
}
const char *ov_obj_get_type_str(ov_obj_t o);
static inline bool ov_obj_is_type(ov_obj_t o, const ov_obj_type_t *t) {
    // The tag test must come first, since it keeps small integers and other tagged words from
    // being followed as pointers. The match is exact: an object whose header names a subclass of t
    // gives false.
    return ov_obj_is_obj(o) && ((ov_obj_base_t *)OV_OBJ_TO_PTR(o))->type == t;
}
// Strings have two forms, a tagged word and an object, and both must be accepted. The macro may
// evaluate o twice, so avoid side effects in the argument.
#define ov_obj_is_str(o) (ov_obj_is_qstr(o) || ov_obj_is_type(o, &ov_type_str))
// True and False don't pass, although bool derives from int in Python, because they are
// immediates. Code that should accept them has to test for them as well.
#define ov_obj_is_int(o) (ov_obj_is_small_int(o) || ov_obj_is_type(o, &ov_type_int))
#define ov_obj_is_bool(o) ((o) == ov_const_false || (o) == ov_const_true)

void *ov_obj_malloc_helper(size_t num_bytes, const ov_obj_type_t *type);
void *ov_obj_malloc_with_finaliser_helper(size_t num_bytes, const ov_obj_type_t *type);
#define ov_obj_malloc(struct_type, obj_type) ((struct_type *)ov_obj_malloc_helper(sizeof(struct_type), obj_type))
// Counts from the offset of the variable part, not from sizeof, so trailing padding isn't added.
// With that part at offset 8 and three 4-byte items it asks for 20 bytes.
#define ov_obj_malloc_var(struct_type, var_field, var_type, var_num, obj_type) \
    ((struct_type *)ov_obj_malloc_helper(offsetof(struct_type, var_field) + sizeof(var_type) * (var_num), obj_type))

void ov_obj_print_helper(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
void ov_obj_print(ov_obj_t o, ov_print_kind_t kind);
void ov_obj_print_exception(const ov_print_t *print, ov_obj_t exc);

bool ov_obj_is_true_slow(ov_obj_t o);
// Truthiness; the results of comparisons answer without a call.
static inline bool ov_obj_is_true(ov_obj_t o) {
    if (o == ov_const_true) {
        return true;
    }
    // None is settled here with the same kind of single-word comparison as False. Everything else,
    // including the small integer 0, goes to the slow path.
    if (o == ov_const_false || o == ov_const_none) {
        return false;
    }
    return ov_obj_is_true_slow(o);
}
bool ov_obj_is_callable(ov_obj_t o);
ov_obj_t ov_obj_equal_not_equal(ov_binary_op_t op, ov_obj_t a, ov_obj_t b);
bool ov_obj_equal(ov_obj_t a, ov_obj_t b);
ov_obj_t ov_obj_len_maybe(ov_obj_t o);
ov_obj_t ov_obj_len(ov_obj_t o);
ov_obj_t ov_obj_subscr(ov_obj_t base, ov_obj_t index, ov_obj_t value);
size_t ov_get_index(const ov_obj_type_t *type, size_t len, ov_obj_t index, bool is_slice);

ov_int_t ov_obj_get_int(ov_obj_t o);
bool ov_obj_get_int_maybe(ov_obj_t o, ov_int_t *value);
ov_int_t ov_obj_get_int_truncated(ov_obj_t o);
bool ov_obj_get_float_maybe(ov_obj_t o, ov_float_t *value);
ov_float_t ov_obj_get_float(ov_obj_t o);
bool ov_obj_get_complex_maybe(ov_obj_t o, ov_float_t *real, ov_float_t *imag);
void ov_obj_get_complex(ov_obj_t o, ov_float_t *real, ov_float_t *imag);
void ov_obj_get_array(ov_obj_t o, size_t *len, ov_obj_t **items);
void ov_obj_get_array_fixed_n(ov_obj_t o, size_t n, ov_obj_t **items);
bool ov_get_buffer(ov_obj_t o, ov_buffer_info_t *info, ov_uint_t flags);
ov_obj_t ov_obj_id(ov_obj_t o);
const void *ov_proto_get(uint16_t name, ov_obj_t o);
const void *ov_proto_get_or_throw(uint16_t name, ov_obj_t o);
ov_obj_t ov_identity(ov_obj_t o);
// Has the signature of ov_getiter_fun_t, so it can stand in an iter slot.
ov_obj_t ov_obj_generic_subscript_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf);

// The parts of a complex object; false for anything else.
bool ov_obj_complex_get_maybe(ov_obj_t o, ov_float_t *real, ov_float_t *imag);

// Hash of any value, as a small integer (the unary HASH dispatch).
ov_obj_t ov_obj_hash(ov_obj_t o);

// The generic subscript iterator, built in the caller's iterator buffer.
typedef struct {
    // First, so that the address of the buffer can be used as an ordinary object value. The
    // iterator lives only as long as the caller's buffer and must not be kept beyond it.
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t obj;
    size_t cur;
} ov_obj_generic_subscript_it_t;
// The four fields take 16 bytes and fill the buffer exactly; one more field would fail here unless
// ov_obj_iter_buf_t grows too.
static_assert(sizeof(ov_obj_generic_subscript_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");
