// The time base and sleeping: exact 64-bit conversions, the counted tick,
// sleeps that end early on a pending exception, and the reload quiet time.
#include <gtest/gtest.h>

#include <thread>

#include <zephyr/kernel.h>

#include "support/interp_fixture.h"
#include "support/port_fixture.h"
#include "py/ovstate.h"
#include "py/runtime.h"
#include "sim/sim.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"

namespace {

// Covers time from the bottom up: conversions that need no port, then the raw and background ticks
// that need only the port, then sleeping and reload, which use the Interp fixture because they set
// and clear a pending exception in the interpreter state. Time is real host time, so measured
// spans are checked against bounds, tight below and generous above. Tick users and reload
// suspensions are balanced by the tests that take them, so that they do not carry over into later
// tests.
TEST(Ticks, ConversionsAreExactIn64Bits) {
    // There are 1024 ticks in a second and the result rounds down: 1025 ticks are 1000.98 ms and
    // give 1000, and the 1023 extra ticks in the last case are 999.02 ms and give 999.
    struct Case {
        uint64_t ticks, ms;
    } ms_cases[] = {
        {0, 0}, {1, 0}, {1024, 1000}, {1025, 1000}, {2048, 2000}, {1u << 31, 2097152000ull},
        // Past the range of 32-bit intermediate products.
        {1ull << 40, 1073741824000ull}, {(1ull << 50) + 1023, 1099511627776000ull + 999},
    };
    for (auto c : ms_cases) {
        EXPECT_EQ(supervisor_ticks_to_ms(c.ticks), c.ms) << c.ticks;
    }
    EXPECT_EQ(supervisor_platform_ticks_to_subticks(10000), 32768u);
    EXPECT_EQ(supervisor_platform_ticks_to_subticks(10000ull * 86400 * 365), 32768ull * 86400 * 365);
    EXPECT_EQ(supervisor_ticks_to_platform_ticks(1024), 10000u);
    // The platform clock has 10000 ticks a second, so one tick is 9.77 platform ticks, rounded
    // down to 9.
    EXPECT_EQ(supervisor_ticks_to_platform_ticks(1), 9u);
    EXPECT_EQ(supervisor_ms_to_subticks(1000), 32768u);
    EXPECT_EQ(supervisor_ms_to_subticks(4000000000ull), 131072000000ull);
}

TEST(Ticks, RawTicksFollowTheKernelUptime) {
    port_fixture_init(64 * 1024);
    // 99 lies outside the valid range of 0 to 31, so the check below also proves that the call
    // wrote the value.
    uint8_t sub = 99;
    uint64_t t0 = port_get_raw_ticks(&sub);
    EXPECT_LT(sub, 32);
    k_msleep(50);
    uint64_t t1 = port_get_raw_ticks(nullptr);
    // 50 ms is 51.2 ticks; allow for a slow host but not for a wrong unit.
    EXPECT_GE(t1 - t0, 51u);
    EXPECT_LT(t1 - t0, 51u * 20);
    uint64_t ms = supervisor_ticks_ms64();
    EXPECT_EQ((uint32_t)ms, supervisor_ticks_ms32());
}

TEST(Ticks, TheTickRunsOnlyWhileEnabledAndCountsUsers) {
    port_fixture_init(64 * 1024);
    supervisor_enable_tick();
    supervisor_enable_tick();
    supervisor_disable_tick();
    // Still one user: background ticks keep finishing.
    uint64_t before = supervisor_last_finished_tick();
    // Bounded to 50 tries, so a tick that has stopped fails the check below instead of hanging the
    // test.
    for (int i = 0; i < 50 && supervisor_last_finished_tick() == before; i++) {
        ov_hal_delay_ms(5);
    }
    EXPECT_GT(supervisor_last_finished_tick(), before);
    supervisor_disable_tick();
    // Lets a background tick that was already under way finish before the count is read.
    ov_hal_delay_ms(5);
    uint64_t stopped = supervisor_last_finished_tick();
    ov_hal_delay_ms(20);
    EXPECT_EQ(supervisor_last_finished_tick(), stopped);
}

using Sleep = Interp;
using Reload = Interp;

TEST_F(Sleep, DelayReturnsSoonAfterAKeyboardInterruptFromInterruptContext) {
    // The thread plays the interrupt. The exception is scheduled before the wake, so the woken
    // sleep finds it pending.
    std::thread isr([] {
        k_msleep(50);
        sim::IsrScope scope;
        ov_sched_keyboard_interrupt();
        port_wake_main_task_from_isr();
    });
    uint32_t start = supervisor_ticks_ms32();
    ov_hal_delay_ms(5000);
    uint32_t took = supervisor_ticks_ms32() - start;
    isr.join();
    EXPECT_TRUE(ov_hal_is_interrupted());
    // Below 50 because the thread starts its sleep before start is read.
    EXPECT_GE(took, 40u);
    EXPECT_LT(took, 2000u);
    ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    EXPECT_FALSE(ov_hal_is_interrupted());
}

TEST_F(Sleep, DelaySleepsItsFullTimeWhenNothingHappens) {
    uint32_t start = supervisor_ticks_ms32();
    ov_hal_delay_ms(120);
    uint32_t took = supervisor_ticks_ms32() - start;
    // Allows for rounding to ticks: 120 ms is 122.88 ticks, and 122 whole ticks are only 119.1 ms.
    EXPECT_GE(took, 119u);
}

TEST_F(Reload, TriggersMoveTheQuietTimeAndOnlyTheFirstInitiates) {
    autoreload_enable();
    EXPECT_FALSE(autoreload_pending());
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_EQ(OV_STATE_THREAD(ov_pending_exception), OV_STATE_VM(ov_reload_exception));
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    // Clears the exception of the first trigger, so the checks in the loop would notice a new one.
    ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    for (int i = 0; i < 2; i++) {
        k_msleep(300);
        autoreload_trigger();
        // A further write only moves the trigger time.
        EXPECT_FALSE(ov_hal_is_interrupted());
    }
    // The quiet time is bracketed: not ready below 600 ms, ready after at least 900 ms. Counted
    // from the first trigger the loop would end at about 1200 ms, so staying unready shows that
    // the later triggers moved the time.
    uint32_t last = supervisor_ticks_ms32();
    while (supervisor_ticks_ms32() - last < 600) {
        EXPECT_FALSE(autoreload_ready());
        k_msleep(50);
    }
    k_msleep(300);
    EXPECT_TRUE(autoreload_ready());
    // Suspension holds the reload back; enabling again forgets the trigger.
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    EXPECT_FALSE(autoreload_ready());
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    EXPECT_TRUE(autoreload_ready());
    autoreload_enable();
    EXPECT_FALSE(autoreload_pending());
}

TEST_F(Reload, DisabledOrSuspendedReloadIgnoresWrites) {
    autoreload_disable();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_enable();
    // A trigger made before a suspension survives it, as the test above shows; one made during it
    // is dropped.
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
}

} // namespace
