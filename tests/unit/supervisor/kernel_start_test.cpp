// The simulated kernel starts itself on first use, from whichever thread
// gets there first: threads that all take the interrupt lock as their first
// kernel call at the same moment must each get it and let it go, with no
// thread seeing a half-made lock. Each try runs in a child process, so each
// starts with a kernel that nothing has touched yet.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zephyr/kernel.h>

namespace {

constexpr int threads_per_try = 8;
pthread_barrier_t start_together;

void *first_kernel_call(void *) {
    pthread_barrier_wait(&start_together);
    for (int i = 0; i < 100; i++) {
        k_sched_lock();
        unsigned int key = irq_lock();
        irq_unlock(key);
        k_sched_unlock();
    }
    return nullptr;
}

// A child's whole life: all threads at once, then exit 0.
[[noreturn]] void one_try() {
    pthread_barrier_init(&start_together, nullptr, threads_per_try);
    pthread_t threads[threads_per_try];
    for (pthread_t &t : threads) {
        pthread_create(&t, nullptr, first_kernel_call, nullptr);
    }
    for (pthread_t &t : threads) {
        pthread_join(t, nullptr);
    }
    _exit(0);
}

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(KernelStart, ThreadsThatStartTheKernelTogetherAllGetTheLock) {
    constexpr int tries = 200;
    int stuck = 0, failed = 0;
    for (int n = 0; n < tries; n++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            one_try();
        }
        // A try takes well under a millisecond; half a minute means it hangs.
        double deadline = now_s() + 30;
        int status = 0;
        pid_t done;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && now_s() < deadline) {
            usleep(1000);
        }
        if (done == 0) {
            stuck++;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed++;
        }
        if (stuck) {
            break;
        }
    }
    EXPECT_EQ(stuck, 0) << "threads deadlocked on the kernel's first use";
    EXPECT_EQ(failed, 0) << "children that crashed";
}

} // namespace
