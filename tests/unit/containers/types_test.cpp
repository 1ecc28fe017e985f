// The type records of the containers: names and flags, which decide how
// equality, iteration and JSON printing treat their objects.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objdeque.h"
#include "py/objiter.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"

namespace {

using ContainerTypes = Interp;

TEST_F(ContainerTypes, NamesAndFlags) {
    struct Case {
        const ov_obj_type_t *type;
        const char *name;
        uint16_t flags;
    };
    const Case cases[] = {
        {&ov_type_list, "list", 0x0800},
        {&ov_type_tuple, "tuple", 0x0800},
        {&ov_type_dict, "dict", 0x0800},
        // Also asks its own equality for plain dicts: OrderedDict(a=1) == {'a': 1}.
        {&ov_type_ordereddict, "OrderedDict", 0x0808},
        {&ov_type_set, "set", 0x0000},
        {&ov_type_frozenset, "frozenset", 0x0008},
        {&ov_type_range, "range", 0x0000},
        {&ov_type_slice, "slice", 0x0000},
        {&ov_type_deque, "deque", 0x0000},
        {&ov_type_enumerate, "enumerate", 0x0080},
        {&ov_type_zip, "zip", 0x0080},
        {&ov_type_map, "map", 0x0080},
        {&ov_type_filter, "filter", 0x0080},
        {&ov_type_reversed, "reversed", 0x0080},
        {&ov_type_range_it, "iterator", 0x0080},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(qstr_str(c.type->name), c.name);
        EXPECT_EQ(c.type->flags, c.flags);
    }
}

} // namespace
