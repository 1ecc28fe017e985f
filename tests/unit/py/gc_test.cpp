// The collected heap: block sizes, reachability from the stack and the
// roots, finalisers, deep structures, area growth and return, reallocation
// and the out-of-memory messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "py/gc.h"
#include "py/objfun.h"
#include "support/interp_fixture.h"

namespace {

struct Node {
    ov_obj_base_t base;
    Node *next;
    uint32_t id;
};

std::vector<uint32_t> finalised;

ov_obj_t node_del(ov_obj_t self) {
    finalised.push_back(((Node *)OV_OBJ_TO_PTR(self))->id);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(node_del_obj, node_del);

ov_obj_t node_del_allocating(ov_obj_t self) {
    finalised.push_back(((Node *)OV_OBJ_TO_PTR(self))->id);
    m_malloc(16); // the heap is locked while finalisers run
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(node_del_allocating_obj, node_del_allocating);

const ov_map_elem_t node_locals_table[] = {{OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&node_del_obj)}};
OV_DEFINE_CONST_DICT(node_locals, node_locals_table);
OV_DEFINE_CONST_OBJ_TYPE(node_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, locals_dict, &node_locals);

const ov_map_elem_t bad_node_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&node_del_allocating_obj)}};
OV_DEFINE_CONST_DICT(bad_node_locals, bad_node_locals_table);
OV_DEFINE_CONST_OBJ_TYPE(bad_node_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, locals_dict, &bad_node_locals);

Node *new_node(uint32_t id, Node *next = nullptr, const ov_obj_type_t *type = &node_type) {
    Node *n = (Node *)ov_obj_malloc_with_finaliser_helper(sizeof(Node), type);
    n->id = id;
    n->next = next;
    return n;
}

// Clears the stack below the caller so stale copies of pointers do not keep
// garbage alive.
__attribute__((noinline)) void scrub_stack() {
    volatile char buf[8192];
    for (size_t i = 0; i < sizeof(buf); i++) {
        buf[i] = 0;
    }
}

__attribute__((noinline)) void make_garbage(uint32_t id) { new_node(id); }

// A chain of n nodes kept only by the first root word. Built in a frame of
// its own, so that the argument words of the last calls are scrubbed with it.
__attribute__((noinline)) void make_rooted_chain(uint32_t first_id, uint32_t n) {
    Node *head = nullptr;
    for (uint32_t i = 0; i < n; i++) {
        head = new_node(first_id + i, head);
    }
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(head);
}

bool was_finalised(uint32_t id) { return std::find(finalised.begin(), finalised.end(), id) != finalised.end(); }

struct Gc : Interp {
    void SetUp() override {
        Interp::SetUp();
        finalised.clear();
    }
    void collect() {
        scrub_stack();
        gc_collect();
    }
};

TEST_F(Gc, AllocationsAreWholeZeroedBlocks) {
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    void *one = gc_alloc(1, 0);
    EXPECT_EQ(gc_nbytes(one), 16u);
    auto *two = (uint8_t *)gc_alloc(17, 0);
    EXPECT_EQ(gc_nbytes(two), 32u);
    EXPECT_EQ((uintptr_t)two % 16, 0u);
    EXPECT_TRUE(std::all_of(two, two + 32, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(gc_ptr_on_heap(two));
    EXPECT_FALSE(gc_ptr_on_heap(&two));
}

TEST_F(Gc, ReachableFromStackOrRootsSurvivesAndTheRestIsFinalised) {
    volatile Node *on_stack = new_node(1);
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(new_node(2));
    make_garbage(3);
    // Only a pointer into the middle of node 4 remains: that does not count.
    volatile uintptr_t middle = (uintptr_t)new_node(4) + 8;
    collect();
    EXPECT_FALSE(was_finalised(1));
    EXPECT_FALSE(was_finalised(2));
    EXPECT_TRUE(was_finalised(3));
    EXPECT_TRUE(was_finalised(4));
    EXPECT_EQ(on_stack->id, 1u);
    // Each finaliser runs once.
    collect();
    EXPECT_EQ(std::count(finalised.begin(), finalised.end(), 3u), 1);
    (void)middle;
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_NULL;
    on_stack = nullptr;
    collect();
    EXPECT_TRUE(was_finalised(2));
}

TEST_F(Gc, ALongChainSurvivesThroughTheMarkStackOverflowRescan) {
    Node *head = nullptr;
    for (uint32_t i = 0; i < 300; i++) {
        head = new_node(1000 + i, head);
    }
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(head);
    head = nullptr;
    collect();
    EXPECT_TRUE(finalised.empty());
    size_t n = 0;
    for (Node *p = (Node *)OV_OBJ_TO_PTR(OV_STATE_VM(sys_mutable)[0]); p; p = p->next) {
        n++;
    }
    EXPECT_EQ(n, 300u);
}

TEST_F(Gc, TheHeapGrowsByAreasAndReturnsEmptyOnes) {
    size_t pool_before = port_heap_used();
    gc_info_t info;
    gc_info(&info);
    size_t first_total = info.total;
    // Keep 40 KB alive: far more than the first area.
    make_rooted_chain(0, 2500);
    gc_info(&info);
    EXPECT_GT(info.total, 2 * first_total);
    EXPECT_GE(info.used, 2500u * 16);
    EXPECT_GT(port_heap_used(), pool_before + first_total);
    // Dropping everything returns the added areas to the pool.
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_NULL;
    collect();
    gc_info(&info);
    EXPECT_EQ(info.total, first_total);
    EXPECT_EQ(port_heap_used(), pool_before);
    EXPECT_EQ(finalised.size(), 2500u);
}

TEST_F(Gc, WithCollectionDisabledAFullHeapGrowsInstead) {
    OV_STATE_MEM(gc_auto_collect_enabled) = 0;
    for (uint32_t i = 0; i < 2000; i++) {
        make_garbage(i);
    }
    EXPECT_TRUE(finalised.empty());
    OV_STATE_MEM(gc_auto_collect_enabled) = 1;
    collect();
    EXPECT_EQ(finalised.size(), 2000u);
}

// Where the reference search of the allocation table puts a run of n blocks:
// from the free area's hint on, the first n free blocks in a row.
void *reference_place(size_t n) {
    for (ov_state_mem_area_t *area = OV_STATE_MEM(gc_last_free_area); area; area = area->next) {
        size_t count = 0;
        for (size_t i = area->gc_last_free_atb_index; i < area->gc_alloc_table_byte_len; i++) {
            for (size_t j = 0; j < 4; j++) {
                if (((area->gc_alloc_table_start[i] >> (2 * j)) & 3) != 0) {
                    count = 0;
                } else if (++count == n) {
                    return area->gc_pool_start + (i * 4 + j - n + 1) * 16;
                }
            }
        }
    }
    return nullptr;
}

TEST_F(Gc, AnAllocationTakesTheFirstFreeRunFromTheHint) {
    // Holes of every length between live blocks, then allocations of mixed
    // sizes: each lands where the block-by-block search puts it. (No
    // collection: the blocks are known only to this vector.)
    OV_STATE_MEM(gc_auto_collect_enabled) = 0;
    std::vector<void *> blocks;
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245 + 12345, (x >> 16) & 0x7fff; };
    for (int i = 0; i < 300; i++) {
        blocks.push_back(gc_alloc(16 * (1 + next() % 3), 0));
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        if (next() % 3 != 0) {
            gc_free(blocks[i]);
            blocks[i] = nullptr;
        }
    }
    int placed = 0;
    for (int i = 0; i < 300; i++) {
        size_t n = 1 + next() % 9;
        void *expected = reference_place(n);
        void *got = gc_alloc(16 * n, 0);
        if (expected) { // else the heap grew by an area
            EXPECT_EQ(got, expected) << i << ": " << n << " blocks";
            placed++;
        }
        if (next() % 4 == 0) {
            size_t k = next() % blocks.size();
            gc_free(blocks[k]);
            blocks[k] = nullptr;
        }
    }
    EXPECT_GT(placed, 250);
    OV_STATE_MEM(gc_auto_collect_enabled) = 1;
}

TEST_F(Gc, ReallocGrowsInPlaceOrMovesOrFailsWithoutMoving) {
    auto *a = (uint8_t *)gc_alloc(32, 0);
    memset(a, 0xab, 32);
    // The blocks behind a are free: growth keeps the address, new bytes are zero.
    auto *grown = (uint8_t *)gc_realloc(a, 64, false);
    EXPECT_EQ(grown, a);
    EXPECT_EQ(gc_nbytes(a), 64u);
    EXPECT_EQ(a[31], 0xab);
    EXPECT_EQ(a[40], 0);
    void *blocker = gc_alloc(16, 0);
    EXPECT_EQ((uint8_t *)blocker, a + 64);
    EXPECT_EQ(gc_realloc(a, 128, false), nullptr);
    EXPECT_EQ(a[0], 0xab);
    auto *moved = (uint8_t *)gc_realloc(a, 128, true);
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[0], 0xab);
    EXPECT_EQ(gc_nbytes(moved), 128u);
    // Shrinking stays in place.
    EXPECT_EQ(gc_realloc(moved, 20, false), moved);
    EXPECT_EQ(gc_nbytes(moved), 32u);
}

TEST_F(Gc, OutOfMemoryAndLockedHeapMessages) {
    ov_obj_t exc = catch_raise([] { m_malloc(10u * 1024 * 1024); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "MemoryError: memory allocation failed, allocating 10485760 bytes");
    gc_lock();
    exc = catch_raise([] { m_malloc(16); });
    gc_unlock();
    ASSERT_NE(exc, OV_OBJ_NULL);
    // The message itself could not be allocated on a locked heap.
    EXPECT_EQ(ov_obj_get_type(exc), &ov_type_MemoryError);
    EXPECT_EQ(m_malloc_maybe(0), nullptr);
}

TEST_F(Gc, AFinaliserThatAllocatesDoesNotStopTheCollection) {
    new_node(7, nullptr, &bad_node_type);
    make_garbage(8);
    collect();
    EXPECT_TRUE(was_finalised(7));
    EXPECT_TRUE(was_finalised(8));
    // The heap is usable afterwards.
    EXPECT_NE(m_malloc(64), nullptr);
}

TEST_F(Gc, UnscannedBlocksDoNotKeepWhatTheyPointTo) {
    void **text = (void **)m_malloc_without_collect(16);
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(text);
    *text = new_node(9);
    collect();
    EXPECT_TRUE(was_finalised(9));
    void **scanned = (void **)m_malloc(16);
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(scanned);
    *scanned = new_node(10);
    collect();
    EXPECT_FALSE(was_finalised(10));
}

TEST_F(Gc, DeinitRunsEveryFinaliser) {
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(new_node(11));
    volatile Node *kept = new_node(12);
    stop();
    EXPECT_TRUE(was_finalised(11));
    EXPECT_TRUE(was_finalised(12));
    EXPECT_FALSE(gc_alloc_possible());
    (void)kept;
    start(heap_size);
}

TEST_F(Gc, InfoFigures) {
    gc_info_t info;
    gc_info(&info);
    size_t used0 = info.used;
    void *a = gc_alloc(16, 0);
    void *b = gc_alloc(32, 0);
    void *c = gc_alloc(100, 0);
    gc_info(&info);
    EXPECT_EQ(info.used, used0 + 16 + 32 + 112);
    EXPECT_EQ(info.free, info.total - info.used);
    EXPECT_GE(info.max_block, 7u);
    EXPECT_GE(info.num_1block, 1u);
    EXPECT_GE(info.num_2block, 1u);
    EXPECT_GT(info.max_new_split, 0u);
    EXPECT_EQ(compute_heap_size(4), 128u);
    (void)a;
    (void)b;
    (void)c;
}

} // namespace
