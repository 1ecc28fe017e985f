// The background-callback queue: queued at most once, re-queued from its own
// callback for the next run, not re-entered, fed from interrupt context and
// cleaned of heap records between runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/port_fixture.h"
#include "py/gc.h"
#include "sim/sim.h"
#include "supervisor/background_callback.h"

namespace {

// The tests drive the queue with records that hold a callback struct next to their own counters,
// so a callback gets its whole record back through the data pointer and can count, add itself
// again or run the queue. A test adds records, drains them with background_callback_run_all, then
// checks counts, the pending flag or the prev link. Port and queue are shared by the tests of one
// process, because port_fixture_init acts on its first call only. A record on a test's stack must
// therefore be out of the queue before that test returns.
struct Counter {
    background_callback_t cb = {};
    int runs = 0;
};

void count(void *data) { ((Counter *)data)->runs++; }

TEST(BackgroundCallback, AddingTwiceBeforeItRunsRunsItOnce) {
    port_fixture_init(64 * 1024);
    Counter c;
    background_callback_add(&c.cb, count, &c);
    background_callback_add(&c.cb, count, &c);
    EXPECT_TRUE(background_callback_pending());
    background_callback_run_all();
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(background_callback_pending());
    background_callback_run_all();
    EXPECT_EQ(c.runs, 1);
}

struct Requeue {
    background_callback_t cb = {};
    int runs = 0;
};

void requeue_self(void *data) {
    auto *r = (Requeue *)data;
    r->runs++;
    // The record still carries the function and data given by the first add, so passing the record
    // alone is enough to queue it again.
    background_callback_add_core(&r->cb);
}

TEST(BackgroundCallback, ARecordReaddedByItsCallbackRunsOnTheNextPass) {
    port_fixture_init(64 * 1024);
    Requeue r;
    background_callback_add(&r.cb, requeue_self, &r);
    background_callback_run_all();
    EXPECT_EQ(r.runs, 1);
    background_callback_run_all();
    EXPECT_EQ(r.runs, 2);
    background_callback_reset();
    // requeue_self is what puts the record back, so with fun cleared the final pass cannot leave
    // the queue pointing into this stack frame.
    r.cb.fun = nullptr;
    background_callback_run_all();
}

struct Nested {
    background_callback_t outer = {};
    Counter inner;
    // Starts at -1 so that a callback which did not run differs from one that ran and saw 0.
    int inner_runs_seen = -1;
};

void run_nested(void *data) {
    auto *n = (Nested *)data;
    background_callback_add(&n->inner.cb, count, &n->inner);
    background_callback_run_all(); // must return at once
    n->inner_runs_seen = n->inner.runs;
}

TEST(BackgroundCallback, RunAllFromInsideACallbackReturnsAtOnce) {
    port_fixture_init(64 * 1024);
    Nested n;
    background_callback_add(&n.outer, run_nested, &n);
    background_callback_run_all();
    EXPECT_EQ(n.inner_runs_seen, 0);
    background_callback_run_all();
    EXPECT_EQ(n.inner.runs, 1);
}

TEST(BackgroundCallback, RecordsQueuedFromInterruptContextAllRun) {
    port_fixture_init(64 * 1024);
    constexpr int n = 64;
    // Static storage starts links and counts at zero.
    static Counter counters[n];
    std::atomic<bool> done{false};
    std::thread isr([&] {
        for (int round = 0; round < 50; round++) {
            for (int i = 0; i < n; i++) {
                sim::IsrScope scope;
                background_callback_add(&counters[i].cb, count, &counters[i]);
            }
        }
        done = true;
    });
    while (!done) {
        background_callback_run_all();
    }
    isr.join();
    // The loop can see done set just after records were added behind its last pass, so one more
    // pass is needed after the join.
    background_callback_run_all();
    for (int i = 0; i < n; i++) {
        // Queued at most once per pass, and never lost: the last add ran.
        EXPECT_GE(counters[i].runs, 1) << i;
        // Each record is added 50 times, and adds made while it is still pending merge into one
        // run, so the count may be lower but not higher.
        EXPECT_LE(counters[i].runs, 50) << i;
        EXPECT_EQ(counters[i].cb.prev, nullptr);
    }
    EXPECT_FALSE(background_callback_pending());
}

TEST(BackgroundCallback, ResetDropsRecordsThatBelongToTheHeap) {
    port_fixture_init(64 * 1024);
    static uint8_t heap_area[4096];
    gc_init(heap_area, heap_area + sizeof(heap_area));
    Counter outside;
    Counter with_heap_data;
    auto *on_heap = (Counter *)m_malloc(sizeof(Counter));
    ASSERT_NE(on_heap, nullptr);
    *on_heap = Counter();
    // This block is not a Counter, so count must not run on it; the reset has to drop the record
    // first.
    void *heap_data = m_malloc(16);
    background_callback_add(&outside.cb, count, &outside);
    background_callback_add(&on_heap->cb, count, on_heap);
    background_callback_add(&with_heap_data.cb, count, heap_data);
    // Runs before gc_deinit, while the heap is still set up. A record goes if it lies in the heap
    // itself (on_heap) or if only its data does (with_heap_data).
    background_callback_reset();
    gc_deinit();
    // Still readable after gc_deinit, since heap_area is a static array.
    EXPECT_EQ(on_heap->cb.prev, nullptr);
    EXPECT_EQ(with_heap_data.cb.prev, nullptr);
    background_callback_run_all();
    EXPECT_EQ(outside.runs, 1);
    EXPECT_EQ(on_heap->runs, 0);
}

} // namespace
