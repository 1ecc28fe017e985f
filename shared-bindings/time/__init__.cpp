// time: the supervisor's monotonic clock, sleeping that keeps background
// work going, and calendar conversions. The board has no real-time clock,
// so the wall-clock functions refuse.
#include <math.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "shared-module/time/timeutils.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Offers two clocks and two calendar conversions. The clocks read the supervisor's counters, in
// milliseconds for the float form and in raw ticks for nanoseconds, while the conversions work
// only on values the caller passes. localtime turns a timestamp into nine items and wraps them
// with struct_time_new; mktime takes a tuple or struct_time back to seconds. Timestamps enter
// through get_int64, and integer results leave through new_int64, since they may not fit a small
// int. The type is declared ahead because these functions use it before its definition, which in
// turn names some of them.
extern const ov_obj_type_t time_struct_time_type;

namespace {

// Sizes the name table and the attribute search, and both length checks compare against it.
constexpr size_t struct_time_fields = 9;
// The lowest timestamp localtime accepts; mktime has a matching floor in its test of the year.
constexpr int64_t first_timestamp = 946684800; // 2000-01-01 00:00:00

// The position of a name here is the index of its item in the tuple, so the order must match the
// items that localtime builds and mktime reads.
const qstr struct_time_field_names[struct_time_fields] = {
    OV_QSTR_tm_year, OV_QSTR_tm_mon, OV_QSTR_tm_mday, OV_QSTR_tm_hour, OV_QSTR_tm_min,
    OV_QSTR_tm_sec,  OV_QSTR_tm_wday, OV_QSTR_tm_yday, OV_QSTR_tm_isdst,
};

ov_obj_t new_int64(int64_t v) {
    // After this test the cast to ov_int_t cannot lose bits; larger values become a big int.
    if (v >= OV_SMALL_INT_MIN && v <= OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)v);
    }
    return ov_obj_new_int_from_ll(v);
}

// An int (small or big) within 64 bits; false beyond.
bool get_int64(ov_obj_t o, int64_t *out) {
    // Small ints hold their value in the object word itself, so they must leave before the cast to
    // ov_obj_int_t below, which needs a record in memory.
    if (ov_obj_is_small_int(o)) {
        *out = OV_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    if (!ov_obj_is_type(o, &ov_type_int)) {
        *out = ov_obj_get_int(o); // bools, and TypeError for the rest
        return true;
    }
    uint8_t bytes[8];
    // Asks for eight bytes, signed and least significant first; it fails when the number needs
    // more, as 2^63 does.
    if (!mpz_as_bytes(&((ov_obj_int_t *)OV_OBJ_TO_PTR(o))->mpz, false, true, sizeof(bytes), bytes)) {
        return false;
    }
    uint64_t v = 0;
    // Starts at the most significant byte: for 256, bytes[1] makes v 1 and bytes[0] shifts it to
    // 256. v is unsigned so that the shifts are well defined for negative numbers too; -1 comes as
    // eight 0xFF bytes and the final cast restores it.
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | bytes[i];
    }
    *out = (int64_t)v;
    return true;
}

// Builds a plain tuple and then swaps its type, which works because a struct_time has the same
// layout. Both callers pass nine items, and struct_time_attr relies on that.
ov_obj_t struct_time_new(size_t n, const ov_obj_t *items) {
    ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(ov_obj_new_tuple(n, items));
    t->base.type = &time_struct_time_type;
    return OV_OBJ_FROM_PTR(t);
}

ov_obj_t struct_time_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    ov_obj_t seq = args[0];
    if (!ov_obj_is_type(seq, &ov_type_tuple) && !ov_obj_is_type(seq, &ov_type_list) &&
        !ov_obj_is_type(seq, &time_struct_time_type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), OV_QSTR_value,
                                (qstr)OV_QSTR_tuple, (qstr)ov_obj_get_type(seq)->name);
    }
    size_t len;
    ov_obj_t *items;
    ov_obj_get_array(seq, &len, &items);
    ov_arg_validate_length(len, struct_time_fields, OV_QSTR_value);
    return struct_time_new(len, items);
}

void struct_time_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    ov_printf(print, "%q(", (qstr)OV_QSTR_struct_time);
    for (size_t i = 0; i < self->len; i++) {
        // The separator goes before each item but the first, giving struct_time(tm_year=2024,
        // tm_mon=5, and so on.
        ov_printf(print, i ? ", %q=" : "%q=", struct_time_field_names[i]);
        ov_obj_print_helper(print, self->items[i], PRINT_REPR);
    }
    ov_print_str(print, ")");
}

void struct_time_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A load arrives with dest[0] null; anything else is a store or a delete, and the fields are
    // read-only.
    if (dest[0] != OV_OBJ_NULL) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("can't set attribute"));
    }
    for (size_t i = 0; i < struct_time_fields; i++) {
        if (struct_time_field_names[i] == attr) {
            dest[0] = ((ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in))->items[i];
            return;
        }
    }
    dest[1] = OV_OBJ_SENTINEL; // count and index come from the namespace
}

// The count becomes a float before the division, so readings get coarser as uptime grows;
// monotonic_ns stays in integers.
ov_obj_t time_monotonic() { return ov_obj_new_float((ov_float_t)supervisor_ticks_ms64() / 1000.0f); }
OV_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

ov_obj_t time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    // A tick is 976562.5 ns, and ticks / 2 adds the half that the integer factor leaves out: 1024
    // ticks give 999999488 + 512 = 1000000000.
    uint64_t ns = ticks * 976562 + ticks / 2 + (uint64_t)subticks * 30518;
    return new_int64((int64_t)ns);
}
OV_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

// The sleep is at most 2^32 - 1 ms (49 days); NaN and longer ones raise
// instead of turning into another length.
ov_obj_t time_sleep(ov_obj_t seconds_in) {
    ov_float_t seconds = ov_obj_get_float(seconds_in);
    // NaN must be caught first, because the comparison with the upper limit is false for it.
    if (isnan(seconds)) {
        ov_arg_error_invalid(OV_QSTR_seconds);
    }
    // Adding a half before the cut to an integer rounds to the nearest millisecond: 0.0016 s gives
    // 2.1 and sleeps 2 ms.
    ov_float_t ms = seconds * 1000.0f + 0.5f;
    if (ms >= 4294967296.0f) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), OV_QSTR_seconds);
    }
    // A plain cast cuts toward zero and would let a small negative through. With floorf, -0.001 s
    // gives about -0.5, then -1, and is refused.
    int64_t ms_int = ms >= 0 ? (int64_t)ms : (int64_t)floorf(ms);
    // Hands on just the sign, so a large negative ms_int is not narrowed on its way into the
    // check.
    ov_arg_validate_int_min(ms_int < 0 ? -1 : 0, 0, OV_QSTR_seconds);
    ov_hal_delay_ms((uint32_t)ms_int);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

[[noreturn]] void no_rtc() { ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("RTC is not supported on this board")); }

ov_obj_t time_time() { no_rtc(); }
OV_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

ov_obj_t time_localtime(size_t n_args, const ov_obj_t *args) {
    // The count is tested first, so args[0] is read only when it was given. no_rtc does not
    // return, so a real argument is certain below.
    if (n_args == 0 || args[0] == ov_const_none) {
        no_rtc();
    }
    ov_obj_t arg = args[0];
    // get_int64 would end in a TypeError for a float, so floats are made into ints beforehand.
    if (ov_obj_is_float(arg)) {
        arg = ov_obj_new_int_from_float(ov_obj_get_float(arg));
    }
    int64_t secs;
    // Up to the end of year 9999.
    if (!get_int64(arg, &secs) || secs < first_timestamp || secs >= 253402300800ll) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("timestamp out of range for platform time_t"));
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(secs, &tm);
    // Same order as struct_time_field_names. The final -1 is tm_isdst, the usual mark for unknown.
    ov_obj_t items[struct_time_fields] = {
        OV_OBJ_NEW_SMALL_INT(tm.tm_year), OV_OBJ_NEW_SMALL_INT(tm.tm_mon),  OV_OBJ_NEW_SMALL_INT(tm.tm_mday),
        OV_OBJ_NEW_SMALL_INT(tm.tm_hour), OV_OBJ_NEW_SMALL_INT(tm.tm_min),  OV_OBJ_NEW_SMALL_INT(tm.tm_sec),
        OV_OBJ_NEW_SMALL_INT(tm.tm_wday), OV_OBJ_NEW_SMALL_INT(tm.tm_yday), OV_OBJ_NEW_SMALL_INT(-1),
    };
    return struct_time_new(struct_time_fields, items);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

ov_obj_t time_mktime(ov_obj_t t) {
    // A list is refused here, though the struct_time constructor accepts one.
    if (!ov_obj_is_type(t, &ov_type_tuple) && !ov_obj_is_type(t, &time_struct_time_type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), OV_QSTR_value,
                                (qstr)OV_QSTR_tuple, (qstr)ov_obj_get_type(t)->name);
    }
    size_t len;
    ov_obj_t *items;
    ov_obj_get_array(t, &len, &items);
    if (len != struct_time_fields) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"),
                                (int)struct_time_fields, (int)len);
    }
    ov_int_t year = ov_obj_get_int(items[0]);
    if (year < 2000) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), OV_QSTR_tm_year);
    }
    // Weekday, day of year and the daylight flag are not read, so their values have no effect on
    // the result.
    int64_t secs = timeutils_mktime_1970(year, ov_obj_get_int(items[1]), ov_obj_get_int(items[2]),
                                         ov_obj_get_int(items[3]), ov_obj_get_int(items[4]),
                                         ov_obj_get_int(items[5]));
    return new_int64(secs);
}
OV_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

// time is listed although it always raises, so a call gives the RuntimeError and not a missing
// attribute.
const ov_map_elem_t time_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_time)},
    {OV_ROM_QSTR(OV_QSTR_monotonic), OV_ROM_PTR(&time_monotonic_obj)},
    {OV_ROM_QSTR(OV_QSTR_sleep), OV_ROM_PTR(&time_sleep_obj)},
    {OV_ROM_QSTR(OV_QSTR_struct_time), OV_ROM_PTR(&time_struct_time_type)},
    {OV_ROM_QSTR(OV_QSTR_localtime), OV_ROM_PTR(&time_localtime_obj)},
    {OV_ROM_QSTR(OV_QSTR_mktime), OV_ROM_PTR(&time_mktime_obj)},
    {OV_ROM_QSTR(OV_QSTR_time), OV_ROM_PTR(&time_time_obj)},
    {OV_ROM_QSTR(OV_QSTR_monotonic_ns), OV_ROM_PTR(&time_monotonic_ns_obj)},
};
OV_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);

} // namespace

// struct_time is a tuple with a name for each of its nine items.
OV_DEFINE_CONST_OBJ_TYPE(time_struct_time_type, OV_QSTR_struct_time, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, make_new,
                         struct_time_make_new, print, struct_time_print, unary_op, ov_obj_tuple_unary_op, binary_op,
                         ov_obj_tuple_binary_op, attr, struct_time_attr, subscr, ov_obj_tuple_subscr, iter,
                         ov_obj_tuple_getiter, parent, &ov_type_tuple, locals_dict, &ov_obj_tuple_locals_dict);

const ov_obj_module_t ov_module_time = {{&ov_type_module}, (ov_obj_dict_t *)&time_module_globals};
