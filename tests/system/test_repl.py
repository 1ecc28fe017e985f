"""The friendly REPL at the board's console, typed at as a person would:
expressions and statements, a multi-line def with automatic indentation,
history on the arrow keys, editing inside a line, Tab completion, paste
mode, Ctrl-C stopping a program or a read, the control keys, and Ctrl-D's
soft reset."""
import time

import pytest

from conftest import BANNER, WAIT_TEXT, Board

UP, DOWN, RIGHT, LEFT = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"
HOME, END, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"
BACKSPACE = "\x7f"


@pytest.fixture(scope="module")
def console(tmp_path_factory):
    b = Board(tmp_path_factory.mktemp("repl"))
    b.expect_exact(WAIT_TEXT)
    b.send("x")
    b.expect_exact(BANNER + "\r\n>>> ")
    yield b
    b.close()


@pytest.fixture
def repl(console):
    yield console
    # Whatever a test leaves on the line is cancelled for the next one.
    console.send("\x03")
    console.expect_exact(">>> ")


def typed(repl, keys, shown):
    repl.send(keys)
    repl.expect_exact(shown)
    return repl.child.before


def test_expressions_and_statements(repl):
    typed(repl, "1 + 2\r", "1 + 2\r\n3\r\n>>> ")
    typed(repl, "x = 6 * 7\r", "x = 6 * 7\r\n>>> ")
    typed(repl, "x\r", "x\r\n42\r\n>>> ")
    typed(repl, "_ + 1\r", "_ + 1\r\n43\r\n>>> ")
    typed(repl, "'ab' * 2\r", "'ab' * 2\r\n'abab'\r\n>>> ")
    # None is not echoed.
    typed(repl, "None\r", "None\r\n>>> ")
    typed(repl, "print('a\\nb')\r", "print('a\\nb')\r\na\r\nb\r\n>>> ")
    typed(repl, "1 / 0\r", "1 / 0\r\nTraceback (most recent call last):\r\n"
                           "  File \"<stdin>\", line 1, in <module>\r\n"
                           "ZeroDivisionError: division by zero\r\n>>> ")
    typed(repl, "x +\r", "SyntaxError: invalid syntax\r\n>>> ")
    # An unclosed bracket asks for more.
    typed(repl, "(x +\r", "(x +\r\n... ")
    typed(repl, "1)\r", "1)\r\n43\r\n>>> ")
    # An empty line gives a new prompt.
    typed(repl, "\r", "\r\n>>> ")


def test_multi_line_def_with_automatic_indent(repl):
    typed(repl, "def twice(n):\r", "def twice(n):\r\n...     ")
    typed(repl, "if n < 0:\r", "if n < 0:\r\n...         ")
    typed(repl, "return 0\r", "return 0\r\n...         ")
    # Backspace in the indentation takes a whole level.
    typed(repl, BACKSPACE, "\b\b\b\b\x1b[K")
    typed(repl, "return 2 * n\r", "return 2 * n\r\n...     ")
    # Blank lines: the first keeps the indent, the next two end the block.
    typed(repl, "\r", "\r\n...     ")
    typed(repl, "\r", "\r\n... ")
    typed(repl, "\r", "\r\n>>> ")
    typed(repl, "twice(21)\r", "\r\n42\r\n>>> ")
    typed(repl, "twice(-3)\r", "\r\n0\r\n>>> ")


def test_history_on_the_arrow_keys(repl):
    typed(repl, "10 + 1\r", "\r\n11\r\n>>> ")
    typed(repl, "200 + 2\r", "\r\n202\r\n>>> ")
    typed(repl, UP, "200 + 2")
    # The older, shorter entry replaces it: back to the start, then redrawn.
    typed(repl, UP, "\x1b[7D\x1b[K10 + 1")
    typed(repl, DOWN, "200 + 2")
    typed(repl, "\r", "\r\n202\r\n>>> ")
    # The line entered twice in a row is stored once; a recalled line is
    # edited like a typed one.
    typed(repl, UP + UP + BACKSPACE + "9\r", "\x1b[K9\r\n19\r\n>>> ")


def test_editing_in_the_middle_of_a_line(repl):
    typed(repl, "prnt('abcd')", "prnt('abcd')")
    typed(repl, HOME + RIGHT + RIGHT + "i", "int('abcd')")
    # Backspace and Delete redraw the rest of the line and step back over it.
    typed(repl, END + LEFT + LEFT + BACKSPACE, "\b\x1b[K')\b\b")
    typed(repl, LEFT + DELETE, "\b\x1b[K')\b\b")
    typed(repl, "X\r", "\r\nabX\r\n>>> ")
    # Ctrl-A and Ctrl-E are Home and End on a line with text.
    typed(repl, "23)\x01(1 + \x05\r", "\r\n24\r\n>>> ")


def test_tab_completion(repl):
    typed(repl, "import sys\r", "\r\n>>> ")
    typed(repl, "sys.maxs\t", "sys.maxsize")
    typed(repl, "\r", "\r\n2147483647\r\n>>> ")
    # Several candidates: the common part first, then the list and the line again.
    typed(repl, "sys.ver\t", "sys.version")
    typed(repl, "\t", "\r\nversion         version_info\r\n>>> sys.version")
    typed(repl, "_info[0]\r", "\r\n3\r\n>>> ")
    # Only module names follow "import ".
    typed(repl, "imp\t", "import ")
    typed(repl, "getp\t", "ass")
    typed(repl, "\r", "\r\n>>> ")
    typed(repl, "getpass.ge\t", "tpass")
    # After a space Tab indents.
    typed(repl, "\x03", "\r\n>>> ")
    typed(repl, "x = \t5\r", "x =     5\r\n>>> ")


def test_paste_mode(repl):
    typed(repl, "\x05", "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
    # Pasted text keeps its own indentation; nothing is added.
    block = "def count(n):\r    for i in range(n):\r        print('n', i)\r\rcount(2)\r"
    typed(repl, block, "def count(n):\r\n===     for i in range(n):\r\n===         print('n', i)\r\n"
                       "=== \r\n=== count(2)\r\n=== ")
    typed(repl, "\x04", "\r\nn 0\r\nn 1\r\n>>> ")
    # Ctrl-C throws the pasted text away.
    typed(repl, "\x05", "=== ")
    typed(repl, "print('not run')\r", "=== ")
    before = typed(repl, "\x03", "\r\n>>> ")
    typed(repl, "count(1)\r", "\r\nn 0\r\n>>> ")
    assert "not run\r\n" not in repl.child.before + before


def test_a_long_paste_arrives_whole(repl):
    # Far more than the console's receive queue holds, sent at once: the
    # bytes wait in the USB channel instead of being dropped.
    typed(repl, "\x05", "=== ")
    lines = ["v%d = %d" % (i, i * 7) for i in range(120)]
    repl.send("\r".join(lines) + "\rprint(v119 + v3)\r")
    repl.expect_exact("=== print(")
    typed(repl, "\x04", "\r\n%d\r\n>>> " % (119 * 7 + 3 * 7))


def test_ctrl_c_stops_a_running_program(repl):
    typed(repl, "while True: pass\r", "\r\n... ")
    repl.send("\r")
    time.sleep(0.3)
    typed(repl, "\x03", "Traceback (most recent call last):\r\n"
                        "  File \"<stdin>\", line 1, in <module>\r\n"
                        "KeyboardInterrupt: \r\n>>> ")
    # The session goes on with its state.
    typed(repl, "after = 5\r", ">>> ")
    typed(repl, "after\r", "\r\n5\r\n>>> ")


def test_console_reads_and_ctrl_c_in_them(repl):
    typed(repl, "input('name? ')\r", "name? ")
    typed(repl, "Ada\r", "Ada\r\n'Ada'\r\n>>> ")
    typed(repl, "input('more? ')\r", "more? ")
    typed(repl, "\x03", "\r\nTraceback (most recent call last):\r\n"
                        "  File \"<stdin>\", line 1, in <module>\r\n"
                        "KeyboardInterrupt: \r\n>>> ")
    typed(repl, "import getpass\r", ">>> ")
    typed(repl, "getpass.getpass()\r", "getpass.getpass()\r\nPassword: ")
    # Nothing typed is shown.
    before = typed(repl, "hunter2\r", "'hunter2'\r\n>>> ")
    assert before == "\r\n"
    typed(repl, "getpass.getpass('PIN: ')\r", "PIN: ")
    typed(repl, "\x03", "KeyboardInterrupt: \r\n>>> ")
    typed(repl, "import sys\r", ">>> ")
    typed(repl, "sys.stdin.read(3)\r", "sys.stdin.read(3)\r\n")
    typed(repl, "ab\r", "'ab\\n'\r\n>>> ")
    typed(repl, "sys.stdin.read(3)\r", "sys.stdin.read(3)\r\n")
    typed(repl, "\x03", "KeyboardInterrupt: \r\n>>> ")


def test_control_keys(repl):
    # Ctrl-C on a line with text cancels it without running it.
    before = typed(repl, "print('dropped')\x03", "\r\n>>> ")
    assert "dropped\r\n" not in before
    # Ctrl-D on a line with text does nothing.
    typed(repl, "7\x04\r", "7\r\n7\r\n>>> ")
    # Ctrl-B on an empty line shows the banner again.
    typed(repl, "\x02", "\r\n\r\n" + BANNER + "\r\n>>> ")
    # Ctrl-L clears the screen and shows the line again.
    typed(repl, "8\x0c", "\x1b[;H\x1b[2J>>> 8")
    typed(repl, "\r", "\r\n8\r\n>>> ")


def test_ctrl_d_soft_resets_and_sys_exit_restarts(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("x")
    b.expect_exact(">>> ")
    b.send("kept = 1\r")
    b.expect_exact(">>> ")
    b.send("\x04")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("code.py output:\r\n")
    b.expect_exact(WAIT_TEXT)
    b.send("x")
    b.expect_exact(BANNER + "\r\n>>> ")
    # A fresh interpreter: nothing of the last session is left.
    b.send("kept\r")
    b.expect_exact("NameError: name 'kept' isn't defined\r\n>>> ")
    b.send("import sys\r")
    b.expect_exact(">>> ")
    b.send("sys.exit(3)\r")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("code.py output:\r\n")
    b.expect_exact(WAIT_TEXT)
