// With a free region smaller than 1 KiB there is no pool: every block comes
// from the platform allocator and the largest free size reads 65536.
#include <gtest/gtest.h>

#include "support/port_fixture.h"
#include "sim/sim.h"

namespace {

TEST(PortNoPool, EverythingGoesToThePlatformAllocator) {
    port_fixture_init(1000);
    EXPECT_EQ(port_heap_get_largest_free_size(), 65536u);
    size_t sys0 = sim::system_heap_used();
    void *a = port_malloc(100, false);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE((uint8_t *)a >= z_free_ram_start && (uint8_t *)a < z_free_ram_end);
    EXPECT_GT(sim::system_heap_used(), sys0);
    a = port_realloc(a, 200, false);
    ASSERT_NE(a, nullptr);
    port_free(a);
    EXPECT_EQ(sim::system_heap_used(), sys0);
    EXPECT_EQ(port_heap_used(), 0u);
}

} // namespace
