// The bitmapfilter module: argument checks of the filters, the tables built
// from Python functions, and the four weight types (named tuples).
#include "shared-module/bitmapfilter/__init__.h"

#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/Palette.h"

namespace {

// A named-tuple class in read-only memory: the record of a class made by
// collections.namedtuple, with room for its field names.
template <size_t N>
struct rom_namedtuple_t {
    // The leading members follow the order of a plain type object, because as_type casts a pointer
    // to this record to ov_obj_type_t and the module's globals publish it as a class. Moving one
    // would misdirect the runtime's reads.
    ov_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    // Each byte is the one-based position in slots of one handler, and 0 means that the class has
    // no such handler. With {1, 2, 0, 3, ...} make_new is slots[0], print is slots[1], call is
    // absent and unary_op is slots[2].
    uint8_t slot_index[12];
    // Packed without gaps, so adding or removing a handler shifts the ones after it, and their
    // numbers in slot_index have to change with them.
    ov_slot_t slots[OV_NAMEDTUPLE_N_SLOTS];
    // Has to equal N. WEIGHTS_TYPE takes both from the same argument list, so they cannot drift
    // apart.
    size_t n_fields;
    // Field names in the order of the constructor's positional arguments, which is also the order
    // in which bitmapfilter_mix reads the items.
    qstr fields[N];
};
// The named-tuple handlers read these records as ov_obj_namedtuple_type_t, so the members must sit
// at the same offsets. Testing N = 3 is enough for the other sizes, since fields comes last and
// its length moves nothing before it.
static_assert(offsetof(rom_namedtuple_t<3>, slots) == offsetof(ov_obj_namedtuple_type_t, slots) &&
                  offsetof(rom_namedtuple_t<3>, n_fields) == offsetof(ov_obj_namedtuple_type_t, n_fields) &&
                  offsetof(rom_namedtuple_t<3>, fields) == offsetof(ov_obj_namedtuple_type_t, fields),
              "laid out as a named-tuple class");

// Slot indexes in ov_obj_type_t order: make_new, print, call, unary_op,
// binary_op, attr, subscr, iter, buffer, protocol, parent, locals_dict.
#define WEIGHTS_TYPE(var, type_name, ...)                                                                        \
    constinit const rom_namedtuple_t<std::initializer_list<qstr>{__VA_ARGS__}.size()> var = {                  \
        {&ov_type_type},                                                                                       \
        OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE,                                                                        \
        type_name,                                                                                             \
        {1, 2, 0, 3, 4, 5, 6, 7, 0, 0, 8, 9},                                                                  \
        {{.make_new = ov_obj_namedtuple_make_new},                                                             \
         {.print = ov_obj_namedtuple_print},                                                                   \
         {.unary_op = ov_obj_tuple_unary_op},                                                                  \
         {.binary_op = ov_obj_tuple_binary_op},                                                                \
         {.attr = ov_obj_namedtuple_attr},                                                                     \
         {.subscr = ov_obj_tuple_subscr},                                                                      \
         {.iter = ov_obj_tuple_getiter},                                                                       \
         {.parent = &ov_type_tuple},                                                                           \
         {.locals_dict = &ov_obj_tuple_locals_dict}},                                                          \
        std::initializer_list<qstr>{__VA_ARGS__}.size(),                                                       \
        {__VA_ARGS__}}

// The order of the names is tied to the scale table in bitmapfilter_mix: item 0 goes to matrix
// place 0, item 1 to place 5 and item 2 to place 10.
WEIGHTS_TYPE(channel_scale_type, OV_QSTR_ChannelScale, OV_QSTR_r, OV_QSTR_g, OV_QSTR_b);
// The three factors come first and the three additions after them, so the items are not in matrix
// order and scale_offset has to scatter them.
WEIGHTS_TYPE(channel_scale_offset_type, OV_QSTR_ChannelScaleOffset, OV_QSTR_r, OV_QSTR_g, OV_QSTR_b, OV_QSTR_r_add,
             OV_QSTR_g_add, OV_QSTR_b_add);
// Nine fields in three groups of three. The mixer table leaves a gap after each group for the
// addition this class does not have.
WEIGHTS_TYPE(channel_mixer_type, OV_QSTR_ChannelMixer, OV_QSTR_rr, OV_QSTR_rg, OV_QSTR_rb, OV_QSTR_gr, OV_QSTR_gg,
             OV_QSTR_gb, OV_QSTR_br, OV_QSTR_bg, OV_QSTR_bb);
// Here each addition directly follows its group of three factors, so the items already lie in
// matrix order and mixer_offset maps each index to itself.
WEIGHTS_TYPE(channel_mixer_offset_type, OV_QSTR_ChannelMixerOffset, OV_QSTR_rr, OV_QSTR_rg, OV_QSTR_rb, OV_QSTR_r_add,
             OV_QSTR_gr, OV_QSTR_gg, OV_QSTR_gb, OV_QSTR_g_add, OV_QSTR_br, OV_QSTR_bg, OV_QSTR_bb, OV_QSTR_b_add);

// The four records are instances of a template with different N and so have unrelated C++ types.
// This cast gives bitmapfilter_mix one pointer type to compare.
const ov_obj_type_t *as_type(const void *t) { return (const ov_obj_type_t *)t; }

// Turns a Python argument into a usable bitmap pointer. The type test has to precede the cast, and
// the deinitialised test needs the cast pointer. The name appears in the type error, so callers
// pass the argument's own Python name.
displayio_bitmap_t *bitmap_arg(ov_obj_t obj, qstr name) {
    ov_arg_validate_type(obj, &displayio_bitmap_type, name);
    displayio_bitmap_t *b = (displayio_bitmap_t *)OV_OBJ_TO_PTR(obj);
    if (common_hal_displayio_bitmap_deinited(b)) {
        displayio_raise_deinited_error();
    }
    return b;
}

// Checks again, just before filtering, that the bitmaps are still live: the
// weights, thresholds and tables are made by Python code (a user __float__,
// a lookup function) that may deinitialise one.
void still_live(std::initializer_list<ov_obj_t> bitmaps) {
    for (ov_obj_t b : bitmaps) {
        // None is let through so that callers can list the optional mask without testing it. The
        // cast has no type test of its own, because the other objects have already been through
        // bitmap_arg.
        if (b != ov_const_none && common_hal_displayio_bitmap_deinited((displayio_bitmap_t *)OV_OBJ_TO_PTR(b))) {
            displayio_raise_deinited_error();
        }
    }
}

// Raises ValueError for a bitmap that is not 16 bits deep, before the filter is started. The
// callers test the depth after converting their arguments, so a bad weight or threshold is
// reported first.
void check_depth(const displayio_bitmap_t *b) {
    if (b->bits_per_value != 16) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("unsupported bitmap depth"));
    }
}

// The optional mask: None, or a bitmap of the filtered bitmap's size.
displayio_bitmap_t *mask_arg(ov_obj_t obj, const displayio_bitmap_t *bitmap) {
    // A null pointer tells the filters that there is no mask.
    if (obj == ov_const_none) {
        return nullptr;
    }
    displayio_bitmap_t *mask = bitmap_arg(obj, OV_QSTR_mask);
    // Equal width and height let one pair of coordinates address both bitmaps, so a mask of
    // another size is refused, not clipped or stretched.
    if (mask->width != bitmap->width || mask->height != bitmap->height) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Mask bitmap size must match the other bitmaps"));
    }
    return mask;
}

// The result goes through ov_obj_get_float, so the function may return an integer as well as a
// float. A result that is not a number raises from here, while the table is still being built and
// the filter has not started.
float float_call(ov_obj_t fun, float x) { return (float)ov_obj_get_float(ov_call_function_1(fun, ov_obj_new_float(x))); }

ov_obj_t bitmapfilter_morph(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    // The enumerators index args, so they have to stay in the order of the rows of allowed. A new
    // argument also changes the 8 in the array and in the parse call.
    enum { ARG_bitmap, ARG_weights, ARG_mul, ARG_add, ARG_threshold, ARG_offset, ARG_invert, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_weights, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mul, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_add, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_threshold, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_offset, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_invert, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[8];
    ov_arg_parse_all(n_args, pos_args, kw_args, 8, allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    // The mask is compared with the bitmap's size, so the bitmap has to be resolved first.
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    ov_obj_t weights = args[ARG_weights].u_obj;
    // The length is asked for without raising, so that an object that has none gets the error
    // below, which names the type that was given.
    ov_obj_t len_obj = ov_obj_len_maybe(weights);
    if (len_obj == OV_OBJ_NULL) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_weights,
                                 (qstr)OV_QSTR_Sequence, (qstr)ov_obj_get_type(weights)->name);
    }
    ov_int_t n = OV_OBJ_SMALL_INT_VALUE(len_obj);
    // Finds the side of the square by trying odd numbers only. For n = 25, k goes 1, 3, 5 and
    // stops because 25 is reached. For n = 16 it also stops at 5, but 25 differs from 16, so even
    // squares are refused along with lengths that are no square.
    ov_int_t k = 1;
    while (k * k < n) {
        k += 2;
    }
    if (n == 0 || k * k != n) {
        ov_raise_ValueError(
            OV_COMPRESSED_ROM_TEXT("weights must be a sequence with an odd square number of elements (usually 9 or 25)"));
    }
    int32_t *w = (int32_t *)m_malloc((size_t)n * sizeof(int32_t));
    // Kept in 64 bits because 32-bit weights can add up to more than 32 bits hold: two weights of
    // 2000000000 make 4000000000.
    int64_t sum = 0;
    for (ov_int_t i = 0; i < n; i++) {
        // Fetching through the subscript operation accepts lists, tuples and user-defined
        // sequences alike. For the last of these, each element can run Python code.
        w[i] = (int32_t)ov_obj_get_int(ov_obj_subscr(weights, OV_OBJ_NEW_SMALL_INT(i), OV_OBJ_SENTINEL));
        sum += w[i];
    }
    // Without mul the weights are normalised: nine weights of 1 give 1/9, so a flat area keeps its
    // level. Weights that cancel out, such as eight of -1 and one of 8, sum to 0 and get 1.0
    // instead of a division by zero.
    float mul = args[ARG_mul].u_obj == ov_const_none ? (sum == 0 ? 1.0f : 1.0f / (float)sum)
                                                    : (float)ov_obj_get_float(args[ARG_mul].u_obj);
    float add = (float)ov_obj_get_float(args[ARG_add].u_obj);
    check_depth(bitmap);
    // Placed after the last conversion, those of mul and add included, so no argument conversion
    // comes between this test and the filter.
    still_live({args[ARG_bitmap].u_obj, args[ARG_mask].u_obj});
    // k is the full side of the square, 3 for nine weights, and w holds the k * k weights in the
    // order of the sequence.
    common_hal_bitmapfilter_morph(bitmap, mask, (int32_t)k, w, mul, add, args[ARG_threshold].u_bool,
                                  (int32_t)args[ARG_offset].u_int, args[ARG_invert].u_bool);
    m_free(w);
    // The caller's own object is returned, not a new bitmap, so calls can be chained.
    return args[ARG_bitmap].u_obj;
}
// The 0 is the least number of positional arguments. All of them may thus be given by keyword, and
// ov_arg_parse_all refuses a call that lacks a required one.
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_morph_obj, 0, bitmapfilter_morph);

// Spreads whichever weight class is given into one matrix of three rows of four floats, so that a
// single filter serves the four classes. The class selects a table of places, and the loop then
// writes item i to w[place[i]].
ov_obj_t bitmapfilter_mix(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_weights, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_weights, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    ov_obj_t weights = args[ARG_weights].u_obj;
    const ov_obj_type_t *t = ov_obj_get_type(weights);
    // Where each given field lands among rr, rg, rb, r_add, gr, gg, gb, g_add, br, bg, bb, b_add.
    static const uint8_t scale[3] = {0, 5, 10};
    // The factors go on the diagonal, and the additions go to the end of each row of four, places
    // 3, 7 and 11.
    static const uint8_t scale_offset[6] = {0, 5, 10, 3, 7, 11};
    // Places 3, 7 and 11 are left out, so the additions stay at zero.
    static const uint8_t mixer[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    static const uint8_t mixer_offset[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const uint8_t *place;
    // The class is compared by address, so a plain tuple with the right number of values is
    // refused, and so is an instance of a derived class.
    if (t == as_type(&channel_scale_type)) {
        place = scale;
    } else if (t == as_type(&channel_scale_offset_type)) {
        place = scale_offset;
    } else if (t == as_type(&channel_mixer_type)) {
        place = mixer;
    } else if (t == as_type(&channel_mixer_offset_type)) {
        place = mixer_offset;
    } else {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("weights must be an object of type %q, %q, %q, or %q, not %q "),
                                 (qstr)OV_QSTR_ChannelScale, (qstr)OV_QSTR_ChannelScaleOffset, (qstr)OV_QSTR_ChannelMixer,
                                 (qstr)OV_QSTR_ChannelMixerOffset, (qstr)t->name);
    }
    size_t n;
    ov_obj_t *items;
    // n is the field count of the class matched above, which is also the length of the table place
    // points to, so place[i] stays within that table.
    ov_obj_tuple_get(weights, &n, &items);
    // Places that no field maps to keep this zero. ChannelScale(0.5, 1, 1) becomes the rows 0.5 0
    // 0 0, then 0 1 0 0, then 0 0 1 0.
    float w[12] = {};
    for (size_t i = 0; i < n; i++) {
        w[place[i]] = (float)ov_obj_get_float(items[i]);
    }
    check_depth(bitmap);
    still_live({args[ARG_bitmap].u_obj, args[ARG_mask].u_obj});
    common_hal_bitmapfilter_mix(bitmap, mask, w);
    return args[ARG_bitmap].u_obj;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_mix_obj, 0, bitmapfilter_mix);

ov_obj_t bitmapfilter_solarize(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_threshold, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_threshold, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    // None stands for 0.5. A given value is converted but not held to a range here.
    float threshold = args[ARG_threshold].u_obj == ov_const_none ? 0.5f : (float)ov_obj_get_float(args[ARG_threshold].u_obj);
    check_depth(bitmap);
    still_live({args[ARG_bitmap].u_obj, args[ARG_mask].u_obj});
    common_hal_bitmapfilter_solarize(bitmap, mask, threshold);
    return args[ARG_bitmap].u_obj;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_solarize_obj, 0, bitmapfilter_solarize);

// Table entries from a function: whatever it returns, an entry stays
// within its channel's range.
uint8_t table_entry(ov_obj_t fun, int32_t i, int32_t max) {
    // The function sees its channel as 0.0 to 1.0. For entry 8 of 32, x is 8/31; a function
    // returning 1 - x gives 23/31, and times 31 that makes the entry 23.
    int32_t v = bitmapfilter_nearest((double)max * float_call(fun, (float)i / (float)max));
    // The limits have to be applied before the narrowing to a byte: a result of -0.1 gives -3 for
    // a maximum of 31, which would otherwise wrap to 253.
    return (uint8_t)(v < 0 ? 0 : v > max ? max : v);
}

ov_obj_t bitmapfilter_lookup(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_lookup, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_lookup, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    ov_obj_t lookup = args[ARG_lookup].u_obj;
    ov_obj_t fr = lookup, fg = lookup, fb = lookup;
    // One callable serves the three channels; anything else has to be a sequence of exactly three.
    // Callability is tested first, so an object that is both counts as a function.
    if (!ov_obj_is_callable(lookup)) {
        size_t n;
        ov_obj_t *items;
        ov_obj_get_array(lookup, &n, &items);
        ov_arg_validate_length(n, 3, OV_QSTR_lookup);
        // The three objects are copied out at once, because items points into the caller's
        // sequence and the functions called below could change it.
        fr = items[0];
        fg = items[1];
        fb = items[2];
    }
    bitmapfilter_lookup_table_t *table = (bitmapfilter_lookup_table_t *)m_malloc(sizeof(bitmapfilter_lookup_table_t));
    // Red and blue have 32 levels and green has 64, as in RGB565 pixels, so a single callable is
    // called 128 times in all. The table is complete before the filter starts, so an exception in
    // the function means that the filter does not run.
    for (int32_t i = 0; i < 32; i++) {
        table->r[i] = table_entry(fr, i, 31);
    }
    for (int32_t i = 0; i < 64; i++) {
        table->g[i] = table_entry(fg, i, 63);
    }
    for (int32_t i = 0; i < 32; i++) {
        table->b[i] = table_entry(fb, i, 31);
    }
    check_depth(bitmap);
    still_live({args[ARG_bitmap].u_obj, args[ARG_mask].u_obj});
    common_hal_bitmapfilter_lookup(bitmap, mask, table);
    m_free(table);
    return args[ARG_bitmap].u_obj;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_lookup_obj, 0, bitmapfilter_lookup);

ov_obj_t bitmapfilter_false_color(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_palette, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_palette, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    ov_arg_validate_type(args[ARG_palette].u_obj, &displayio_palette_type, OV_QSTR_palette);
    displayio_palette_t *palette = (displayio_palette_t *)OV_OBJ_TO_PTR(args[ARG_palette].u_obj);
    // Exactly 256 entries are required, so that the loop below finds a colour for each index it
    // asks for.
    ov_arg_validate_length(common_hal_displayio_palette_get_len(palette), 256, OV_QSTR_palette);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    uint16_t *colors = (uint16_t *)m_malloc(256 * sizeof(uint16_t));
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = common_hal_displayio_palette_get_color(palette, i);
        // Packs a 24-bit colour into RGB565 by keeping the top 5, 6 and 5 bits of its channels.
        // 0xFF8040 gives red 31, green 32 and blue 8, hence 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        // Green and blue are masked because higher channels are still above them after the shift.
        colors[i] = (uint16_t)(((c >> 19) << 11) | (((c >> 10) << 5) & 0x7e0) | ((c >> 3) & 0x1f));
    }
    check_depth(bitmap);
    still_live({args[ARG_bitmap].u_obj, args[ARG_mask].u_obj});
    common_hal_bitmapfilter_false_color(bitmap, mask, colors);
    m_free(colors);
    return args[ARG_bitmap].u_obj;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_false_color_obj, 0, bitmapfilter_false_color);

// Fills a flattened 64 by 64 square, so table must have room for 4096 bytes. The first argument of
// the function selects the row and the second the column: i = 2 and j = 5 are stored at 2 * 64 + 5
// = 133. Swapping them would change the outcome of a function that is not symmetric.
void fill_blend_table(ov_obj_t lookup, uint8_t *table) {
    for (int32_t i = 0; i < 64; i++) {
        for (int32_t j = 0; j < 64; j++) {
            float v = (float)ov_obj_get_float(ov_call_function_2(lookup, ov_obj_new_float((float)i / 63.0f),
                                                                 ov_obj_new_float((float)j / 63.0f)));
            // Results below 0 or above 1 are settled while still floating point, so a huge value
            // is not converted to an integer. Those between are scaled, 1/3 becoming 21 of 63.
            table[i * 64 + j] = v < 0 ? 0 : v > 1 ? 63 : (uint8_t)bitmapfilter_nearest((double)v * 63.0);
        }
    }
}

// Makes the 4096 Python calls once, so that bitmapfilter_blend can be given the finished table
// again and again. The bytes have the layout of fill_blend_table, which blend also uses when it is
// given a function.
ov_obj_t bitmapfilter_blend_precompute(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_lookup, ARG_table };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_lookup, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_table, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args, pos_args, kw_args, 2, allowed, args);
    ov_obj_t table = args[ARG_table].u_obj;
    if (table == ov_const_none) {
        table = ov_obj_new_bytearray(4096, nullptr);
        ov_buffer_info_t own;
        ov_get_buffer(table, &own, OV_BUFFER_WRITE);
        // The lookup function has no reference to this new array and so cannot resize it, which
        // allows filling it in place.
        fill_blend_table(args[ARG_lookup].u_obj, (uint8_t *)own.buf);
        return table;
    }
    ov_buffer_info_t info;
    // Each call also refreshes info, so the second one gives the copy below the buffer's present
    // address besides testing its length again.
    auto check = [&]() {
        if (!ov_get_buffer(table, &info, OV_BUFFER_WRITE) || info.len != 4096) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), (qstr)OV_QSTR_table,
                                    (qstr)OV_QSTR_NoneType, (qstr)OV_QSTR_WritableBuffer,
                                    (qstr)ov_obj_get_type(table)->name);
        }
    };
    // Refuses an unsuitable table before 4096 calls are spent on it.
    check();
    // The lookup function may resize the caller's buffer while it runs: the
    // table is made apart and copied into the buffer as it is afterwards.
    uint8_t *made = (uint8_t *)m_malloc(4096);
    fill_blend_table(args[ARG_lookup].u_obj, made);
    check();
    memcpy(info.buf, made, 4096);
    m_free(made);
    return table;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_precompute_obj, 0, bitmapfilter_blend_precompute);

ov_obj_t bitmapfilter_blend(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest, ARG_src1, ARG_src2, ARG_lookup, ARG_mask };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_src1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_src2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_lookup, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mask, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all(n_args, pos_args, kw_args, 5, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest].u_obj, OV_QSTR_dest);
    displayio_bitmap_t *src1 = bitmap_arg(args[ARG_src1].u_obj, OV_QSTR_src1);
    displayio_bitmap_t *src2 = bitmap_arg(args[ARG_src2].u_obj, OV_QSTR_src2);
    // The mask is measured against dest, and the sources are compared with dest further down, so
    // the four bitmaps end up with one common size.
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, dest);
    ov_obj_t lookup = args[ARG_lookup].u_obj;
    const uint8_t *table;
    ov_buffer_info_t info;
    if (ov_obj_is_callable(lookup)) {
        uint8_t *made = (uint8_t *)m_malloc(4096);
        fill_blend_table(lookup, made);
        table = made;
    } else if (ov_get_buffer(lookup, &info, OV_BUFFER_READ) && info.len == 4096) {
        // The caller's buffer is read in place, without a copy. This holds as long as nothing
        // between here and the blend runs Python code that could resize it.
        table = (const uint8_t *)info.buf;
    } else {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), (qstr)OV_QSTR_lookup,
                                (qstr)OV_QSTR_callable, (qstr)OV_QSTR_ReadableBuffer, (qstr)ov_obj_get_type(lookup)->name);
    }
    // Once the sizes and depths are known to be equal, dest stands for the three images, so
    // check_depth needs to look at dest only.
    if (dest->width != src1->width || dest->width != src2->width || dest->height != src1->height ||
        dest->height != src2->height || dest->bits_per_value != src1->bits_per_value ||
        dest->bits_per_value != src2->bits_per_value) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bitmap size and depth must match"));
    }
    check_depth(dest);
    still_live({args[ARG_dest].u_obj, args[ARG_src1].u_obj, args[ARG_src2].u_obj, args[ARG_mask].u_obj});
    common_hal_bitmapfilter_blend(dest, src1, src2, mask, table);
    return args[ARG_dest].u_obj;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_obj, 0, bitmapfilter_blend);

// Attribute lookups on the module search this table. The weight classes are entered as the
// addresses of their read-only records, which works because those are laid out like real type
// objects.
const ov_map_elem_t bitmapfilter_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_bitmapfilter)},
    {OV_ROM_QSTR(OV_QSTR_morph), OV_ROM_PTR(&bitmapfilter_morph_obj)},
    {OV_ROM_QSTR(OV_QSTR_mix), OV_ROM_PTR(&bitmapfilter_mix_obj)},
    {OV_ROM_QSTR(OV_QSTR_solarize), OV_ROM_PTR(&bitmapfilter_solarize_obj)},
    {OV_ROM_QSTR(OV_QSTR_false_color), OV_ROM_PTR(&bitmapfilter_false_color_obj)},
    {OV_ROM_QSTR(OV_QSTR_lookup), OV_ROM_PTR(&bitmapfilter_lookup_obj)},
    {OV_ROM_QSTR(OV_QSTR_ChannelScale), OV_ROM_PTR(&channel_scale_type)},
    {OV_ROM_QSTR(OV_QSTR_ChannelScaleOffset), OV_ROM_PTR(&channel_scale_offset_type)},
    {OV_ROM_QSTR(OV_QSTR_ChannelMixer), OV_ROM_PTR(&channel_mixer_type)},
    {OV_ROM_QSTR(OV_QSTR_ChannelMixerOffset), OV_ROM_PTR(&channel_mixer_offset_type)},
    {OV_ROM_QSTR(OV_QSTR_blend), OV_ROM_PTR(&bitmapfilter_blend_obj)},
    {OV_ROM_QSTR(OV_QSTR_blend_precompute), OV_ROM_PTR(&bitmapfilter_blend_precompute_obj)},
};
OV_DEFINE_CONST_DICT(bitmapfilter_module_globals, bitmapfilter_module_globals_table);

} // namespace

// The cast drops const only to fit the field's type. The dictionary stays constant data, so
// nothing may be stored into the module's globals through it.
const ov_obj_module_t ov_module_bitmapfilter = {{&ov_type_module}, (ov_obj_dict_t *)&bitmapfilter_module_globals};
