// Feeds byte streams to a fresh terminal each and prints the screen it
// shows, for comparison with another terminal emulator
// (test_terminal_pyte.py). Input, repeated: a line "WIDTH HEIGHT LENGTH",
// then LENGTH bytes. Output per stream: HEIGHT rows of text, top to bottom,
// then "cursor X ROW" with the cursor's column and screen row.
#include <pthread.h>

#include <cstdio>
#include <string>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "support/port_fixture.h"
#include "terminal_support.h"

int main() {
    port_fixture_init(256 * 1024);
    pthread_attr_t attr;
    void *stack_addr;
    size_t stack_size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &stack_addr, &stack_size);
    pthread_attr_destroy(&attr);
    ov_stack_set_top((uint8_t *)stack_addr + stack_size);
    ov_stack_set_limit(200 * 1024);
    alignas(8) static uint8_t pystack[2048];
    ov_pystack_init(pystack, pystack + sizeof(pystack));
    size_t heap_bytes = 128 * 1024;
    void *heap = port_malloc(heap_bytes, false);
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
    unsigned w, h;
    size_t len;
    while (scanf("%u %u %zu", &w, &h, &len) == 3) {
        getchar(); // the line's end
        std::string data(len, '\0');
        if (fread(data.data(), 1, len, stdin) != len) {
            return 1;
        }
        displayio_tilegrid_t *g = make_text_grid((uint16_t)w, (uint16_t)h);
        terminalio_terminal_obj_t *t = make_terminal(g);
        write(t, data);
        for (const std::string &row : screen(g)) {
            printf("%s\n", row.c_str());
        }
        printf("cursor %d %d\n", t->cursor_x, cursor_screen_row(t));
        gc_collect();
    }
    return 0;
}
