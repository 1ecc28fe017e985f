// Kernel objects of the board simulator: time, threads, the interrupt lock,
// events, mutexes, semaphores, message queues and poll signals. Every object
// changes state under one kernel lock; waiters sleep on one condition
// variable that every change broadcasts.
#include <zephyr/kernel.h>

#include <pthread.h>

#include <atomic>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sim/sim.h"

namespace {

// Guards the state of the kernel objects. It is not recursive, so code that holds it must not call
// a k_ function that takes it again.
pthread_mutex_t kmutex = PTHREAD_MUTEX_INITIALIZER;
// Made in start_kernel rather than statically, because it needs the monotonic clock attribute. One
// condition serves all objects, so changes must broadcast: a single signal could wake a thread
// waiting for something else.
pthread_cond_t kcond;
// Stands for masked interrupts and is separate from kmutex. A thread that waits on a kernel object
// while holding it does not let go of it.
pthread_mutex_t irq_mutex;
uint64_t start_ns;
// Set once everything below is made. The kernel starts on first use, and
// host threads (a test's stand-in for the USB thread, the timer thread) may
// get there together: the one that starts it does so once, the others wait
// until it is done, and none of them uses a lock that is not made yet.
std::atomic<bool> initialised;
pthread_once_t init_once = PTHREAD_ONCE_INIT;
thread_local bool starting; // this thread is inside start_kernel

thread_local int irq_depth;
thread_local bool in_isr;
// Identity of a host thread that never went through set_current_thread. Being thread-local, it has
// a different address in each thread, so mutex ownership still tells such threads apart.
thread_local k_thread thread_record = {{0, 0, 0}, 0, "host"};
thread_local k_thread *current_thread;

// Whole nanoseconds: at 10000 ticks per second this is 100000. A rate that does not divide
// 1000000000 would lose the remainder on each tick.
constexpr uint64_t ns_per_tick = 1000000000ull / CONFIG_SYS_CLOCK_TICKS_PER_SEC;

// Gives the first instant at which k_uptime_ticks() returns `tick`. Both work from start_ns and
// the monotonic clock, so a wait that ends at this time also finds its deadline reached.
timespec abs_time_of_tick(uint64_t tick) {
    uint64_t ns = start_ns + tick * ns_per_tick;
    timespec ts;
    ts.tv_sec = (time_t)(ns / 1000000000ull);
    ts.tv_nsec = (long)(ns % 1000000000ull);
    return ts;
}

// Absolute uptime tick at which a wait with this timeout ends.
uint64_t deadline_of(k_timeout_t timeout) {
    if (timeout.ticks == K_TICKS_FOREVER) {
        return UINT64_MAX;
    }
    // Absolute timeouts are encoded downwards from the base: a value of base - 500 means uptime
    // tick 500. The forever value must be tested before this range check.
    if (timeout.ticks <= K_TIMEOUT_ABS_BASE) {
        return (uint64_t)(K_TIMEOUT_ABS_BASE - timeout.ticks);
    }
    return (uint64_t)k_uptime_ticks() + (uint64_t)timeout.ticks;
}

// Waits on the kernel condition until `ready()` holds or the deadline passes.
// Called and returns with the kernel lock held. Returns whether ready.
template <typename Ready>
bool wait_until(uint64_t deadline, Ready ready) {
    // The condition is tested before the deadline, so a zero timeout still succeeds if the object
    // is ready and otherwise returns without sleeping. The loop also covers broadcasts meant for
    // other objects, and a change that arrives right at the deadline still counts.
    while (!ready()) {
        if (deadline == UINT64_MAX) {
            pthread_cond_wait(&kcond, &kmutex);
        } else {
            if ((uint64_t)k_uptime_ticks() >= deadline) {
                return false;
            }
            timespec ts = abs_time_of_tick(deadline);
            pthread_cond_timedwait(&kcond, &kmutex, &ts);
        }
    }
    return true;
}

// Holds the kernel lock for a scope, so early returns release it too. Within wait_until the lock
// is given up only while the thread sleeps on the condition.
struct KernelLock {
    KernelLock() { pthread_mutex_lock(&kmutex); }
    ~KernelLock() { pthread_mutex_unlock(&kmutex); }
};

} // namespace

namespace sim {

uint64_t host_now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

void timer_thread_start();

uint64_t uptime_ns() {
    if (!initialised.load(std::memory_order_acquire)) {
        kernel_init();
    }
    return host_now_ns() - start_ns;
}

// Runs once, through pthread_once. start_ns is set first because the timer thread's start already
// reads the clock, and the condition and interrupt lock exist before that thread does. The release
// store comes last and pairs with the acquire loads, so whoever sees the flag set also sees the
// finished objects.
static void start_kernel() {
    starting = true;
    start_ns = host_now_ns();
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&kcond, &ca);
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&irq_mutex, &ma);
    timer_thread_start();
    starting = false;
    initialised.store(true, std::memory_order_release);
}

// May be called repeatedly and from several threads. The `starting` test lets the starting thread
// through, since entering pthread_once again from its own routine would deadlock; other threads
// block there until the start is complete.
void kernel_init() {
    // The starting thread reads the clock while it starts the timer.
    if (initialised.load(std::memory_order_acquire) || starting) {
        return;
    }
    pthread_once(&init_once, start_kernel);
}

pthread_mutex_t *kernel_mutex() { return &kmutex; }
void kernel_lock() { pthread_mutex_lock(&kmutex); }
void kernel_unlock() { pthread_mutex_unlock(&kmutex); }

// Taking the lock means a waiter is either still before its test or already asleep, so the
// broadcast cannot fall between the two. Must not be called with kernel_lock() held.
void kernel_notify_all() {
    KernelLock lock;
    pthread_cond_broadcast(&kcond);
}

// The lock comes first, so the handler waits until no other thread has interrupts locked. The flag
// is per thread: other threads keep reading false from k_is_in_isr().
void isr_enter() {
    irq_lock();
    in_isr = true;
}

void isr_exit() {
    in_isr = false;
    irq_unlock(0);
}

void set_current_thread(k_thread *thread) { current_thread = thread; }

} // namespace sim

extern "C" {

// ---- interrupt lock ----

unsigned int irq_lock(void) {
    if (!initialised.load(std::memory_order_acquire)) {
        sim::kernel_init();
    }
    pthread_mutex_lock(&irq_mutex);
    return (unsigned int)irq_depth++;
}

void irq_unlock(unsigned int key) {
    (void)key;
    irq_depth--;
    pthread_mutex_unlock(&irq_mutex);
}

void k_sched_lock(void) { irq_lock(); }
void k_sched_unlock(void) { irq_unlock(0); }
bool k_is_in_isr(void) { return in_isr; }

// ---- time ----

int64_t k_uptime_ticks(void) {
    if (!initialised.load(std::memory_order_acquire)) {
        sim::kernel_init();
    }
    return (int64_t)((sim::host_now_ns() - start_ns) / ns_per_tick);
}

// Multiplies before dividing to keep the fraction of a second: 12345 ticks at 10000 per second
// give 1234 ms, rounded down.
int64_t k_uptime_get(void) { return k_uptime_ticks() * 1000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

uint32_t k_cycle_get_32(void) {
    // The chip's system clock runs at 125 MHz.
    return (uint32_t)((sim::host_now_ns() - start_ns) / 8);
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    k_timepoint_t tp;
    tp.tick = deadline_of(timeout);
    return tp;
}

// Turns a fixed end point back into the time left, so a series of waits can share one deadline:
// tick 500 seen at tick 480 gives 20 ticks, and a passed one gives 0, which means no waiting.
k_timeout_t sys_timepoint_timeout(k_timepoint_t tp) {
    if (tp.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    uint64_t now = (uint64_t)k_uptime_ticks();
    return K_TICKS(tp.tick > now ? tp.tick - now : 0);
}

// ---- threads ----

k_tid_t k_current_get(void) { return current_thread ? current_thread : &thread_record; }
void k_thread_priority_set(k_tid_t thread, int prio) { thread->prio = prio; }
int k_thread_priority_get(k_tid_t thread) { return thread->prio; }

int32_t k_sleep(k_timeout_t timeout) {
    uint64_t deadline = deadline_of(timeout);
    if (deadline == UINT64_MAX) {
        for (;;) {
            pause();
        }
    }
    timespec ts = abs_time_of_tick(deadline);
    // A signal can interrupt the sleep. As the end time is absolute, repeating the call does not
    // lengthen it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
    return 0;
}

int32_t k_usleep(int32_t us) { return k_sleep(K_USEC(us)); }

void k_busy_wait(uint32_t usec) {
    uint64_t end = sim::host_now_ns() + (uint64_t)usec * 1000;
    while (sim::host_now_ns() < end) {
    }
}

void k_yield(void) { sched_yield(); }

// ---- events ----

void k_event_init(struct k_event *event) { event->events = 0; }

// Adds bits and returns the value from before: 0x1 with 0x4 posted becomes 0x5 and returns 0x1.
// k_event_set replaces the whole value instead.
uint32_t k_event_post(struct k_event *event, uint32_t events) {
    KernelLock lock;
    uint32_t prev = event->events;
    event->events |= events;
    pthread_cond_broadcast(&kcond);
    return prev;
}

uint32_t k_event_set(struct k_event *event, uint32_t events) {
    KernelLock lock;
    uint32_t prev = event->events;
    event->events = events;
    pthread_cond_broadcast(&kcond);
    return prev;
}

// No broadcast here, since removing bits cannot make an event waiter ready.
uint32_t k_event_clear(struct k_event *event, uint32_t events) {
    KernelLock lock;
    uint32_t prev = event->events;
    event->events &= ~events;
    return prev;
}

// Returns the awaited bits that are set, or 0 on timeout, and leaves them set; the caller clears
// them. With 0x5 set and 0x3 awaited, the any form returns 0x1 while the all form keeps waiting.
static uint32_t event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout, bool all) {
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    // Drops all bits, not just the awaited ones. It happens under the same lock as the wait, so a
    // post after it is not lost.
    if (reset) {
        event->events = 0;
    }
    bool ok = wait_until(deadline, [&] {
        uint32_t got = event->events & events;
        return all ? got == events : got != 0;
    });
    return ok ? (event->events & events) : 0;
}

uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, false);
}

uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, true);
}

// ---- mutexes ----

int k_mutex_init(struct k_mutex *mutex) {
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    return 0;
}

// The owner may lock again without waiting and must unlock as many times. Others get -EBUSY for a
// zero timeout and -EAGAIN once a wait runs out. Waiters have no queue: the first to retake the
// kernel lock after a release gets the mutex.
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout) {
    k_tid_t self = k_current_get();
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    if (mutex->owner == self) {
        mutex->lock_count++;
        return 0;
    }
    if (!wait_until(deadline, [&] { return mutex->owner == nullptr; })) {
        return timeout.ticks == 0 ? -EBUSY : -EAGAIN;
    }
    mutex->owner = self;
    mutex->lock_count = 1;
    return 0;
}

int k_mutex_unlock(struct k_mutex *mutex) {
    KernelLock lock;
    if (mutex->owner == nullptr) {
        return -EINVAL;
    }
    if (mutex->owner != k_current_get()) {
        return -EPERM;
    }
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
        pthread_cond_broadcast(&kcond);
    }
    return 0;
}

// ---- semaphores ----

int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit) {
    if (limit == 0 || initial_count > limit) {
        return -EINVAL;
    }
    sem->count = initial_count;
    sem->limit = limit;
    return 0;
}

int k_sem_take(struct k_sem *sem, k_timeout_t timeout) {
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    if (!wait_until(deadline, [&] { return sem->count > 0; })) {
        return timeout.ticks == 0 ? -EBUSY : -EAGAIN;
    }
    sem->count--;
    return 0;
}

void k_sem_give(struct k_sem *sem) {
    KernelLock lock;
    // A give at the limit is dropped, so the count never passes it.
    if (sem->count < sem->limit) {
        sem->count++;
    }
    pthread_cond_broadcast(&kcond);
}

void k_sem_reset(struct k_sem *sem) {
    KernelLock lock;
    sem->count = 0;
}

unsigned int k_sem_count_get(struct k_sem *sem) {
    KernelLock lock;
    return sem->count;
}

// ---- message queues ----

void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs) {
    msgq->buffer_start = buffer;
    msgq->msg_size = msg_size;
    msgq->max_msgs = max_msgs;
    msgq->read_index = 0;
    msgq->used_msgs = 0;
}

int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout) {
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    if (!wait_until(deadline, [&] { return msgq->used_msgs < msgq->max_msgs; })) {
        return timeout.ticks == 0 ? -ENOMSG : -EAGAIN;
    }
    // The write position is derived, not stored: with 4 slots, read_index 3 and 2 messages used,
    // the next goes to slot 1.
    uint32_t slot = (msgq->read_index + msgq->used_msgs) % msgq->max_msgs;
    memcpy(msgq->buffer_start + slot * msgq->msg_size, data, msgq->msg_size);
    msgq->used_msgs++;
    pthread_cond_broadcast(&kcond);
    return 0;
}

int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout) {
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    if (!wait_until(deadline, [&] { return msgq->used_msgs > 0; })) {
        return timeout.ticks == 0 ? -ENOMSG : -EAGAIN;
    }
    memcpy(data, msgq->buffer_start + msgq->read_index * msgq->msg_size, msgq->msg_size);
    msgq->read_index = (msgq->read_index + 1) % msgq->max_msgs;
    msgq->used_msgs--;
    // The freed slot may let a blocked k_msgq_put continue.
    pthread_cond_broadcast(&kcond);
    return 0;
}

int k_msgq_peek(struct k_msgq *msgq, void *data) {
    KernelLock lock;
    if (msgq->used_msgs == 0) {
        return -ENOMSG;
    }
    memcpy(data, msgq->buffer_start + msgq->read_index * msgq->msg_size, msgq->msg_size);
    return 0;
}

void k_msgq_purge(struct k_msgq *msgq) {
    KernelLock lock;
    msgq->used_msgs = 0;
    msgq->read_index = 0;
    // An emptied queue has room again, so blocked writers are woken.
    pthread_cond_broadcast(&kcond);
}

uint32_t k_msgq_num_used_get(struct k_msgq *msgq) {
    KernelLock lock;
    return msgq->used_msgs;
}

uint32_t k_msgq_num_free_get(struct k_msgq *msgq) {
    KernelLock lock;
    return msgq->max_msgs - msgq->used_msgs;
}

// ---- poll signals ----

void k_poll_signal_init(struct k_poll_signal *sig) {
    sig->signaled = 0;
    sig->result = 0;
}

// Leaves `result` as it was; only the flag is cleared.
void k_poll_signal_reset(struct k_poll_signal *sig) {
    KernelLock lock;
    sig->signaled = 0;
}

void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result) {
    KernelLock lock;
    *signaled = sig->signaled;
    *result = sig->result;
}

int k_poll_signal_raise(struct k_poll_signal *sig, int result) {
    KernelLock lock;
    sig->result = result;
    sig->signaled = 1;
    pthread_cond_broadcast(&kcond);
    return 0;
}

void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj) {
    event->type = type;
    event->mode = (uint32_t)mode;
    event->state = K_POLL_STATE_NOT_READY;
    event->signal = (struct k_poll_signal *)obj;
}

// Marks every raised signal in the list, not just the first. It neither resets signals nor sets
// states back to not ready, so the caller does both before polling again. Entries of other types
// never end the wait.
int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout) {
    uint64_t deadline = deadline_of(timeout);
    KernelLock lock;
    bool ok = wait_until(deadline, [&] {
        bool any = false;
        for (int i = 0; i < num_events; i++) {
            if (events[i].type == K_POLL_TYPE_SIGNAL && events[i].signal->signaled) {
                events[i].state = K_POLL_STATE_SIGNALED;
                any = true;
            }
        }
        return any;
    });
    return ok ? 0 : -EAGAIN;
}

} // extern "C"

// Naps so that an idle loop does not spin on the host. Nothing cuts the 10 ms short, not even a
// simulated interrupt.
extern "C" void arch_cpu_idle(void) { k_sleep(K_MSEC(10)); }
