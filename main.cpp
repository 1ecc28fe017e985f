// The run loop: start-up, then boot.py, the main program and REPL runs one
// after the other, each in a freshly created interpreter that is torn down
// completely before the next.
#include <string.h>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/ovhal.h"
#include "py/ovstate.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vstr.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/os/__init__.h"
#include "shared-module/supervisor/__init__.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/board.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/stack.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/usb.h"
#include "supervisor/workflow.h"

// Alternates between program runs and REPL sessions, and gives each an interpreter heap and Python
// stack of its own from the port's memory. tazmel_main() brings the board up, then loops on the
// exit flags of the last session: a forced exit or a reload leads to the program, other results
// lead back to the REPL. Each stage there pairs start_ov() with cleanup_after_vm(), which must
// come last because it frees the memory that the results point into. maybe_run_list() leaves its
// outcome in the shared _exec_result, from which the callers choose the next step.
// tazmel_run_script() is a separate path that runs one script and returns.
int tazmel_main();
void supervisor_execution_status();
bool vm_is_running();

// Outcome of the latest maybe_run_list(). Its exception points into the interpreter heap, so it is
// set back to OV_OBJ_NULL once that heap is freed.
pyexec_result_t _exec_result;
// Name of the file being run, or "REPL" during a friendly REPL session; null in between, which the
// status text shows as "Done".
const char *_current_executing_filename;
// Traceback text of the last failed program, or null. It is freed with port_free(), not by the
// interpreter, so it outlives the heap the exception lived on.
char *prev_traceback_string;

namespace {

// True from the end of start_ov() until teardown begins.
bool _vm_is_running;
uint8_t *_heap;
uint8_t *_pystack;
// Why the next or current program run starts; run_code_py() uses it to tell an automatic reload
// from an explicit one.
supervisor_run_reason_t _run_reason;

const char *const boot_py_filenames[] = {"boot.py", "boot.txt"};
// Order is priority: the first name that exists as a file is run, so code.txt wins over code.py.
const char *const supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
// Tried after the plain names have all failed; a match here also prints a warning.
const char *const double_extension_filenames[] = {
    "code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
    "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py",
};

// Sizes in bytes, used in safe mode, when the setting is missing or not positive, and as the
// second try when the configured size cannot be allocated.
constexpr size_t default_pystack_size = 2048;
constexpr size_t default_heap_size = 8192;
// Room kept free below the interpreter's native stack limit.
constexpr size_t native_stack_reserve = 1024;

// Status indicator colours and the blink pattern after a run.
constexpr uint32_t colour_done = 0x003000;
constexpr uint32_t colour_exception = 0x300000;
constexpr uint32_t colour_safe_mode = 0x303000;
constexpr uint32_t colour_repl = 0x303030;
// A pattern is one to three blinks followed by the pause. With two blinks the LED is lit during
// 0-99 ms and 400-499 ms, then stays dark until the pattern starts again after 5800 ms.
constexpr uint32_t blink_period_ms = 400;
constexpr uint32_t blink_on_ms = 100;
constexpr uint32_t blink_pause_ms = 5000;

// Tries the configured size, then the default, and reports through final_size what was really
// obtained; callers must use that value for the end of the region. If a setting of 65536 cannot be
// met for the Python stack, for example, the result is 2048 bytes.
uint8_t *_allocate_memory(safe_mode_t safe_mode, const char *env_key, size_t default_size, size_t *final_size) {
    *final_size = default_size;
    // Safe mode ignores the settings, so an unsuitable configured size does not carry over into
    // the recovery session.
    if (safe_mode == SAFE_MODE_NONE) {
        int size = 0;
        if (settings_get_int(env_key, &size) == SETTINGS_OK && size > 0) {
            *final_size = (size_t)size;
        }
    }
    uint8_t *ptr = (uint8_t *)port_malloc(*final_size, false);
    if (!ptr) {
        ptr = (uint8_t *)port_malloc(default_size, false);
        *final_size = default_size;
    }
    if (!ptr) {
        // Without this memory no interpreter can start. run_boot_py() returns at once in this mode
        // instead of asking for the memory again.
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    return ptr;
}

// Builds a new interpreter. The native stack limits and both memory regions must be in place
// before ov_init(), which runs on top of them. The regions stay owned by _pystack and _heap until
// cleanup_after_vm() frees them, so a second call without that cleanup would lose the first pair.
void start_ov(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    ov_stack_ctrl_init();
    uint32_t *bottom = port_stack_get_limit();
    uint32_t *top = port_stack_get_top();
    ov_stack_set_top(top);
    // The casts make the difference count bytes rather than 32-bit words. A native stack of 8192
    // bytes gives a limit of 7168, leaving the reserve for code that runs after the check trips.
    ov_stack_set_limit((size_t)((char *)top - (char *)bottom) - native_stack_reserve);
    filesystem_flush();
    readline_init0();

    size_t size;
    _pystack = _allocate_memory(safe_mode, "TAZMEL_PYSTACK_SIZE", default_pystack_size, &size);
    ov_pystack_init(_pystack, _pystack + size);
    _heap = _allocate_memory(safe_mode, "TAZMEL_HEAP_START_SIZE", default_heap_size, &size);
    gc_init(_heap, _heap + size);

    // sys.path starts as [''] and sys.argv as []; the drive's root and its
    // library folder follow the current folder on the search path.
    ov_init();
    ov_obj_list_append(OV_SYS_PATH, OV_OBJ_NEW_QSTR(OV_QSTR__slash_));
    ov_obj_list_append(OV_SYS_PATH, OV_OBJ_NEW_QSTR(OV_QSTR__slash_lib));
    common_hal_os_chdir("/");
    _vm_is_running = true;
}

// Mounts the program made are flushed and unmounted while the interpreter
// still runs: their devices (an SD card made by the program) refuse work once
// it has stopped, and what the FAT library still holds for them (files left
// open, its cached sector, the card's open multi-block write) would be lost.
// A pending interrupt or reload has ended the program already and must not
// cut these writes short.
void unmount_user_mounts() {
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    // Files left open are closed first, those on block devices written in
    // Python included (their finalisers need the interpreter).
    gc_run_unlocked_finalisers();
    ov_vfs_mount_t *node = ov_vfs_mount_table();
    while (node) {
        if (gc_ptr_on_heap(node)) {
            nlr_buf_t nlr;
            if (nlr_push(&nlr) == 0) {
                ov_vfs_umount(node->obj);
                nlr_pop();
            }
            node = ov_vfs_mount_table();
        } else {
            node = node->next;
        }
    }
}

// Takes the interpreter down while its heap is still intact, because unmounting calls into objects
// that live there. Callers must run gc_deinit() after this, not before.
void stop_ov() {
    _vm_is_running = false;
    // Mounts made by the program live on its heap and go with it; the internal
    // drive's mount does not. Each unmount changes the table: start again.
    ov_vfs_mount_t *node = ov_vfs_mount_table();
    while (node) {
        if (gc_ptr_on_heap(node)) {
            // The node is unlinked before its umount() runs; a failing
            // umount() leaves nothing behind to undo.
            nlr_buf_t nlr;
            // An exception from umount() is caught and dropped here, so one failing mount does not
            // stop the others from being removed.
            if (nlr_push(&nlr) == 0) {
                ov_vfs_umount(node->obj);
                nlr_pop();
            }
            node = ov_vfs_mount_table();
        } else {
            node = node->next;
        }
    }
    // The current drive may have been one of the mounts just removed. It is pointed at the last
    // remaining entry, or at null when the table is empty.
    ov_vfs_mount_t *last = ov_vfs_mount_table();
    while (last && last->next) {
        last = last->next;
    }
    OV_STATE_VM(vfs_cur) = last;
    ov_deinit();
}

void cleanup_after_vm(ov_obj_t exception) {
    unmount_user_mounts();
    reset_port_early();
    if (exception != OV_OBJ_SENTINEL) {
        port_free(prev_traceback_string);
        prev_traceback_string = nullptr;
        if (exception != OV_OBJ_NULL && exception != OV_STATE_VM(ov_reload_exception)) {
            prev_traceback_string = pyexec_traceback_text(exception);
        }
    }
    reset_displays();
    reset_port();
    reset_board();
    filesystem_flush();
    stop_ov();
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    port_free(_heap);
    _heap = nullptr;
    port_free(_pystack);
    _pystack = nullptr;
    reset_all_pins();
    supervisor_workflow_reset();
}

// Runs the first of the names that is an existing file and returns whether there was one. True
// says nothing about success: that is in _exec_result.
bool maybe_run_list(const char *const *filenames, size_t n_filenames) {
    // Cleared before the search, so when no file is found the caller reads a plain success instead
    // of the previous run's result.
    _exec_result.return_code = 0;
    _exec_result.exception = OV_OBJ_NULL;
    _exec_result.exception_line = 0;
    _current_executing_filename = nullptr;
    for (size_t i = 0; i < n_filenames; i++) {
        if (ov_vfs_import_stat(filenames[i]) == OV_IMPORT_STAT_FILE) {
            _current_executing_filename = filenames[i];
            break;
        }
    }
    if (!_current_executing_filename) {
        return false;
    }
    // The escape codes erase the current terminal line and return the cursor to its start, so the
    // heading does not follow leftover text.
    serial_write("\033[2K\033[0G");
    ov_hal_stdout_tx_str(_current_executing_filename);
    serial_write_compressed(" output:\r\n");
    // The name is set at this point, so the status bar shows it during the run; the second update,
    // after the name is cleared, shows the run as done.
    supervisor_status_bar_update();
    pyexec_file(_current_executing_filename, &_exec_result);
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// The indicator is initialised before a colour is written, and set to black before it is released.
void led_set(bool on, uint32_t colour) {
    if (on) {
        status_led_init();
        new_status_color(colour);
    } else {
        new_status_color(0);
        status_led_deinit();
    }
}

bool run_code_py(safe_mode_t safe_mode) {
    uint8_t next_code_stickiness_situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    bool skip_repl = false;
    bool skip_wait = false;

    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
    }
    if (safe_mode == SAFE_MODE_NONE && !autoreload_pending()) {
        start_ov(safe_mode);
        usb_setup_with_vm();

        uint8_t next_code_options = 0;
        bool found = false;
        if (next_code_configuration) {
            next_code_configuration->options &= (uint8_t)~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
            next_code_options = next_code_configuration->options;
            if (next_code_configuration->filename[0] != '\0') {
                if (next_code_configuration->working_directory) {
                    common_hal_os_chdir(next_code_configuration->working_directory);
                }
                const char *name = next_code_configuration->filename;
                found = maybe_run_list(&name, 1);
                if (!found) {
                    serial_write(name);
                    serial_write_compressed(" not found.\r\n");
                }
            }
        }
        if (!found) {
            found = maybe_run_list(supported_filenames, 4);
            if (!found) {
                found = maybe_run_list(double_extension_filenames, 8);
                if (found) {
                    serial_write_compressed("WARNING: Your code filename has two extensions\r\n");
                }
            }
        }

        int rc = _exec_result.return_code;
        if ((rc & PYEXEC_EXIT_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
            serial_write_compressed("\r\nCode stopped by auto-reload. Reloading soon.\r\n");
        } else {
            serial_write_compressed("\r\nCode done running.\r\n");
        }

        cleanup_after_vm(_exec_result.exception);
        _exec_result.exception = OV_OBJ_NULL;

        if (rc & PYEXEC_EXIT_RELOAD) {
            next_code_stickiness_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            // An explicit reload restarts at once; an automatic one waits for
            // the writes to settle.
            skip_repl = skip_wait = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
        } else if (rc == 0) {
            next_code_stickiness_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
            skip_repl = skip_wait = (next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
        } else {
            next_code_stickiness_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
            skip_repl = skip_wait = (next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
        }
        if (rc & PYEXEC_EXIT_FORCED) {
            // sys.exit() goes straight to the REPL.
            skip_wait = true;
            skip_repl = false;
        }
    }

    uint32_t colour;
    uint32_t blinks;
    if (_exec_result.return_code == PYEXEC_EXIT_EXCEPTION) {
        colour = colour_exception;
        blinks = 2;
    } else if (safe_mode != SAFE_MODE_NONE) {
        colour = colour_safe_mode;
        blinks = 3;
    } else {
        colour = colour_done;
        blinks = 1;
    }
    bool led_active = false;
    uint32_t pattern_start = supervisor_ticks_ms32();
    const uint32_t blink_time = blink_period_ms * blinks;
    const uint32_t total_time = blink_time + blink_pause_ms;
    uint32_t time_to_epaper_refresh = 1;
    bool printed_press_any_key = false;

    while (!skip_wait) {
        background_callback_run_all();

        if (autoreload_ready()) {
            next_code_stickiness_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            skip_repl = true;
            autoreload_reset();
            break;
        }

        bool connected = serial_connected();
        if (connected && serial_bytes_available() && !autoreload_pending()) {
            char c = serial_read(); // consumed either way
            if (c == 4) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                skip_repl = true;
            } else {
                skip_repl = false;
            }
            break;
        }

        if (!connected) {
            printed_press_any_key = false; // printed again when a terminal connects
        } else if (!printed_press_any_key && !autoreload_pending()) {
            ov_hal_stdout_tx_str("\033[2K\033[0G");
            if (autoreload_is_enabled()) {
                serial_write_compressed(
                    "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n");
            } else {
                serial_write_compressed("Auto-reload is off.\r\n");
            }
            if (safe_mode != SAFE_MODE_NONE) {
                serial_write_compressed("Running in safe mode! Not running saved code.\r\n");
            }
            print_safe_mode_message(safe_mode);
            serial_write("\r\n");
            serial_write_compressed("Press any key to enter the REPL. Use CTRL-D to reload.\r\n");
            printed_press_any_key = true;
        }

        if (time_to_epaper_refresh > 0 && !autoreload_pending()) {
            time_to_epaper_refresh = maybe_refresh_epaperdisplay();
        }

        uint32_t now = supervisor_ticks_ms32();
        uint32_t tick_diff = now - pattern_start;
        uint32_t time_to_next_change = 0;
        if (tick_diff < blink_time) {
            uint32_t blink_diff = tick_diff % blink_period_ms;
            if (blink_diff < blink_on_ms) {
                if (!led_active) {
                    led_set(true, colour);
                    led_active = true;
                }
                time_to_next_change = blink_on_ms - blink_diff;
            } else {
                if (led_active) {
                    led_set(false, 0);
                    led_active = false;
                }
                time_to_next_change = blink_period_ms - blink_diff;
            }
        } else if (tick_diff > total_time) {
            pattern_start = now;
        } else {
            if (led_active) {
                led_set(false, 0);
                led_active = false;
            }
            time_to_next_change = total_time - tick_diff;
        }
        if (time_to_epaper_refresh > 0 && time_to_epaper_refresh < time_to_next_change) {
            time_to_next_change = time_to_epaper_refresh;
        }
        // A pending reload starts when its quiet time ends, not at the next
        // change of the LED (up to 5 s later).
        uint32_t time_to_reload = autoreload_ms_until_ready();
        if (time_to_reload > 0 && time_to_reload < time_to_next_change) {
            time_to_next_change = time_to_reload;
        }
        if (time_to_next_change > 0) {
            // Console input, USB and reload requests wake the thread early.
            port_interrupt_after_ticks(time_to_next_change);
            port_idle_until_interrupt();
        }
    }

    if (next_code_configuration && (next_code_configuration->options & next_code_stickiness_situation) == 0) {
        supervisor_clear_next_code();
    }
    if (led_active) {
        led_set(false, 0);
    }
    return skip_repl;
}

// Starts an interpreter even when the boot files may not run, so the USB defaults are set either
// way, and tears it down before the program starts.
void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && filesystem_any_mounted();
    start_ov(safe_mode);
    usb_set_defaults();
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        vstr_t boot_text;
        vstr_init(&boot_text, boot_output_capacity);
        // Points at a local variable, so it must be null again before this function returns.
        // Console text is collected from the banner to the end of the boot script.
        boot_output = &boot_text;
        fs_user_mount_t *vfs = filesystem_tazmel();
        // Lifted for both the boot script and the write of its output, and restored after the
        // flush.
        filesystem_set_ignore_write_protection(vfs, true);

        ov_hal_stdout_tx_str(OV_BANNER "\nBoard ID:" TAZMEL_BOARD_ID "\n");
        uint8_t uid[common_hal_mcu_processor_uid_length];
        common_hal_mcu_processor_get_uid(uid);
        ov_hal_stdout_tx_str("UID:");
        static const char hex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < sizeof(uid); i++) {
            // High digit first: a byte of 0x3F is sent as "3F". The pair has no terminating zero,
            // hence the call with a length.
            char digits[2] = {hex[uid[i] >> 4], hex[uid[i] & 0xf]};
            ov_hal_stdout_tx_strn(digits, 2);
        }
        ov_hal_stdout_tx_str("\n");
        port_boot_info();

        maybe_run_list(boot_py_filenames, 2);
        boot_output = nullptr;
        supervisor_status_bar_resume();

        // Rewritten only when its content changes, so an unchanged board
        // does not write flash at every boot.
        if (!filesystem_boot_out_unchanged(boot_text.buf, boot_text.len)) {
            ov_hal_delay_ms(1000);
            filesystem_boot_out_write(boot_text.buf, boot_text.len);
            filesystem_flush();
        }
        filesystem_set_ignore_write_protection(vfs, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = OV_OBJ_NULL;
}

// Runs one interactive session in its own interpreter and returns its exit code, whose flags tell
// tazmel_main() whether to run the program next.
int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_ov(safe_mode);
    usb_setup_with_vm();
    // Saving files must not restart the board in the middle of a session. The matching resume
    // comes after the cleanup.
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) {
        static const char *const repl_py[] = {"repl.py"};
        maybe_run_list(repl_py, 1);
    }
    status_led_init();
    new_status_color(colour_repl);
    status_led_deinit();
    int result;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        // The raw mode serves programs that parse the output, so status bar updates are held back.
        supervisor_status_bar_suspend();
        result = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        _current_executing_filename = "REPL";
        supervisor_status_bar_update();
        result = pyexec_friendly_repl();
        _current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    // The sentinel keeps the traceback of the last program run, which a REPL session does not
    // replace.
    cleanup_after_vm(OV_OBJ_SENTINEL);
    status_led_init();
    new_status_color(0);
    status_led_deinit();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    // Set for the program run that may follow, so it is not taken for an automatic reload.
    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    return result;
}

} // namespace

supervisor_run_reason_t supervisor_get_run_reason() { return _run_reason; }
void supervisor_set_run_reason(supervisor_run_reason_t reason) { _run_reason = reason; }
bool vm_is_running() { return _vm_is_running; }

void supervisor_execution_status() {
    if (_current_executing_filename) {
        serial_write(_current_executing_filename);
    } else {
        serial_write("Done");
    }
}

// Reached when an exception is raised with no handler in place. There is nowhere to return to, so
// the board resets into safe mode.
void nlr_jump_fail(void *) {
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}

// One program run on the host (the simulator's --run): the board's memory,
// console and drive, without the supervisor loop. Returns the process exit
// status: 0 for a normal end, 1 after an uncaught exception, the SystemExit
// status otherwise.
int tazmel_run_script(const char *name, const char *text, size_t len) {
    port_init();
    reset_all_pins();
    port_heap_init();
    serial_early_init();
    stack_init();
    // A fresh chip gets the drive's volume, as at the board's first boot;
    // Python may write it, as no USB host is attached.
    filesystem_init(true, false);
    supervisor_workflow_start();
    start_ov(SAFE_MODE_NONE);
    int code = pyexec_str(name, text, len, nullptr);
    printk("peak heap %u bytes\n", (unsigned)gc_peak_heap_size());
    unmount_user_mounts();
    stop_ov();
    // Files the program left open are closed as the heap goes; then the
    // drive's cache reaches the flash before the process ends.
    gc_deinit();
    filesystem_flush();
    if (code & PYEXEC_EXIT_FORCED) {
        return code & 0xff;
    }
    return code == 0 ? 0 : 1;
}

// Start-up followed by an endless loop; it does not return. The port heap must be ready before the
// first interpreter start, and the drive before boot.py.
int tazmel_main() {
    // The port's verdict is stored first because the drive, auto-reload and boot steps below all
    // depend on it.
    set_safe_mode(port_init());
    reset_all_pins();
    port_heap_init();
    init_rxtx_leds();
    serial_early_init();
    ov_hal_stdout_tx_str("\033[2K\033[0G");
    stack_init();
    supervisor_status_bar_init();
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_TAZMEL);
    }
    // The wait is skipped when safe mode is already set, whether by the port or by a drive that
    // failed to start.
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    reset_port();
    reset_board();
    board_init();
    common_hal_displayio_auto_primary_display();
    ov_hal_stdout_tx_str("\033[2K\033[0G");
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    if (get_safe_mode() == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    // These defaults are in place before boot.py runs.
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);

    run_boot_py(get_safe_mode());

    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    // Starting values that make the first pass run the program as if after a forced exit, but
    // without printing "soft reboot".
    int exit_code = PYEXEC_EXIT_FORCED;
    bool skip_repl = true;
    bool simulate_reset = true;
    for (;;) {
        // A REPL result with neither flag skips this block and opens the REPL again, in whichever
        // mode is then selected.
        if (exit_code & (PYEXEC_EXIT_FORCED | PYEXEC_EXIT_RELOAD)) {
            if (!simulate_reset) {
                serial_write_compressed("soft reboot\r\n");
            }
            simulate_reset = false;
            // In raw mode the program is not run, and control goes straight back to the REPL.
            if (pyexec_mode_kind == PYEXEC_MODE_FRIENDLY_REPL) {
                skip_repl = run_code_py(get_safe_mode());
                // exit_code is left unchanged, so the test at the top of the loop passes again and
                // the program restarts.
                if (skip_repl) {
                    continue; // restart the program, after "soft reboot"
                }
            }
        }
        exit_code = run_repl(get_safe_mode());
        skip_repl = false;
    }
}
