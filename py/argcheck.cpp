// Argument parsing for native functions and the shared validators.
#include "py/argcheck.h"

#include "py/runtime.h"

// Walks the descriptions in order and fills out_vals[i] for allowed[i]: from pos while i is below
// n_pos, then from kws by name, then from the default. Both sources are counted, so that leftovers
// show up after the loop. Errors are raised midway, so out_vals is complete only when this
// returns.
void ov_arg_parse_all(size_t n_pos, const ov_obj_t *pos, ov_map_t *kws, size_t n_allowed, const ov_arg_t *allowed,
                      ov_arg_val_t *out_vals) {
    size_t pos_found = 0;
    size_t kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        ov_obj_t given;
        if (i < n_pos) {
            if (allowed[i].flags & OV_ARG_KW_ONLY) {
                ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("extra positional arguments given"));
            }
            pos_found++;
            given = pos[i];
        } else {
            // Keywords are looked up only for entries past the positionals. With n_pos 1, a
            // keyword that names allowed[0] is therefore not counted, and the check after the loop
            // rejects it as unexpected.
            ov_map_elem_t *kw = kws ? ov_map_lookup(kws, OV_OBJ_NEW_QSTR(allowed[i].qst), OV_MAP_LOOKUP) : nullptr;
            if (!kw) {
                if (allowed[i].flags & OV_ARG_REQUIRED) {
                    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' argument required"), (qstr)allowed[i].qst);
                }
                // The default is copied as it stands, without the conversions below, so defval
                // must already hold the union member that matches the entry's kind.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_found++;
            given = kw->value;
        }
        switch (allowed[i].flags & OV_ARG_KIND_MASK) {
            case OV_ARG_BOOL:
                out_vals[i].u_bool = ov_obj_is_true(given);
                break;
            case OV_ARG_INT:
                out_vals[i].u_int = ov_obj_get_int(given);
                break;
            default:
                out_vals[i].u_obj = given;
                break;
        }
    }
    // The loop stops at n_allowed, so with 3 positionals and 2 descriptions pos_found ends at 2
    // and the surplus is caught here.
    if (pos_found < n_pos) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("extra positional arguments given"));
    }
    if (kws && kws_found < kws->used) {
        // Name the first keyword that matches no description from n_pos on.
        for (size_t j = 0; j < kws->alloc; j++) {
            if (!ov_map_slot_is_filled(kws, j)) {
                continue;
            }
            ov_obj_t key = kws->table[j].key;
            bool known = false;
            for (size_t i = n_pos; i < n_allowed; i++) {
                if (key == OV_OBJ_NEW_QSTR(allowed[i].qst)) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unexpected keyword argument '%q'"),
                                        ov_obj_is_qstr(key) ? OV_OBJ_QSTR_VALUE(key) : (qstr)OV_QSTR_);
            }
        }
        // Reached when every key is known and yet there are more entries than matches, as when the
        // same keyword is passed twice: the loop counts it once.
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("extra keyword arguments given"));
    }
}

// args holds the positionals first and then the keywords as key and value pairs. With n_pos 2 and
// n_kw 1, the key is args[2] and its value args[3], which is why the table starts at args + n_pos.
void ov_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ov_obj_t *args, size_t n_allowed,
                               const ov_arg_t *allowed, ov_arg_val_t *out_vals) {
    ov_map_t kw_args;
    ov_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    ov_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

ov_int_t ov_arg_validate_int_min(ov_int_t i, ov_int_t min, qstr arg_name) {
    if (i < min) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

// Both ends are allowed: with 0 and 5, the values 0 and 5 pass while -1 and 6 raise.
ov_int_t ov_arg_validate_int_range(ov_int_t i, ov_int_t min, ov_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

// max is itself a valid index, so a caller checking against a sequence of n items passes n - 1.
// Unlike the range check above, this raises IndexError.
ov_int_t ov_arg_validate_index_range(ov_int_t index, ov_int_t min, ov_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), arg_name);
    }
    return index;
}

size_t ov_arg_validate_length_min(size_t length, size_t min, qstr arg_name) {
    if (length < min) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q length must be >= %d"), arg_name, (int)min);
    }
    return length;
}

size_t ov_arg_validate_length(size_t length, size_t n, qstr arg_name) {
    if (length != n) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q length must be %d"), arg_name, (int)n);
    }
    return length;
}

ov_obj_t ov_arg_validate_type(ov_obj_t obj, const ov_obj_type_t *type, qstr arg_name) {
    // Only for types whose values are always pointers.
    OV_ASSERT(type != &ov_type_bool && type != &ov_type_int && type != &ov_type_str && type != &ov_type_NoneType);
    if (!ov_obj_is_type(obj, type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)type->name,
                                (qstr)ov_obj_get_type(obj)->name);
    }
    return obj;
}

// None is accepted before the type is tested, so callers must check the returned object for None
// before using it as an instance of type.
ov_obj_t ov_arg_validate_type_or_none(ov_obj_t obj, const ov_obj_type_t *type, qstr arg_name) {
    if (obj != ov_const_none && !ov_obj_is_type(obj, type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), arg_name,
                                (qstr)type->name, (qstr)OV_QSTR_None, (qstr)ov_obj_get_type(obj)->name);
    }
    return obj;
}

// The converted value is only a probe and is dropped. The caller gets the original object back and
// converts it itself.
ov_obj_t ov_arg_validate_type_int(ov_obj_t obj, qstr arg_name) {
    ov_int_t v;
    if (!ov_obj_get_int_maybe(obj, &v)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)OV_QSTR_int,
                                (qstr)ov_obj_get_type(obj)->name);
    }
    return obj;
}

ov_obj_t ov_arg_validate_type_float(ov_obj_t obj, qstr arg_name) {
    ov_float_t v;
    if (!ov_obj_get_float_maybe(obj, &v)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), arg_name,
                                (qstr)OV_QSTR_float, (qstr)ov_obj_get_type(obj)->name);
    }
    return obj;
}

// An argument that was left out (null) and an explicit None both give the default, which is
// returned without the sign check, so a caller may pass a negative number as its own marker for
// "not given".
ov_float_t ov_arg_validate_obj_float_non_negative(ov_obj_t float_in, ov_float_t default_for_null, qstr arg_name) {
    if (float_in == OV_OBJ_NULL || float_in == ov_const_none) {
        return default_for_null;
    }
    // Checked ahead of the conversion so that a wrong type is reported under the argument's name.
    ov_arg_validate_type_float(float_in, arg_name);
    ov_float_t f = ov_obj_get_float(float_in);
    if (f < 0) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return f;
}

void ov_arg_error_invalid(qstr arg_name) { ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), arg_name); }

void ov_arg_error_unimpl_kw() {
    ov_raise_NotImplementedError(
        OV_COMPRESSED_ROM_TEXT("keyword argument(s) not implemented - use normal args instead"));
}
