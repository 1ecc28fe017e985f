// The line editor fed one key at a time: what lands in the buffer and the
// exact bytes the terminal is sent for echo, cursor moves and redraws;
// escape sequences, UTF-8 input, the history, automatic indentation and Tab.
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"
#include "py/ovstate.h"
#include "shared/readline/readline.h"

namespace {

struct Editor : Console {
    // The line lives outside the collected heap so the fixture can own it.
    char buf[512];
    vstr_t line;

    void SetUp() override {
        Console::SetUp();
        readline_init0(); // as every interpreter start does
        vstr_init_fixed_buf(&line, sizeof(buf), buf);
    }

    // Starts the first line of a statement.
    void start(const char *prompt = ">>> ") {
        vstr_reset(&line);
        readline_init(&line, prompt);
    }
    // Starts a continuation line after the text entered so far.
    void next_line(const char *prompt = "... ") {
        vstr_add_byte(&line, '\n');
        readline_init(&line, prompt);
    }
    // Feeds keys; returns the result of the last one.
    int keys(const std::string &k) {
        int ret = READLINE_MORE;
        for (char c : k) {
            ret = readline_process_char((uint8_t)c);
        }
        return ret;
    }
    std::string text() const { return std::string(line.buf, line.len); }
    void enter_line(const std::string &t) {
        start();
        ASSERT_EQ(keys(t + "\r"), READLINE_ENTER);
    }
};

TEST_F(Editor, TypingEchoesAndEnterEndsTheLine) {
    start();
    EXPECT_EQ(screen(), ">>> ");
    EXPECT_EQ(keys("abc"), READLINE_MORE);
    EXPECT_EQ(screen(), "abc");
    EXPECT_EQ(keys("\r"), READLINE_ENTER);
    EXPECT_EQ(screen(), "\r\n");
    EXPECT_EQ(text(), "abc");
}

TEST_F(Editor, ControlKeysOnAnEmptyLineAreReportedWithoutEcho) {
    for (int c = 1; c <= 5; c++) {
        start("");
        EXPECT_EQ(keys(std::string(1, (char)c)), c);
        EXPECT_EQ(screen(), "");
        EXPECT_EQ(text(), "");
    }
}

TEST_F(Editor, ControlKeysOnALineWithText) {
    start();
    keys("ab");
    screen();
    // Ctrl-B, Ctrl-D, line feed and other control bytes change nothing.
    EXPECT_EQ(keys("\x02\x04\n\x0b\x1f"), READLINE_MORE);
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(text(), "ab");
    // Ctrl-A and Ctrl-E move to the ends; Ctrl-C cancels.
    keys("\x01");
    EXPECT_EQ(screen(), "\b\b");
    keys("\x05");
    EXPECT_EQ(screen(), "ab");
    EXPECT_EQ(keys("\x03"), READLINE_CTRL_C);
}

TEST_F(Editor, EditsInsideTheLineRedrawOnlyFromTheCursor) {
    start();
    keys("abc");
    screen();
    keys("\x1b[D\x1b[D");
    EXPECT_EQ(screen(), "\b\b");
    keys("X");
    EXPECT_EQ(text(), "aXbc");
    EXPECT_EQ(screen(), "Xbc\b\b");
    // Backspace: back one column, erase the shorter tail, redraw it.
    keys("\x7f");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(screen(), "\b\x1b[Kbc\b\b");
    // Delete takes the character under the cursor.
    keys("\x1b[3~");
    EXPECT_EQ(text(), "ac");
    EXPECT_EQ(screen(), "\x1b[Kc\b");
    keys("\x1b[C");
    EXPECT_EQ(screen(), "c");
    // At either end nothing moves.
    keys("\x1b[C\x1b[3~");
    EXPECT_EQ(screen(), "");
    keys("\x01\x1b[D\x08");
    EXPECT_EQ(screen(), "\b\b");
    EXPECT_EQ(text(), "ac");
}

TEST_F(Editor, LongCursorMovesUseOneSequence) {
    start();
    keys("abcdefgh");
    screen();
    keys("\x01");
    EXPECT_EQ(screen(), "\x1b[8D");
    keys("\x1b[3~");
    // Seven characters behind the cursor come back after the redraw.
    EXPECT_EQ(screen(), "\x1b[Kbcdefgh\x1b[7D");
}

TEST_F(Editor, HomeAndEndSequences) {
    for (const char *home : {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}) {
        start();
        keys(std::string("abc") + home + "X");
        EXPECT_EQ(text(), "Xabc") << home + 1;
    }
    for (const char *end : {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}) {
        start();
        keys(std::string("abc\x01") + end + "Y");
        EXPECT_EQ(text(), "abcY") << end + 1;
    }
}

TEST_F(Editor, UnknownEscapeSequencesAreDropped) {
    start();
    keys("ab");
    screen();
    for (const char *seq : {"\x1bx", "\x1b[Z", "\x1b[5~", "\x1b[2x", "\x1bOx", "\x1b\x1b"}) {
        keys(seq);
        EXPECT_EQ(text(), "ab") << seq + 1;
    }
    EXPECT_EQ(screen(), "");
    // The parser is back in its first state: the next key is text again.
    keys("q");
    EXPECT_EQ(text(), "abq");
}

TEST_F(Editor, MultiByteCharactersAreShownWhenCompleteAndEditedWhole) {
    start();
    keys("a");
    screen();
    keys("\xc3");
    EXPECT_EQ(screen(), "");
    keys("\xa9");
    EXPECT_EQ(screen(), "\xc3\xa9");
    keys("\xe2\x82");
    EXPECT_EQ(screen(), "");
    keys("\xac");
    EXPECT_EQ(screen(), "\xe2\x82\xac");
    EXPECT_EQ(text(), "a\xc3\xa9\xe2\x82\xac");
    // Left steps over a whole character; text typed there stays valid.
    keys("\x1b[D\x1b[D");
    EXPECT_EQ(screen(), "\b\b");
    keys("\xc3\xbc");
    EXPECT_EQ(text(), "a\xc3\xbc\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(screen(), "\xc3\xbc\xc3\xa9\xe2\x82\xac\b\b");
    // Right prints the character it steps over.
    keys("\x1b[C");
    EXPECT_EQ(screen(), "\xc3\xa9");
    // One backspace removes one character with all its bytes.
    keys("\x7f");
    EXPECT_EQ(text(), "a\xc3\xbc\xe2\x82\xac");
    EXPECT_EQ(screen(), "\b\x1b[K\xe2\x82\xac\b");
    keys("\x1b[3~");
    EXPECT_EQ(text(), "a\xc3\xbc");
    // A stray continuation byte is a character of its own.
    keys("\x80");
    EXPECT_EQ(text(), "a\xc3\xbc\x80");
}

TEST_F(Editor, HistoryIsNewestFirstAndSkipsRepeats) {
    enter_line("1");
    enter_line("22");
    enter_line("22");
    enter_line("333");
    start();
    screen();
    keys("\x1b[A");
    EXPECT_EQ(text(), "333");
    EXPECT_EQ(screen(), "333");
    keys("\x1b[A");
    EXPECT_EQ(text(), "22");
    EXPECT_EQ(screen(), "\b\b\b\x1b[K22");
    keys("\x1b[A");
    EXPECT_EQ(text(), "1");
    keys("\x1b[A"); // nothing older
    EXPECT_EQ(text(), "1");
    keys("\x1b[B");
    EXPECT_EQ(text(), "22");
    keys("\x1b[B\x1b[B");
    EXPECT_EQ(text(), "");
    keys("\x1b[B");
    EXPECT_EQ(text(), "");
    // A recalled line is edited like a typed one, and Enter stores it.
    keys("\x1b[A\x1b[A!\r");
    EXPECT_EQ(std::string(OV_STATE_VM(readline_hist)[0]), "22!");
}

TEST_F(Editor, HistoryKeepsTheEightNewestLines) {
    for (int i = 0; i < 10; i++) {
        enter_line("line" + std::to_string(i));
    }
    EXPECT_STREQ(OV_STATE_VM(readline_hist)[0], "line9");
    EXPECT_STREQ(OV_STATE_VM(readline_hist)[7], "line2");
    enter_line(""); // not stored
    EXPECT_STREQ(OV_STATE_VM(readline_hist)[0], "line9");
    readline_init0();
    for (int i = 0; i < OV_READLINE_HIST_SIZE; i++) {
        EXPECT_EQ(OV_STATE_VM(readline_hist)[i], nullptr);
    }
    start();
    keys("\x1b[A");
    EXPECT_EQ(text(), "");
}

TEST_F(Editor, HistoryEntriesSurviveCollections) {
    enter_line("kept");
    gc_collect();
    // Churn the heap so a freed entry would be overwritten.
    run("x = [str(i) * 8 for i in range(200)]\n");
    gc_collect();
    run("y = [bytes(40) for i in range(100)]\n");
    EXPECT_STREQ(OV_STATE_VM(readline_hist)[0], "kept");
}

TEST_F(Editor, ContinuationLinesAreIndentedAfterAColon) {
    enter_line("if x:");
    screen();
    next_line();
    EXPECT_EQ(screen(), "...     ");
    EXPECT_EQ(text(), "if x:\n    ");
    keys("for y in z:\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    for y in z:\n        ");
    keys("a\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    for y in z:\n        a\n        ");
    // Backspace within the indentation takes a whole level.
    screen();
    keys("\x7f");
    EXPECT_EQ(screen(), "\b\b\b\b\x1b[K");
    keys("\x7f\x7f");
    EXPECT_EQ(text(), "if x:\n    for y in z:\n        a\n");
    // Not past the start of this line.
    EXPECT_EQ(screen(), "\b\b\b\b\x1b[K");
}

TEST_F(Editor, TwoBlankLinesEndTheAutomaticIndent) {
    enter_line("if x:");
    next_line();
    keys("a\r");
    next_line(); // "    " blank so far
    keys("\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    a\n    \n    ");
    keys("\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    a\n    \n    \n");
}

TEST_F(Editor, ASpaceOrTabRightAfterAnIndentTurnsItOff) {
    enter_line("if x:");
    next_line();
    screen();
    // Pasted code brings its own indentation: one typed space replaces the level.
    keys(" ");
    EXPECT_EQ(text(), "if x:\n ");
    EXPECT_EQ(screen(), "\b\b\b");
    keys("   a:\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    a:\n"); // no further automatic indents

    enter_line("if x:");
    next_line();
    screen();
    keys("\t");
    EXPECT_EQ(text(), "if x:\n    ");
    EXPECT_EQ(screen(), "");
    keys("b:\r");
    next_line();
    EXPECT_EQ(text(), "if x:\n    b:\n");
    // Tab at the start of a continuation line indents by hand.
    keys("\t");
    EXPECT_EQ(text(), "if x:\n    b:\n    ");
}

TEST_F(Editor, TabAfterWhiteSpaceInsertsFourSpaces) {
    start();
    keys("x = ");
    screen();
    keys("\t");
    EXPECT_EQ(text(), "x =     ");
    EXPECT_EQ(screen(), "    ");
    keys("1\x01\x1b[C\x1b[C\t");
    EXPECT_EQ(text(), "x     =     1");
}

TEST_F(Editor, TabCompletesAndListsFromTheNamespace) {
    ASSERT_EQ(run("number = 5\nzebra = 1\nzebu = 2\n"), 0);
    start();
    keys("number.bi");
    screen();
    keys("\t");
    EXPECT_EQ(text(), "number.bit_length");
    EXPECT_EQ(screen(), "t_length");
    // Several candidates: the list, then the prompt and the line again with
    // the cursor where it was.
    start();
    keys("(zeb + 1)\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D");
    screen();
    keys("\t");
    EXPECT_EQ(screen(), "\r\nzebra" + std::string(11, ' ') + "zebu\r\n>>> (zeb + 1)\x1b[5D");
    EXPECT_EQ(text(), "(zeb + 1)");
    keys("r");
    EXPECT_EQ(text(), "(zebr + 1)");
    // Only the text of this line takes part in a continuation line.
    enter_line("if 1:");
    next_line();
    keys("zebr\t");
    EXPECT_EQ(text(), "if 1:\n    zebra");
}

TEST_F(Editor, CtrlLClearsTheScreenAndRedrawsTheLine) {
    start();
    keys("abc\x1b[D");
    screen();
    keys("\x0c");
    EXPECT_EQ(screen(), "\x1b[;H\x1b[2J>>> abc\b");
    EXPECT_EQ(text(), "abc");
}

TEST_F(Editor, EarlierLinesOfTheStatementAreNeverTouched) {
    enter_line("x = (1,");
    next_line();
    screen();
    // Backspace, Home, Delete and history stay within this line.
    keys("\x7f\x7f\x1b[H\x1b[D\x1b[3~");
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(text(), "x = (1,\n");
    keys("\x1b[A");
    EXPECT_EQ(text(), "x = (1,\nx = (1,");
    keys("\x1b[B");
    EXPECT_EQ(text(), "x = (1,\n");
    EXPECT_EQ(keys("\x04"), READLINE_CTRL_D);
}

} // namespace
