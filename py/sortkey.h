// Whether a sort may compute each item's key once: a key function that runs
// nothing but the built-in operations of plain values.
#pragma once

#include <stddef.h>

#include "py/obj.h"

#if OV_SORT_FAST_PATHS
// True when calling key_fn once for each of items[0..n) and keeping the
// results cannot be told apart from calling it afresh at every comparison:
// the items, the constants and the closed-over values of the key are plain
// (numbers, strings, bytes, None and booleans, and tuples and lists of
// them), and the key is one of a few built-in functions or a function whose
// code does nothing but load them, apply operators, subscripts and those
// built-in functions, build tuples, lists and slices, branch forwards and
// return. Such a key can neither see nor change anything outside its
// arguments, so it gives the same result at every call.
bool ov_sort_key_is_pure(ov_obj_t key_fn, const ov_obj_t *items, size_t n);
#endif
