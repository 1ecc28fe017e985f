// The text terminal on a grid of the built-in font: cursor, wrapping,
// scrolling by the top-left row, escape sequences, the status bar, glyph
// lookup and the constructor's checks.
#include <gtest/gtest.h>

#include "display/display_support.h"
#include "py/stream.h"
#include "terminal_support.h"

namespace {

using Rows = std::vector<std::string>;

// Interp starts an interpreter before each test and stops it afterwards. The grids and terminals
// need that: their helpers take memory from its collected heap, and no test frees them.
struct Terminal : Interp {};

// One table row: bytes to write to a fresh terminal and the state expected afterwards. The input
// is built from a C literal, so a NUL byte in it would cut it short.
struct Case {
    const char *name;
    std::string input;
    Rows screen; // top to bottom, 10 x 4
    // The row is counted on the screen, not in the tiles: cursor_screen_row() subtracts top_left_y
    // from the terminal's cursor_y, modulo the height.
    int cursor_x, cursor_row;
    // The tile row shown at the top of the screen; it moves on by one, modulo 4, with each
    // scrolled line.
    int top_left_y;
};

// A fresh terminal writes to the bottom screen row, not the top. After "hello" the cursor is in
// tile row 0 and top_left_y is 1, so its screen row is (0 + 4 - 1) mod 4 = 3. Erasing the display
// sets both the cursor and top_left_y back to 0, which is why the cases with "\033[2J" fill from
// the top.
TEST_F(Terminal, WritesAsTheConsoleExpects) {
    // Columns count from 0. In the overwrite case seven letters leave the cursor at 7, three steps
    // left make it 4, so X replaces the "e" and the cursor ends at 5. Positions in an escape
    // sequence count from 1 and are clamped to the grid: 9;99 ends at column 9, row 3.
    const Case cases[] = {
        {"a word", "hello", {"          ", "          ", "          ", "hello     "}, 5, 3, 1},
        {"a second line scrolls",
         "hello\r\nworld",
         {"          ", "          ", "hello     ", "world     "},
         5,
         3,
         2},
        {"13 characters wrap and scroll",
         "abcdefghijklm",
         {"          ", "          ", "abcdefghij", "klm       "},
         3,
         3,
         2},
        {"cursor left then overwrite", "abcdefg\033[3DX", {"          ", "          ", "          ", "abcdXfg   "},
         5, 3, 1},
        {"erase to the end of the row", "abcdefg\033[4D\033[K", {"          ", "          ", "          ", "abc       "},
         3, 3, 1},
        {"erase the display and home", "ab\r\ncd\033[2J", {"          ", "          ", "          ", "          "}, 0,
         0, 0},
        {"position past the bottom right", "\033[2J\033[9;99H", {"          ", "          ", "          ", "          "},
         9, 3, 0},
        {"a line feed away from the bottom keeps the column",
         "\033[2Jab\ncd",
         {"ab        ", "  cd      ", "          ", "          "},
         4,
         1,
         0},
        {"an unknown private sequence shows as text", "\033[?25l", {"          ", "          ", "          ", "[?25l     "},
         5, 3, 1},
        {"backspace moves without erasing", "ab\b\bc", {"          ", "          ", "          ", "cb        "}, 1, 3,
         1},
        {"tab is four spaces", "a\tb", {"          ", "          ", "          ", "a    b    "}, 6, 3, 1},
        {"characters without a glyph are skipped", "a\xc3\xa9" "b\x07\x01", {"          ", "          ", "          ",
                                                                           "ab        "},
         2, 3, 1},
        {"invalid UTF-8 is skipped, never read as a control character", "a\x9b[2Jb\xe2\x82",
         {"          ", "          ", "          ", "a[2Jb     "}, 5, 3, 1},
        {"a sequence cut off at the end of the data is dropped", "ab\033[12", {"          ", "          ", "          ",
                                                                              "ab        "},
         2, 3, 1},
        {"other sequences are consumed", "a\033[5mb\033[0Gc", {"          ", "          ", "          ", "abc       "}, 3,
         3, 1},
        {"an unknown kind takes only the ESC", "a\033Xb", {"          ", "          ", "          ", "aXb       "}, 3, 3,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The grid and terminal are made anew for each case, because the expected top_left_y and
        // cursor hold only from the starting state.
        displayio_tilegrid_t *g = make_text_grid(10, 4);
        terminalio_terminal_obj_t *t = make_terminal(g);
        write(t, c.input);
        EXPECT_EQ(screen(g), c.screen);
        EXPECT_EQ(t->cursor_x, c.cursor_x);
        EXPECT_EQ(cursor_screen_row(t), c.cursor_row);
        EXPECT_EQ(g->top_left_y, c.top_left_y);
    }
}

TEST_F(Terminal, ScrollingMovesNoTilesAndClearsTheNewRow) {
    displayio_tilegrid_t *g = make_text_grid(10, 4);
    terminalio_terminal_obj_t *t = make_terminal(g);
    write(t, "1\r\n2\r\n3\r\n4\r\n5\r\n6");
    EXPECT_EQ(screen(g), (Rows{"3         ", "4         ", "5         ", "6         "}));
    // Row 0 of the tiles held "1", then "5": each scroll reuses the oldest row.
    EXPECT_EQ(tile_row(g, 0), "5         ");
    // The first line is written with top_left_y at 1, and five line feeds follow: (1 + 5) mod 4 =
    // 2. Tile row 2, holding "3", is therefore the top of the screen.
    EXPECT_EQ(g->top_left_y, 2);
}

TEST_F(Terminal, TheStatusBarShowsCommandZeroOnly) {
    displayio_tilegrid_t *g = make_text_grid(10, 4);
    displayio_tilegrid_t *bar = make_text_grid(8, 1);
    terminalio_terminal_obj_t *t = make_terminal(g, bar);
    // ESC and a backslash end the title, so the x after them goes to the scroll area again.
    write(t, "\033]0;status\033\\x");
    EXPECT_EQ(tile_row(bar, 0), "status  ");
    EXPECT_EQ(screen(g)[3], "x         ");
    // Each title replaces the last; a longer one wraps to the start and clears it.
    write(t, "\033]0;ok\033\\");
    EXPECT_EQ(tile_row(bar, 0), "ok      ");
    // The first eight digits fill the bar's eight cells. The 8 then starts over at cell 0 of a
    // cleared bar and the 9 follows it.
    write(t, "\033]0;0123456789\033\\");
    EXPECT_EQ(tile_row(bar, 0), "89      ");
    // Command 2 changes nothing visible, neither bar nor screen.
    write(t, "\033]2;other\033\\");
    EXPECT_EQ(tile_row(bar, 0), "89      ");
    EXPECT_EQ(screen(g)[3], "x         ");
    // A title split over several writes, as the status line sends it.
    write(t, "\033]0;\xf0\x9f\x90\x8d");
    // These bytes carry no escape of their own, so they reach the bar only because the terminal
    // remembers between writes that a title is open. The four-byte character sent before them has
    // no glyph and takes up no cell.
    write(t, "run");
    write(t, " |\033\\");
    EXPECT_EQ(tile_row(bar, 0), "run |   ");
    terminalio_terminal_clear_status_bar(t);
    EXPECT_EQ(tile_row(bar, 0), "        ");
}

// The constructor drops a bar of width 0, leaving status_bar null. The title must still be
// consumed up to its end, or its text would show in the scroll area before "ok".
TEST_F(Terminal, AStatusBarWithoutCellsIsIgnored) {
    displayio_tilegrid_t *g = make_text_grid(10, 4);
    displayio_tilegrid_t *bar = make_text_grid(0, 1);
    terminalio_terminal_obj_t *t = make_terminal(g, bar);
    EXPECT_EQ(t->status_bar, nullptr);
    write(t, "\033]0;status\033\\ok");
    EXPECT_EQ(screen(g)[3], "ok        ");
}

TEST_F(Terminal, WithoutAScrollAreaWritesAreTakenAndIgnored) {
    displayio_tilegrid_t *g = make_text_grid(10, 4);
    terminalio_terminal_obj_t *t = make_terminal(g);
    // As a stream: writable while it has a scroll area; no other request.
    const ov_stream_p_t *stream = ov_get_stream(OV_OBJ_FROM_PTR(t));
    ASSERT_NE(stream, nullptr);
    int err = 0;
    // Poll request 4 asks whether the terminal can be written to and 1 whether it can be read; the
    // result holds the bits that are ready.
    EXPECT_EQ(stream->ioctl(OV_OBJ_FROM_PTR(t), OV_STREAM_POLL, 4, &err), 4u);
    EXPECT_EQ(stream->ioctl(OV_OBJ_FROM_PTR(t), OV_STREAM_POLL, 1, &err), 0u);
    EXPECT_EQ(stream->ioctl(OV_OBJ_FROM_PTR(t), OV_STREAM_FLUSH, 0, &err), OV_STREAM_ERROR);
    EXPECT_EQ(err, 22);
    // The constructor was given a grid, so the missing scroll area is produced by clearing the
    // field afterwards.
    t->scroll_area = nullptr;
    EXPECT_EQ(stream->ioctl(OV_OBJ_FROM_PTR(t), OV_STREAM_POLL, 4, &err), 0u);
    // The full length is reported as taken although nothing is shown, so the caller sees no short
    // write.
    EXPECT_EQ(common_hal_terminalio_terminal_write(t, (const uint8_t *)"abc", 3), 3u);
    EXPECT_FALSE(common_hal_terminalio_terminal_ready_to_tx(t));
}

TEST_F(Terminal, AGridThatShrankUnderTheTerminalIsNeverWrittenOutside) {
    // As the console's grids do when it is laid out again for a smaller display.
    displayio_tilegrid_t *g = make_text_grid(10, 4);
    displayio_tilegrid_t *bar = make_text_grid(8, 1);
    terminalio_terminal_obj_t *t = make_terminal(g, bar);
    // This leaves both positions near the far edge before the grids shrink: the cursor in the last
    // column of the bottom row, and a title still open after six of the bar's eight cells.
    write(t, "\033[4;10H\033]0;abcdef");
    // The tile storage stays the same and just the dimensions change, to 3 x 2 here and 2 x 1 for
    // the bar. The terminal is not told, so its remembered positions now lie outside both grids.
    displayio_tilegrid_set_tile_storage(g, g->tiles, 3, 2);
    displayio_tilegrid_set_tile_storage(bar, bar->tiles, 2, 1);
    // The open title goes on at a position beyond the two remaining cells, so it has to start
    // again at cell 0 to give "xy". The z then lands in column 0, which leaves cursor_x at 1.
    write(t, "xy\033\\z");
    EXPECT_EQ(tile_row(bar, 0), "xy");
    EXPECT_EQ(t->cursor_x, 1);
    EXPECT_EQ(t->cursor_y, 0);
    // The scroll region's end must fit the new height too: with two rows the last valid one is 1.
    EXPECT_LE(t->vt_scroll_end, 1);
    // A bar can also lose its cells after construction; the next write that uses it then sets
    // status_bar to null.
    displayio_tilegrid_set_tile_storage(bar, nullptr, 0, 0);
    write(t, "\033]0;q\033\\");
    EXPECT_EQ(t->status_bar, nullptr);
}

TEST_F(Terminal, TheBuiltinFontHasAsciiOnly) {
    // The glyph index is the character code less 0x20: 0x41 - 0x20 = 33 for "A", and 94 for "~",
    // the last one. tile_row() relies on the same mapping to turn tiles back into text.
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&supervisor_terminal_font, 'A'), 33);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&supervisor_terminal_font, ' '), 0);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&supervisor_terminal_font, '~'), 94);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&supervisor_terminal_font, 0x7f), FONTIO_NO_GLYPH);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&supervisor_terminal_font, 0x263a), FONTIO_NO_GLYPH);
    // Extra characters follow ASCII in the order they are listed.
    fontio_builtinfont_t extra = supervisor_terminal_font;
    static const uint8_t chars[] = "\xc3\xa9\xe2\x98\xba";
    extra.unicode_characters = chars;
    // The length counts bytes, not characters: two for U+00E9 and three for U+263A. They get
    // indexes 95 and 96, directly after the 95 ASCII glyphs.
    extra.unicode_characters_len = 5;
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&extra, 0xe9), 95);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&extra, 0x263a), 96);
    EXPECT_EQ(fontio_builtinfont_get_glyph_index(&extra, 0x263b), FONTIO_NO_GLYPH);
    const displayio_bitmap_t &b = supervisor_terminal_font_bitmap;
    // 95 glyphs of 6 pixels each, side by side, make 570.
    EXPECT_EQ(b.width, 570);
    EXPECT_EQ(b.height, 12);
    EXPECT_EQ(b.stride, 18);
    EXPECT_TRUE(b.read_only);
}

// The grid is made without a width or height, and its default size is too small for a scroll area.
// run_python() returns the text of the uncaught exception, so the message is compared word for
// word.
TEST_F(Terminal, ConstructorChecks) {
    EXPECT_EQ(run_python("import displayio, terminalio\n"
                         "f = terminalio.FONT\n"
                         "g = displayio.TileGrid(f.bitmap, pixel_shader=displayio.Palette(2), tile_width=6)\n"
                         "terminalio.Terminal(g, f)\n"),
              "ValueError: scroll_area_area must be >= 2");
}

} // namespace
