// Compiler benchmark: a generated module of about 2,000 lines is lexed,
// parsed and compiled in a fresh interpreter; prints the speed in lines per
// second and the smallest heap the compilation fits in. Then the checks a
// compiled-module file's code goes through when it is loaded (operands,
// jumps, and every path's use of the stacks) over the same code.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/ovprint.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A module in the style of real programs: functions with loops, branches,
// comprehensions, exception handling and closures, and classes with methods.
std::string generate_module(size_t min_lines, size_t *lines_out) {
    std::string src = "import math\nfrom collections import namedtuple\n\nSCALE = const(16)\n\n";
    size_t lines = 5;
    for (int i = 0; lines < min_lines; i++) {
        std::string n = std::to_string(i);
        const char *block[] = {
            "def func_%s(a, b=2, *args, **kw):",
            "    \"\"\"Computes something for case %s.\"\"\"",
            "    total = 0",
            "    for j in range(a):",
            "        if j %% 3 == 0 and b > 1:",
            "            total += j * b * SCALE",
            "        elif j %% 5 == 0:",
            "            total -= 1",
            "        else:",
            "            continue",
            "    items = [x * %s for x in args if x]",
            "    table = {'key_%s': total, 'count': len(items), 'ratio': 1.5}",
            "    try:",
            "        value = table['key_%s'] / (b - 2)",
            "    except ZeroDivisionError as e:",
            "        value = None",
            "    finally:",
            "        total += 1",
            "    return lambda y: y + total + (value or 0)",
            "",
            "",
            "class Shape_%s(Base):",
            "    sides = %s",
            "",
            "    def __init__(self, w, h=1.0):",
            "        self.w, self.h = w, h",
            "",
            "    def area(self):",
            "        with self.lock:",
            "            return super().area() + self.w * self.h * math.pi",
            "",
            "    def describe(self, *parts, sep=', '):",
            "        return f\"{self.w}x{self.h} ({sep.join(str(p) for p in parts)})\"",
            "",
            "",
        };
        for (const char *line : block) {
            char buf[200];
            // Every %s in a line is the block number.
            std::string fmt = line;
            std::string out;
            for (size_t k = 0; k < fmt.size(); k++) {
                if (fmt[k] == '%' && k + 1 < fmt.size() && fmt[k + 1] == 's') {
                    out += n;
                    k++;
                } else if (fmt[k] == '%' && k + 1 < fmt.size() && fmt[k + 1] == '%') {
                    out += '%';
                    k++;
                } else {
                    out += fmt[k];
                }
            }
            snprintf(buf, sizeof(buf), "%s\n", out.c_str());
            src += buf;
            lines++;
        }
    }
    *lines_out = lines;
    return src;
}

uint8_t pystack[4096] __attribute__((aligned(8)));

// The collector scans the whole machine stack, up to its very top.
void *thread_stack_top() {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return (uint8_t *)addr + size;
}

void start_interp(void *heap, size_t heap_bytes) {
    ov_stack_set_top(thread_stack_top());
    ov_stack_set_limit(1 << 20);
    ov_pystack_init(pystack, pystack + sizeof(pystack));
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
}

void stop_interp() {
    ov_deinit();
    qstr_reset();
    gc_deinit();
}

struct stats_t {
    double seconds;    // lexing, parsing and compiling
    double check_seconds; // the loader's checks over the compiled code
    size_t code_units;
    size_t bytecode_bytes;
    size_t tree_bytes; // the parse tree's chunks
    size_t code_bytes; // what stays on the heap: code units, tables, names
};

void count_code(const ov_raw_code_t *rc, stats_t *stats) {
    stats->code_units++;
    stats->bytecode_bytes += rc->fun_data_len;
    for (size_t i = 0; i < rc->n_children; i++) {
        count_code(rc->children[i], stats);
    }
}

// Compiles src in a fresh interpreter over heap_bytes of heap; false if it
// raised (MemoryError when the heap is too small).
bool compile_once(const std::string &src, void *heap, size_t heap_bytes, stats_t *stats) {
    start_interp(heap, heap_bytes);
    bool ok;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        double t0 = now_s();
        qstr name = qstr_from_str("bench.py");
        ov_lexer_t *lex = ov_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        if (stats != nullptr) {
            for (ov_parse_chunk_t *c = tree.chunk; c != nullptr; c = c->union_.next) {
                stats->tree_bytes += c->alloc;
            }
        }
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, name, false, &cm);
        if (stats != nullptr) {
            stats->seconds = now_s() - t0;
            double t1 = now_s();
            ov_raw_code_check(cm.rc, SIZE_MAX, SIZE_MAX);
            stats->check_seconds = now_s() - t1;
            count_code(cm.rc, stats);
            gc_collect();
            gc_info_t info;
            gc_info(&info);
            stats->code_bytes = info.used;
        }
        nlr_pop();
        ok = true;
    } else {
        if (stats != nullptr) {
            ov_obj_print_exception(&ov_plat_print, (ov_obj_t)nlr.ret_val);
        }
        ok = false;
    }
    stop_interp();
    return ok;
}

// The same with a heap of exactly heap_bytes: the rest of the port pool is
// taken first, so that the collector cannot add heap areas.
bool compile_fixed_heap(const std::string &src, size_t heap_bytes) {
    void *heap = port_malloc(heap_bytes, false);
    if (heap == nullptr) {
        return false;
    }
    void *fillers[16];
    size_t n_fillers = 0;
    while (n_fillers < 16) {
        size_t largest = port_heap_get_largest_free_size();
        if (largest < 64) {
            break;
        }
        fillers[n_fillers] = port_malloc(largest, false);
        if (fillers[n_fillers] == nullptr) {
            break;
        }
        n_fillers++;
    }
    bool ok = compile_once(src, heap, heap_bytes, nullptr);
    for (size_t i = 0; i < n_fillers; i++) {
        port_free(fillers[i]);
    }
    port_free(heap);
    return ok;
}

} // namespace

int main() {
    const size_t pool_bytes = 8 * 1024 * 1024;
    static uint8_t *ram = new uint8_t[pool_bytes + 8];
    z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
    z_free_ram_end = z_free_ram_start + pool_bytes;
    port_init();
    port_heap_init();
    const size_t big_heap = 4 * 1024 * 1024;

    size_t lines;
    std::string src = generate_module(2000, &lines);

    // Speed: best of several runs in a heap large enough to never collect.
    double best = 1e9;
    double best_check = 1e9;
    stats_t stats = {};
    for (int r = 0; r < 7; r++) {
        stats = {};
        void *heap = port_malloc(big_heap, false);
        bool ok = heap != nullptr && compile_once(src, heap, big_heap, &stats);
        port_free(heap);
        if (!ok) {
            fprintf(stderr, "compile failed\n");
            return 1;
        }
        if (stats.seconds < best) {
            best = stats.seconds;
        }
        if (stats.check_seconds < best_check) {
            best_check = stats.check_seconds;
        }
    }

    // Memory: the smallest fixed heap (to 256 bytes) in which the module
    // compiles; the collector runs whenever an allocation does not fit, so
    // this is the peak of live data plus the heap's own tables.
    size_t lo = 1024;
    size_t hi = big_heap;
    while (hi - lo > 256) {
        size_t mid = (lo + hi) / 2 & ~(size_t)15;
        if (compile_fixed_heap(src, mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }

    printf("compile: %zu lines, %zu bytes of source\n", lines, src.size());
    printf("compile: %.1f ms per module, %.0f lines/s (best of 7)\n", best * 1e3, lines / best);
    printf("compile: smallest heap that compiles the module: %zu bytes (%.1f KB)\n", hi, hi / 1024.0);
    printf("compile: parse tree %zu bytes; after compiling, %zu bytes stay live (code, tables, names)\n",
           stats.tree_bytes, stats.code_bytes);
    printf("load checks: %zu code units, %zu bytes of code: %.2f ms (best of 7), %.1f MB/s\n", stats.code_units,
           stats.bytecode_bytes, best_check * 1e3, stats.bytecode_bytes / best_check / 1e6);
    return 0;
}
