// Object-model benchmark: map insertion and lookup with interned and with
// integer keys, and one full collection of a heap filled with small linked
// objects. Prints one line per measurement.
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "py/gc.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace {

// The monotonic clock is not moved by changes to the wall time, so the difference of two readings
// is a true duration; a single reading means nothing by itself.
double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// next is the only link between nodes, so one root at the head keeps the whole list live and the
// collector has to follow the chain to its end.
struct Node {
    ov_obj_base_t base;
    Node *next;
    void *pad[2];
};

// The order matters: the pool's bounds are set before the port heap starts, the collector's heap
// is taken from that pool, and ov_init runs last, on a working heap. The pool is static, so it is
// allocated on the first call alone.
void setup_interp(size_t pool_bytes, size_t heap_bytes, std::vector<uint8_t> &pystack) {
    static uint8_t *ram = new uint8_t[pool_bytes + 8];
    // Rounds the start up to a multiple of 8. An address ending in 0x4 moves up by 4; the 8 spare
    // bytes cover the largest step, 7.
    z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
    z_free_ram_end = z_free_ram_start + pool_bytes;
    port_init();
    port_heap_init();
    volatile int here = 0;
    ov_stack_set_top((void *)((uintptr_t)&here + 256));
    ov_stack_set_limit(1 << 20);
    ov_pystack_init(pystack.data(), pystack.data() + pystack.size());
    void *heap = port_malloc(heap_bytes, false);
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
}

// Keeps the shortest of reps runs. Whatever f leaves behind carries over to its next run and to
// the caller.
template <typename F>
double best_of(int reps, F f) {
    double best = 1e9;
    for (int r = 0; r < reps; r++) {
        double t0 = now_s();
        f();
        double t = now_s() - t0;
        if (t < best) {
            best = t;
        }
    }
    return best;
}

} // namespace

int main() {
    // The interpreter keeps using this storage through raw pointers, so the vector must outlive it
    // and must not be resized.
    std::vector<uint8_t> pystack(4096);
    // A pool larger than the board's: the maps alone need more than 212 KB.
    setup_interp(4 * 1024 * 1024, 64 * 1024, pystack);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        fprintf(stderr, "benchmark raised an exception\n");
        return 1;
    }
    const int n = 10000;
    std::vector<ov_obj_t> names;
    // The names are interned before any timing, so the insert figures cover the map's work alone.
    for (int i = 0; i < n; i++) {
        std::string s = "name_" + std::to_string(i);
        names.push_back(OV_OBJ_NEW_QSTR(qstr_from_strn(s.data(), s.size())));
    }
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_NULL;

    for (int kind = 0; kind < 2; kind++) {
        ov_map_t map;
        double insert = best_of(3, [&] {
            // Each round starts again from an empty map, so the time includes growing the table.
            // The last round's map stays filled for the lookups.
            ov_map_init(&map, 0);
            for (int i = 0; i < n; i++) {
                ov_obj_t key = kind == 0 ? names[i] : OV_OBJ_NEW_SMALL_INT(i);
                ov_map_lookup(&map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = OV_OBJ_NEW_SMALL_INT(i);
            }
        });
        // Runs on across all three lookup rounds: with every key present it ends at 30000, not
        // 10000.
        long found = 0;
        double lookup = best_of(3, [&] {
            for (int i = 0; i < n; i++) {
                ov_obj_t key = kind == 0 ? names[i] : OV_OBJ_NEW_SMALL_INT(i);
                found += ov_map_lookup(&map, key, OV_MAP_LOOKUP) != nullptr;
            }
        });
        printf("map %s keys: insert %d in %.2f ms (%.0f ns each), lookup %.2f ms (%.0f ns each), %ld found\n",
               kind == 0 ? "interned" : "integer", n, insert * 1e3, insert * 1e9 / n, lookup * 1e3,
               lookup * 1e9 / n, found);
        ov_map_deinit(&map);
        // Clears out the tables of earlier insert rounds, which nothing refers to any more, before
        // the next kind of key is timed.
        gc_collect();
    }

    // Fill the heap to 200 KB with a linked list of 16-byte objects, then time
    // one full collection that keeps all of it.
    Node *head = nullptr;
    gc_info_t info;
    // Usage is read once per 1000 nodes, so the heap can end up to one batch above the 204800
    // bytes asked for.
    do {
        for (int i = 0; i < 1000; i++) {
            Node *node = (Node *)m_malloc(sizeof(Node));
            node->next = head;
            head = node;
        }
        gc_info(&info);
    } while (info.used < 200 * 1024);
    // The slot in the interpreter state becomes the list's root, so the collections below must
    // mark every node.
    OV_STATE_VM(sys_mutable)[0] = OV_OBJ_FROM_PTR(head);
    head = nullptr;
    double collect = best_of(5, [] { gc_collect(); });
    gc_info(&info);
    printf("full collection of %zu KB live in %zu KB of heap: %.2f ms\n", info.used / 1024, info.total / 1024,
           collect * 1e3);
    nlr_pop();
    return 0;
}
