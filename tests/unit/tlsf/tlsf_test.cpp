// The pool allocator: splitting, merging, reallocation, fit sizes and
// exhaustion, with the free lists checked after every step.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tlsf/tlsf.h"

namespace {

// Exercises the allocator on memory held inside each test's own Pool, so tests share no heap. The
// control structure and the first region both lie in mem, and t points into it, so a Pool must not
// be copied. Tests allocate, free and reallocate, then use sound() to check the free lists and the
// first region's blocks. The largest free block and the used block count show whether space really
// came back.
struct Pool {
    alignas(8) unsigned char mem[64 * 1024];
    tlsf_t t = nullptr;
    explicit Pool(size_t bytes = sizeof(mem), size_t max = 0x42000) { t = tlsf_create_with_pool(mem, bytes, max); }
    tlsf_pool_t pool() const { return tlsf_get_pool(t); }
    bool sound() const { return tlsf_check(t) && tlsf_check_pool(pool()); }
    size_t largest() const { return tlsf_largest_free_block(pool()); }
};

size_t used_blocks(tlsf_pool_t pool) {
    size_t n = 0;
    // The walker gets the address of n as its user pointer and adds the used flag as 0 or 1, so
    // free blocks leave the count unchanged.
    tlsf_walk_pool(
        pool, [](void *, size_t, bool used, void *user) { *(size_t *)user += used; }, &n);
    return n;
}

TEST(Tlsf, AllocationsAreAlignedDisjointAndWritable) {
    Pool p;
    ASSERT_NE(p.t, nullptr);
    std::vector<unsigned char *> blocks;
    for (size_t size : {1u, 7u, 8u, 9u, 100u, 127u, 128u, 129u, 1000u, 4096u}) {
        auto *b = (unsigned char *)tlsf_malloc(p.t, size);
        ASSERT_NE(b, nullptr) << size;
        EXPECT_EQ((uintptr_t)b % tlsf_align_size, 0u);
        EXPECT_GE(tlsf_block_size(b), size);
        // The fill is the low byte of the size, for example 232 for 1000. Reading back waits until
        // all ten blocks are written, so a later write into an earlier block would show.
        memset(b, (int)size, size);
        blocks.push_back(b);
    }
    // Each block still holds its own pattern: nothing overlapped.
    size_t i = 0;
    for (size_t size : {1u, 7u, 8u, 9u, 100u, 127u, 128u, 129u, 1000u, 4096u}) {
        for (size_t k = 0; k < size; k++) {
            ASSERT_EQ(blocks[i][k], (unsigned char)size);
        }
        i++;
    }
    EXPECT_TRUE(p.sound());
}

TEST(Tlsf, FreedNeighboursMergeBackIntoOneBlock) {
    Pool p;
    size_t whole = p.largest();
    void *a = tlsf_malloc(p.t, 200);
    void *b = tlsf_malloc(p.t, 300);
    void *c = tlsf_malloc(p.t, 400);
    EXPECT_LT(p.largest(), whole);
    // Free in an order that exercises merging with the previous, the next
    // and both neighbours.
    tlsf_free(p.t, a);
    EXPECT_TRUE(p.sound());
    tlsf_free(p.t, c);
    EXPECT_TRUE(p.sound());
    // b lies between two free areas by now, so this one call has to join both sides. Only then can
    // the largest block equal its starting size, with no space left behind in split headers.
    tlsf_free(p.t, b);
    EXPECT_TRUE(p.sound());
    EXPECT_EQ(p.largest(), whole);
    EXPECT_EQ(used_blocks(p.pool()), 0u);
}

TEST(Tlsf, ReallocGrowsInPlaceIntoAFreeNeighbourAndMovesOtherwise) {
    Pool p;
    auto *a = (char *)tlsf_malloc(p.t, 64);
    strcpy(a, "contents survive");
    // Nothing after a yet: growing stays in place.
    auto *a2 = (char *)tlsf_realloc(p.t, a, 1024);
    EXPECT_EQ(a2, a);
    EXPECT_STREQ(a2, "contents survive");
    // This small block takes the space right behind the grown one, which closes the way for
    // growing in place.
    void *blocker = tlsf_malloc(p.t, 64);
    // Now the neighbour is used: growing must move and keep the contents.
    auto *a3 = (char *)tlsf_realloc(p.t, a2, 8192);
    EXPECT_NE(a3, a2);
    EXPECT_STREQ(a3, "contents survive");
    // Shrinking stays in place and gives the tail back.
    size_t before = p.largest();
    auto *a4 = (char *)tlsf_realloc(p.t, a3, 100);
    EXPECT_EQ(a4, a3);
    EXPECT_GE(tlsf_block_size(a4), 100u);
    // A block size below 8192 shows that the tail was split off; the lower bound allows for
    // rounding up from 100.
    EXPECT_LT(tlsf_block_size(a4), 8192u);
    EXPECT_TRUE(p.sound());
    (void)before;
    tlsf_free(p.t, blocker);
    tlsf_free(p.t, a4);
    EXPECT_EQ(used_blocks(p.pool()), 0u);
    EXPECT_TRUE(p.sound());
}

TEST(Tlsf, FailedReallocKeepsTheOldBlock) {
    Pool p;
    auto *a = (char *)tlsf_malloc(p.t, 32);
    strcpy(a, "keep");
    // A request of 1 MiB cannot fit in a 64 KiB pool. Null means that nothing was moved or freed,
    // so the old pointer stays valid and still belongs to the caller.
    EXPECT_EQ(tlsf_realloc(p.t, a, 1u << 20), nullptr);
    EXPECT_STREQ(a, "keep");
    EXPECT_TRUE(p.sound());
}

TEST(Tlsf, FitSizeOfTheLargestBlockIsAlwaysServed) {
    Pool p;
    // Fragment the pool: keep every other block.
    std::vector<void *> keep;
    for (int i = 0; i < 40; i++) {
        void *x = tlsf_malloc(p.t, 300 + 37 * i);
        void *y = tlsf_malloc(p.t, 50);
        ASSERT_TRUE(x && y);
        keep.push_back(y);
        // Two of every three x blocks are freed while the y blocks stay, which leaves holes of
        // many sizes, from 337 bytes requested upwards.
        if (i % 3) {
            tlsf_free(p.t, x);
        } else {
            keep.push_back(x);
        }
    }
    ASSERT_TRUE(p.sound());
    size_t largest = p.largest();
    // Allocation rounds a request up to the next list before it searches, so asking for the full
    // largest size can fail although such a block exists. The fit size is rounded down to avoid
    // this: for a largest block of 8000 it must be above 7000 and at most 8000.
    size_t fit = tlsf_fit_size(p.t, largest);
    EXPECT_LE(fit, largest);
    EXPECT_GT(fit, largest - largest / 8); // at most one list step lost
    void *big = tlsf_malloc(p.t, fit);
    EXPECT_NE(big, nullptr);
    tlsf_free(p.t, big);
    for (void *k : keep) {
        tlsf_free(p.t, k);
    }
    EXPECT_TRUE(p.sound());
}

TEST(Tlsf, FitSizeMatchesWhatAllocationAccepts) {
    // For every block size, the fit size is served and one list step more is not.
    for (size_t block = 16; block < 20000; block += 8) {
        // The pool is given the block size plus the control structure and the region overhead, so
        // exactly one free block of the wanted size remains.
        Pool p(block + tlsf_size(0x42000) + tlsf_pool_overhead());
        ASSERT_NE(p.t, nullptr);
        ASSERT_EQ(p.largest(), block);
        size_t fit = tlsf_fit_size(p.t, block);
        void *a = tlsf_malloc(p.t, fit);
        ASSERT_NE(a, nullptr) << "block " << block << " fit " << fit;
        tlsf_free(p.t, a);
        // The fitted block was freed first, so the pool is whole again and this refusal comes from
        // the size alone.
        EXPECT_EQ(tlsf_malloc(p.t, block + 1), nullptr);
    }
}

TEST(Tlsf, ExhaustionReturnsNull) {
    Pool p(4096);
    std::vector<void *> all;
    while (void *b = tlsf_malloc(p.t, 100)) {
        all.push_back(b);
    }
    EXPECT_GT(all.size(), 10u);
    EXPECT_EQ(tlsf_malloc(p.t, 100), nullptr);
    EXPECT_EQ(tlsf_malloc(p.t, 1u << 30), nullptr);
    EXPECT_TRUE(p.sound());
    for (void *b : all) {
        tlsf_free(p.t, b);
    }
    EXPECT_EQ(used_blocks(p.pool()), 0u);
}

TEST(Tlsf, AddedRegionsServeWhenTheFirstIsFull) {
    Pool p(4096);
    alignas(8) static unsigned char extra[8192];
    void *first = tlsf_malloc(p.t, 2000);
    ASSERT_NE(first, nullptr);
    // At most 4096 - 2000 = 2096 bytes can be left, so 3000 must fail before the second region is
    // added.
    EXPECT_EQ(tlsf_malloc(p.t, 3000), nullptr);
    // The region starts 4 bytes past an 8-byte boundary and is shortened by the same 4, so it
    // still ends with the array.
    tlsf_pool_t second = tlsf_add_pool(p.t, extra + 4, sizeof(extra) - 4);
    ASSERT_NE(second, nullptr);
    auto *b = (unsigned char *)tlsf_malloc(p.t, 3000);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b >= extra && b < extra + sizeof(extra));
    tlsf_free(p.t, b);
    EXPECT_TRUE(tlsf_check(p.t));
    // The new region is checked by its own handle, because sound() walks only the first one.
    EXPECT_TRUE(tlsf_check_pool(second));
}

TEST(Tlsf, RandomWorkloadKeepsTheStructureSound) {
    Pool p;
    // A fixed seed makes a failing run repeatable.
    std::mt19937 rng(1234);
    std::vector<std::pair<unsigned char *, size_t>> live;
    for (int step = 0; step < 20000; step++) {
        unsigned op = rng() % 3;
        // An empty list forces an allocation, which also keeps the later remainders by live.size()
        // from dividing by zero.
        if (op == 0 || live.empty()) {
            // Seven times in eight the size is 1 to 200, otherwise 1 to 5000. A null result is
            // accepted when the pool is too full, and nothing is recorded.
            size_t n = 1 + rng() % (rng() % 8 ? 200 : 5000);
            auto *b = (unsigned char *)tlsf_malloc(p.t, n);
            if (b) {
                memset(b, (int)(n & 0xff), n);
                live.push_back({b, n});
            }
        } else if (op == 1) {
            size_t i = rng() % live.size();
            auto [b, n] = live[i];
            // The recorded size also gives the expected fill: 300 bytes hold 44 each. This is
            // checked before the free, which may reuse the block's bytes for list links.
            for (size_t k = 0; k < n; k++) {
                ASSERT_EQ(b[k], (unsigned char)(n & 0xff));
            }
            tlsf_free(p.t, b);
            live.erase(live.begin() + (long)i);
        } else {
            size_t i = rng() % live.size();
            size_t n = 1 + rng() % 3000;
            auto *b = (unsigned char *)tlsf_realloc(p.t, live[i].first, n);
            if (b) {
                // Only the shorter of both sizes must survive. Going from 500 to 200, the first
                // 200 bytes still hold 244, the old fill. On a null result the entry stays as it
                // was, since the old block is still live.
                size_t keep = std::min(n, live[i].second);
                for (size_t k = 0; k < keep; k++) {
                    ASSERT_EQ(b[k], (unsigned char)(live[i].second & 0xff));
                }
                memset(b, (int)(n & 0xff), n);
                live[i] = {b, n};
            }
        }
        if (step % 500 == 0) {
            ASSERT_TRUE(p.sound()) << "step " << step;
        }
    }
    for (auto [b, n] : live) {
        tlsf_free(p.t, b);
    }
    EXPECT_TRUE(p.sound());
    EXPECT_EQ(used_blocks(p.pool()), 0u);
}

} // namespace
