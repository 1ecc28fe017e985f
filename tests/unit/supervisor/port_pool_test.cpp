// The port pool: blocks come from the pool first and from the platform
// allocator when it cannot serve; each is returned to the allocator it
// came from.
#include <gtest/gtest.h>

#include <vector>

#include <zephyr/kernel.h>
#include <zephyr/linker/linker-defs.h>

#include "support/port_fixture.h"
#include "sim/sim.h"
#include "tlsf/tlsf.h"

namespace {

constexpr size_t ram = 32 * 1024;

bool in_region(const void *p) { return (const uint8_t *)p >= z_free_ram_start && (const uint8_t *)p < z_free_ram_end; }

TEST(PortPool, ServesFromThePoolAndCountsWhatIsUsed) {
    port_fixture_init(ram);
    size_t used0 = port_heap_used();
    void *a = port_malloc(100, false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(in_region(a));
    EXPECT_EQ(port_heap_used(), used0 + tlsf_block_size(a));
    a = port_realloc(a, 3000, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(port_heap_used(), used0 + tlsf_block_size(a));
    port_free(a);
    EXPECT_EQ(port_heap_used(), used0);
}

TEST(PortPool, FallBackBlocksGoBackToThePlatformAllocator) {
    port_fixture_init(ram);
    size_t sys0 = sim::system_heap_used();
    // Exhaust the pool, then ask once more: the platform heap serves.
    std::vector<void *> pool_blocks;
    while (port_heap_get_largest_free_size() >= 512) {
        void *b = port_malloc(512, false);
        ASSERT_TRUE(in_region(b));
        pool_blocks.push_back(b);
    }
    void *fallback = port_malloc(512, false);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(in_region(fallback));
    EXPECT_GT(sim::system_heap_used(), sys0);
    size_t pool_used = port_heap_used();

    // Growing a fall-back block stays with the platform allocator.
    fallback = port_realloc(fallback, 1024, false);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(in_region(fallback));
    EXPECT_EQ(port_heap_used(), pool_used);

    port_free(fallback);
    EXPECT_EQ(sim::system_heap_used(), sys0);
    EXPECT_EQ(port_heap_used(), pool_used);
    for (void *b : pool_blocks) {
        port_free(b);
    }
    // The pool is whole and sound again: one block as large as at the start.
    void *whole = port_malloc(port_heap_get_largest_free_size(), false);
    EXPECT_TRUE(in_region(whole));
    port_free(whole);
}

TEST(PortPool, LargestFreeSizeIsAlwaysAllocatable) {
    port_fixture_init(ram);
    std::vector<void *> keep;
    for (int i = 0; i < 30; i++) {
        void *x = port_malloc(200 + 50 * i, false);
        void *y = port_malloc(40, false);
        keep.push_back(y);
        if (i % 2) {
            port_free(x);
        } else {
            keep.push_back(x);
        }
    }
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_GT(largest, 0u);
    void *b = port_malloc(largest, false);
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(in_region(b));
    port_free(b);
    for (void *k : keep) {
        port_free(k);
    }
}

// The word is the chip's first watchdog scratch register: kept until a
// chip-level reset clears the registers.
TEST(PortPool, SavedWordIsKeptInTheScratchRegister) {
    port_fixture_init(ram);
    port_set_saved_word(0x12345678);
    EXPECT_EQ(port_get_saved_word(), 0x12345678u);
    uint8_t regs[sim::scratch_size];
    sim::scratch_get(regs);
    EXPECT_EQ(regs[0], 0x78);
    EXPECT_EQ(regs[3], 0x12);
    sim::scratch_clear();
    EXPECT_EQ(port_get_saved_word(), 0u);
}

TEST(PortPool, StackBoundsAreThoseOfTheCurrentThread) {
    port_fixture_init(ram);
    struct k_thread *t = k_current_get();
    t->stack_info.start = 0x1000;
    t->stack_info.size = 0x800;
    t->stack_info.delta = 16;
    EXPECT_EQ((uintptr_t)port_stack_get_limit(), 0x1000u);
    EXPECT_EQ((uintptr_t)port_stack_get_top(), 0x1000u + 0x800 - 16);
}

} // namespace
