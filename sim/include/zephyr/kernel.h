// Kernel interface of the board simulator: threads, time, timers, events,
// mutexes, message queues, poll signals and semaphores, with the kernel's
// own names and calling conventions. The objects are plain records; all of
// their state changes under the simulator's kernel lock.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#include <zephyr/sys/errno.h>
#include <zephyr/sys/printk.h>
#include <zephyr/irq.h>

#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 10000
#define CONFIG_MAIN_STACK_SIZE 24576

typedef int64_t k_ticks_t;

// A timeout in kernel ticks: 0 = no wait, K_TICKS_FOREVER = forever, values
// at or below K_TIMEOUT_ABS_BASE encode an absolute uptime in ticks.
typedef struct {
    k_ticks_t ticks;
} k_timeout_t;

#define K_TICKS_FOREVER ((k_ticks_t)-1)
#define K_TIMEOUT_ABS_BASE ((k_ticks_t)-2)
#define K_NO_WAIT ((k_timeout_t){0})
#define K_FOREVER ((k_timeout_t){K_TICKS_FOREVER})
#define K_TICKS(t) ((k_timeout_t){(k_ticks_t)(t)})
#define K_MSEC(ms) ((k_timeout_t){((k_ticks_t)(ms) * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999) / 1000})
#define K_USEC(us) ((k_timeout_t){((k_ticks_t)(us) * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000})
#define K_SECONDS(s) K_MSEC((s) * 1000)
#define K_TIMEOUT_ABS_TICKS(t) ((k_timeout_t){K_TIMEOUT_ABS_BASE - (k_ticks_t)(t)})
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)

typedef struct {
    uint64_t tick; // absolute uptime in ticks; UINT64_MAX = never
} k_timepoint_t;

#ifdef __cplusplus
extern "C" {
#endif

// ---- time ----
int64_t k_uptime_ticks(void);
int64_t k_uptime_get(void);
static inline uint32_t k_uptime_get_32(void) { return (uint32_t)k_uptime_get(); }
uint32_t k_cycle_get_32(void);
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
static inline bool sys_timepoint_expired(k_timepoint_t tp) {
    return (uint64_t)k_uptime_ticks() >= tp.tick;
}

// ---- threads ----
struct k_thread_stack_info {
    uintptr_t start;
    size_t size;
    size_t delta; // bytes at the top reserved by the kernel
};
struct k_thread {
    struct k_thread_stack_info stack_info;
    int prio;
    const char *name;
};
typedef struct k_thread *k_tid_t;

k_tid_t k_current_get(void);
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int32_t k_sleep(k_timeout_t timeout);
static inline int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }
int32_t k_usleep(int32_t us);
void k_busy_wait(uint32_t usec_to_wait);
void k_yield(void);
bool k_is_in_isr(void);
void k_sched_lock(void);
void k_sched_unlock(void);

// Waits for the next interrupt (in the simulator: a short sleep).
void arch_cpu_idle(void);

// ---- timers ----
struct k_timer;
typedef void (*k_timer_expiry_t)(struct k_timer *timer);
typedef void (*k_timer_stop_t)(struct k_timer *timer);
struct k_timer {
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    uint64_t deadline;   // uptime ticks of the next expiry
    uint64_t period;     // ticks; 0 = one-shot
    uint32_t status;     // expiries since the last status read
    bool active;
    struct k_timer *next_active;
    void *user_data;
};
void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(struct k_timer *timer);
uint32_t k_timer_status_get(struct k_timer *timer);
k_ticks_t k_timer_remaining_ticks(const struct k_timer *timer);
static inline void k_timer_user_data_set(struct k_timer *t, void *d) { t->user_data = d; }
static inline void *k_timer_user_data_get(const struct k_timer *t) { return t->user_data; }

// ---- events ----
struct k_event {
    uint32_t events;
};
void k_event_init(struct k_event *event);
uint32_t k_event_post(struct k_event *event, uint32_t events);
uint32_t k_event_set(struct k_event *event, uint32_t events);
uint32_t k_event_clear(struct k_event *event, uint32_t events);
uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
static inline uint32_t k_event_test(struct k_event *event, uint32_t mask) { return event->events & mask; }

// ---- mutexes (recursive, owner-tracked) ----
struct k_mutex {
    k_tid_t owner;
    uint32_t lock_count;
};
int k_mutex_init(struct k_mutex *mutex);
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout);
int k_mutex_unlock(struct k_mutex *mutex);

// ---- semaphores ----
struct k_sem {
    unsigned int count;
    unsigned int limit;
};
#define K_SEM_MAX_LIMIT UINT32_MAX
int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit);
int k_sem_take(struct k_sem *sem, k_timeout_t timeout);
void k_sem_give(struct k_sem *sem);
void k_sem_reset(struct k_sem *sem);
unsigned int k_sem_count_get(struct k_sem *sem);

// ---- message queues ----
struct k_msgq {
    char *buffer_start;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index;
    uint32_t used_msgs;
};
void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout);
int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout);
int k_msgq_peek(struct k_msgq *msgq, void *data);
void k_msgq_purge(struct k_msgq *msgq);
uint32_t k_msgq_num_used_get(struct k_msgq *msgq);
uint32_t k_msgq_num_free_get(struct k_msgq *msgq);

// ---- poll signals ----
struct k_poll_signal {
    unsigned int signaled;
    int result;
};
enum {
    K_POLL_TYPE_IGNORE = 0,
    K_POLL_TYPE_SIGNAL = 1,
};
enum {
    K_POLL_MODE_NOTIFY_ONLY = 0,
};
enum {
    K_POLL_STATE_NOT_READY = 0,
    K_POLL_STATE_SIGNALED = 1,
};
struct k_poll_event {
    uint32_t type;
    uint32_t mode;
    uint32_t state;
    struct k_poll_signal *signal;
};
void k_poll_signal_init(struct k_poll_signal *sig);
void k_poll_signal_reset(struct k_poll_signal *sig);
void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result);
int k_poll_signal_raise(struct k_poll_signal *sig, int result);
void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj);
int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout);

// ---- system heap (the platform allocator behind k_malloc) ----
#define CONFIG_HEAP_MEM_POOL_SIZE 16384
void *k_malloc(size_t size);
void *k_calloc(size_t nmemb, size_t size);
void *k_realloc(void *ptr, size_t size);
void k_free(void *ptr);

#ifdef __cplusplus
}
#endif
