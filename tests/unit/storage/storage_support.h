// Helpers of the drive tests: a fresh simulated chip with the block
// device's cache dropped, and Python source run in the test's interpreter.
#pragma once

#include <string>

#include "py/compile.h"
#include "py/lexer.h"
#include "ports/zephyr-tz/supervisor/internal_flash.h"
#include "py/parse.h"
#include "sim/sim_flash.h"
#include "support/interp_fixture.h"
#include "support/port_fixture.h"
#include "supervisor/flash.h"

// Chip offsets of the drive partition, its scratch page and the journal.
constexpr size_t drive_offset = 0x181000;
constexpr size_t scratch_offset = drive_offset + 0x7e000;
constexpr size_t journal_offset = 0x17f000;

// An erased chip and a block device with nothing cached.
inline void fresh_chip() {
    port_fixture_init(256 * 1024);
    supervisor_flash_init();
    supervisor_flash_release_cache(); // whatever a test left goes to the old chip
    port_internal_flash_forget();
    sim::flash_attach_memory();
    supervisor_flash_init();
    supervisor_flash_flush();         // the drive counts as clean
    sim::flash_reset_stats();
}

// Erases of drive page `page` (4096 bytes each) since the counters were reset.
inline uint32_t drive_page_erases(uint32_t page) { return sim::flash_page_erases(drive_offset + page * 4096); }

// Runs Python source in the current interpreter; the printed exception, or
// "" when it ran to its end.
inline std::string run_python(const std::string &src) {
    ov_obj_t exc = catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_obj_t fun = ov_compile(&tree, qstr_from_str("<test>"), false);
        ov_call_function_0(fun);
    });
    return exc ? exception_text(exc) : "";
}
