// libFuzzer target that runs whole programs: the input bytes are the choices
// of a small grammar of Python statements over nested containers (lists,
// tuples, dicts, OrderedDicts, sets, frozensets, deques, bytearrays) and a
// user class H whose special methods (__eq__, __hash__, __lt__, __repr__,
// __iter__, __len__, __bool__, __del__) change those containers, collect
// garbage or raise while native code is in the middle of using them. The
// program is compiled and run in a fresh interpreter for a bounded number of
// the machine's polls; any Python exception may end it, nothing else (a crash,
// a sanitizer report, a firmware abort, a heap left unusable). Built with the
// collector running before every allocation (see run_program_fuzz.sh).
// FUZZ_PRINT_PROGRAM=1 prints each program before it runs.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

// Input bytes become the text of a Python program, which is then compiled and run under a limit on
// polls and time. generate starts from the prelude and appends a main function; the recursive gen_
// functions write it, passing one gen_t along, and each choice they make comes from pick, which
// alone reads the input. run_program then executes the text, while spend_poll, called from the
// background queue, counts the budget down. The two share polls_left, run_start_s, budget_running
// and run_nlr, which must be set before the callback is queued; budget_running must be false
// before the queue is drained. Reordering picks or cases changes the program that a stored input
// stands for.
#define FUZZ_TARGET_NAME "program_fuzz"
#include "tools/fuzz/fuzz_interp.h"

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"

namespace {

using fuzz::fail;

// ---- the grammar ----

// The containers every statement works on, the hostile class and what its
// methods do to the containers (act), chosen per instance by the bits of m.
const char prelude[] = R"(import gc
from collections import OrderedDict, deque
import io
SINK = io.StringIO()
L = [1, 'a', (2, 3)]
D = {1: 'x', 'k': [2]}
S = {1, 'a'}
O = OrderedDict([(1, 2), ('b', 3)])
Q = deque((1, 2), 6)
B = bytearray(b'abc')
T = (1, [2], {3: 4})
F = frozenset([1, (2, 3)])
V = [None] * 8
def act(m):
    m &= 31
    if m == 1: D.clear()
    elif m == 2: L.clear()
    elif m == 3: S.clear()
    elif m == 4: O.clear()
    elif m == 5:
        for i in range(40): D[i] = i
    elif m == 6: L.extend(range(30))
    elif m == 7:
        for i in range(30): S.add(i)
    elif m == 8: gc.collect()
    elif m == 9: raise ValueError(m)
    elif m == 10: O.update((i, i) for i in range(20))
    elif m == 11:
        if L: L.pop()
    elif m == 12:
        if D: D.popitem()
    elif m == 13: Q.append(m)
    elif m == 14: B.extend(b'xyz' * 5)
    elif m == 15: V[m % 8] = None
    elif m == 16:
        if S: S.pop()
    elif m == 17: L.sort(key=id)
    elif m == 18: D.update({H(i): i for i in range(5)})
    elif m == 19: del L[:]
    elif m == 20: O.move_to_end(next(iter(O))) if O else None
    elif m == 21: [gc.collect() for _ in range(2)]
    elif m == 22: S.update(H(i) for i in range(6))
    elif m == 23: raise KeyError(m)
class H:
    def __init__(self, n, m=0):
        self.n = n
        self.m = m
    def __eq__(self, o):
        act(self.m)
        return isinstance(o, H) and o.n == self.n
    def __hash__(self):
        act(self.m >> 5)
        return self.n % 5
    def __lt__(self, o):
        act(self.m >> 10)
        return self.n < getattr(o, 'n', 0)
    def __repr__(self):
        act(self.m >> 15)
        return 'H(%d)' % self.n
    def __iter__(self):
        act(self.m >> 20)
        return iter([self.n, self.n + 1])
    def __len__(self):
        act(self.m >> 25)
        return 2
    def __bool__(self):
        act(self.m >> 5)
        return self.n != 0
    def __del__(self):
        act(self.m >> 28)
class E(Exception):
    pass
)";

// State of one generation. The generators only append to out, so a piece of text cannot be taken
// back once its bytes are consumed. indent counts levels of four spaces, and a generator that
// raises it must bring it back before it returns.
struct gen_t {
    const uint8_t *data;
    size_t size;
    size_t at;
    std::string out;
    int indent;
};

// Returns a choice in 0..n-1. One byte is used, or two with the high byte first when n is above
// 256: for n = 1500 the bytes 0x12 0x34 give 4660 % 1500 = 160. With n of 0 or 1 there is nothing
// to choose and no byte is consumed.
unsigned pick(gen_t *g, unsigned n) {
    if (n <= 1) {
        return 0;
    }
    // Past the end each choice is 0, so a half-written statement still gets finished. Case 0 of
    // the generators leads to the shortest text: a statement begun with no bytes left becomes V[0]
    // = -2.
    unsigned v = g->at < g->size ? g->data[g->at] : 0;
    g->at++;
    if (n > 256 && g->at < g->size) {
        v = (v << 8) | g->data[g->at++];
    }
    return v % n;
}

// The comparison is >= because pick advances the position even when no byte is left, so it can run
// beyond size.
bool done(const gen_t *g) { return g->at >= g->size; }

void put(gen_t *g, const char *s) { g->out += s; }

void put_int(gen_t *g, long v) { g->out += std::to_string(v); }

// Starts a new line at the current indentation. A change of indent therefore has to come before
// the call that opens the first line of the new level.
void line(gen_t *g) {
    g->out += '\n';
    g->out.append((size_t)g->indent * 4, ' ');
}

// The order matters to gen_stmt, which takes D and O by their indices 1 and 3.
const char *const containers[] = {"L", "D", "S", "O", "Q", "B", "T", "F"};
constexpr unsigned n_containers = sizeof(containers) / sizeof(containers[0]);

// gen_iterable and gen_expr call each other. The recursion ends because depth grows on the way
// down and gen_expr above depth 4 falls back to gen_key, which above depth 3 writes only forms
// without nested keys.
void gen_expr(gen_t *g, int depth);

// A mode for H: which methods act, and how.
void gen_mode(gen_t *g) {
    // These are action numbers of act in the prelude. Each fits the five bits that act keeps with
    // m &= 31.
    static const unsigned modes[] = {0, 1, 2, 3, 5, 8, 9, 12, 16, 18, 21, 22, 23};
    unsigned m = 0;
    unsigned n = pick(g, 4);
    for (unsigned i = 0; i < n; i++) {
        // Each method of H shifts m by its own amount, and the fields written here start at bits
        // 0, 5, 10, 15, 20 and 25. Action 8 in the field at bit 5 gives m = 256, so __hash__ and
        // __bool__ call act(8) and collect garbage. Two actions put in one field are merged by the
        // OR: 1 and 2 make 3. __del__ shifts by 28 and sees just the top two bits of the last
        // field, so 8 there becomes action 1 and 16 becomes action 2.
        m |= modes[pick(g, sizeof(modes) / sizeof(modes[0]))] << (5 * pick(g, 6));
    }
    put_int(g, (long)m);
}

// Writes an expression meant for a dict key or set element. The V slot of the last case may hold
// an unhashable value, in which case the statement ends in a TypeError. Above depth 3 the choice
// is cut to the first three cases, which do not call gen_key again.
void gen_key(gen_t *g, int depth) {
    switch (depth > 3 ? pick(g, 3) : pick(g, 7)) {
        case 0:
            // The cast applies before the subtraction, so the range is -2..9; subtracting from the
            // unsigned value would wrap for 0 and 1.
            put_int(g, (long)pick(g, 12) - 2);
            break;
        case 1: {
            // The doubled backslash leaves the escape for the Python lexer to decode, so the
            // program text stays plain ASCII.
            static const char *const strs[] = {"'a'", "'k'", "'xy'", "''", "'\\u00e9'"};
            put(g, strs[pick(g, 5)]);
            break;
        }
        case 2:
            // H hashes to n % 5 while n runs from 0 to 9, so collisions are common: H(2) and H(7)
            // both hash to 2, as does the integer 2. A collision makes the table call __eq__,
            // which can change the container being searched.
            put(g, "H(");
            put_int(g, (long)pick(g, 10));
            put(g, ", ");
            gen_mode(g);
            put(g, ")");
            break;
        case 3:
            put(g, "(");
            gen_key(g, depth + 1);
            put(g, ", ");
            gen_key(g, depth + 1);
            put(g, ")");
            break;
        case 4:
            put(g, "frozenset([");
            gen_key(g, depth + 1);
            put(g, ", ");
            gen_key(g, depth + 1);
            put(g, "])");
            break;
        case 5:
            // Exponents up to 139 reach well beyond a machine word, so big integers also serve as
            // keys.
            put(g, "2 ** ");
            put_int(g, (long)pick(g, 140));
            break;
        default:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "]");
            break;
    }
}

// Writes something to iterate over. The named containers and the dict views are live, so a special
// method called during the loop can change what is being walked. A V slot may hold a value that
// cannot be iterated; that raises inside the generated program.
void gen_iterable(gen_t *g, int depth) {
    switch (pick(g, 7)) {
        case 0:
            put(g, containers[pick(g, n_containers)]);
            break;
        case 1:
            put(g, "range(");
            put_int(g, (long)pick(g, 40));
            put(g, ")");
            break;
        case 2: {
            static const char *const views[] = {"D.keys()", "D.values()", "D.items()", "O.items()", "O.keys()"};
            put(g, views[pick(g, 5)]);
            break;
        }
        case 3:
            put(g, "[");
            gen_key(g, depth + 1);
            put(g, ", ");
            gen_expr(g, depth + 1);
            put(g, ", ");
            gen_key(g, depth + 1);
            put(g, "]");
            break;
        case 4:
            put(g, "H(");
            put_int(g, (long)pick(g, 10));
            put(g, ", ");
            gen_mode(g);
            put(g, ")");
            break;
        case 5:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "]");
            break;
        default:
            // A generator expression hands over elements only as its consumer asks, so Python code
            // runs between the steps of native code such as a sort or a set update.
            put(g, "(x for x in ");
            put(g, containers[pick(g, n_containers)]);
            put(g, ")");
            break;
    }
}

// Writes a key function for sorted, min, max and L.sort. The lambdas build a tuple so that the
// side effect runs first, and the index [1] then picks the constant key: (D.clear(), 0)[1] empties
// D and returns 0.
void gen_keyfn(gen_t *g) {
    static const char *const fns[] = {
        "None", "id", "repr", "hash", "lambda x: -hash(x)", "lambda x: (D.clear(), 0)[1]",
        "lambda x: (L.append(x), 0)[1]", "lambda x: (gc.collect(), 1)[1]", "str",
    };
    put(g, fns[pick(g, sizeof(fns) / sizeof(fns[0]))]);
}

// Writes an expression without checking that its types fit, since a TypeError is an acceptable
// outcome. The numbers from 26 to 29 have no case of their own and read a V slot, which raises the
// share of expressions that reuse earlier results.
void gen_expr(gen_t *g, int depth) {
    if (depth > 4) {
        gen_key(g, depth);
        return;
    }
    unsigned choice = pick(g, 30);
    switch (choice) {
        case 0:
        case 1:
            gen_key(g, depth + 1);
            break;
        case 2:
            put(g, "[");
            gen_expr(g, depth + 1);
            put(g, ", ");
            gen_expr(g, depth + 1);
            put(g, "]");
            break;
        case 3:
            put(g, "{");
            gen_key(g, depth + 1);
            put(g, ": ");
            gen_expr(g, depth + 1);
            put(g, ", ");
            gen_key(g, depth + 1);
            put(g, ": ");
            gen_expr(g, depth + 1);
            put(g, "}");
            break;
        case 4:
            put(g, "{");
            gen_key(g, depth + 1);
            put(g, ", ");
            gen_key(g, depth + 1);
            put(g, "}");
            break;
        case 5:
            put(g, "OrderedDict([(");
            gen_key(g, depth + 1);
            put(g, ", ");
            gen_expr(g, depth + 1);
            put(g, ")])");
            break;
        case 6: {
            static const char *const ops[] = {" + ", " == ", " < ", " in ", " != ", " <= ", " / ", " // ",
                                              " * ", " | ", " & ", " - ", " ^ ", " is ", " > ", " % "};
            put(g, "(");
            gen_expr(g, depth + 1);
            // The operator is picked between the operands, so its byte lies after those the left
            // operand consumed.
            put(g, ops[pick(g, sizeof(ops) / sizeof(ops[0]))]);
            gen_expr(g, depth + 1);
            put(g, ")");
            break;
        }
        case 7: {
            static const char *const fns[] = {"sorted", "min", "max", "list", "tuple", "set", "frozenset", "len",
                                              "repr", "str", "hash", "sum", "any", "all", "bool", "iter",
                                              "enumerate", "reversed", "dict.fromkeys", "deque"};
            unsigned f = pick(g, sizeof(fns) / sizeof(fns[0]));
            put(g, fns[f]);
            put(g, "(");
            gen_iterable(g, depth + 1);
            // The first three names take a key argument. The test on f comes first, so for the
            // other functions no byte is spent on this choice; a new name placed before max would
            // shift the limit.
            if (f < 3 && pick(g, 2)) {
                put(g, ", key=");
                gen_keyfn(g);
            }
            // Index 19 is deque, which gets a maximum length of 4 as its second argument. The
            // number has to follow any change to the table.
            if (f == 19) {
                put(g, ", 4");
            }
            put(g, ")");
            break;
        }
        case 8:
            put(g, containers[pick(g, n_containers)]);
            break;
        case 9:
            put(g, containers[pick(g, n_containers)]);
            put(g, "[");
            gen_key(g, depth + 1);
            put(g, "]");
            break;
        case 10:
            put(g, "[x for x in ");
            gen_iterable(g, depth + 1);
            put(g, " if x ");
            put(g, pick(g, 2) ? "== " : "in ");
            // The condition's right side is evaluated afresh for each element, so its side effects
            // fall in the middle of the iteration.
            gen_expr(g, depth + 1);
            put(g, "]");
            break;
        case 11:
            put(g, "{x: ");
            gen_expr(g, depth + 1);
            put(g, " for x in ");
            gen_iterable(g, depth + 1);
            put(g, "}");
            break;
        case 12:
            put(g, "{x for x in ");
            gen_iterable(g, depth + 1);
            put(g, "}");
            break;
        case 13:
            put(g, "isinstance(");
            gen_expr(g, depth + 1);
            put(g, ", ");
            {
                // Nested and empty tuples make isinstance descend through its second argument;
                // with () the answer is False for any object.
                static const char *const infos[] = {"H", "(int, str)", "(H, (int,))", "(list, (tuple, (dict,)))",
                                                    "()", "E", "(E, H)"};
                put(g, infos[pick(g, sizeof(infos) / sizeof(infos[0]))]);
            }
            put(g, ")");
            break;
        case 14:
            put(g, "D.get(");
            gen_key(g, depth + 1);
            put(g, ")");
            break;
        case 15:
            put(g, "\"{}\".format(");
            gen_expr(g, depth + 1);
            put(g, ")");
            break;
        case 16:
            put(g, "\"%r %s\" % (");
            gen_expr(g, depth + 1);
            put(g, ", ");
            gen_expr(g, depth + 1);
            put(g, ")");
            break;
        case 17:
            put(g, "', '.join(repr(x) for x in ");
            gen_iterable(g, depth + 1);
            put(g, ")");
            break;
        case 18:
            put(g, "(");
            gen_key(g, depth + 1);
            put(g, ",) * ");
            put_int(g, (long)pick(g, 5));
            break;
        case 19:
            put(g, "L.index(");
            gen_expr(g, depth + 1);
            put(g, ")");
            break;
        case 20:
            put(g, "T.count(");
            gen_expr(g, depth + 1);
            put(g, ")");
            break;
        case 21:
            put(g, "S.issubset(");
            gen_iterable(g, depth + 1);
            put(g, ")");
            break;
        case 22:
            put(g, "zip(");
            gen_iterable(g, depth + 1);
            put(g, ", ");
            gen_iterable(g, depth + 1);
            put(g, ")");
            break;
        case 23:
            // Passes an unpacked iterable together with an unpacked dict, so the call has to
            // collect a number of positional arguments not known beforehand.
            put(g, "(lambda *a, **k: (a, k))(*");
            gen_iterable(g, depth + 1);
            put(g, ", **{'q': ");
            gen_expr(g, depth + 1);
            put(g, "})");
            break;
        case 24:
            put(g, "dict(");
            gen_iterable(g, depth + 1);
            put(g, ")");
            break;
        case 25:
            // The numerator goes up to 10 ** 89, so a true division has to bring big integers to
            // floating point. The divisor can be 0, a string or an instance of H; the exception
            // that follows stays in the generated program.
            put(g, "(10 ** ");
            put_int(g, (long)pick(g, 90));
            put(g, ") / (");
            gen_key(g, depth + 1);
            put(g, ")");
            break;
        default:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "]");
            break;
    }
}

void gen_block(gen_t *g, int depth, unsigned n);

// Writes one statement, starting at the current position in the line and ending without a newline.
// At depth 0 and 1 the choices 30 to 35 add for, if, with and def, whose bodies go through
// gen_block one level deeper. From depth 2 on just the first 30 choices remain, which bounds the
// nesting.
void gen_stmt(gen_t *g, int depth) {
    unsigned choice = pick(g, depth > 1 ? 30 : 36);
    switch (choice) {
        case 0:
        case 1:
        case 2:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = ");
            gen_expr(g, 0);
            break;
        case 3:
            put(g, containers[pick(g, 2) ? 1 : 3]);
            put(g, "[");
            gen_key(g, 0);
            put(g, "] = ");
            gen_expr(g, 0);
            break;
        case 4: {
            static const char *const meths[] = {"append", "remove", "index", "count", "insert(0, ", "extend"};
            unsigned m = pick(g, 6);
            put(g, "L.");
            put(g, meths[m]);
            // Entry 4 already contains its opening parenthesis and first argument, giving for
            // example L.insert(0, -2); the other entries need the parenthesis from here.
            put(g, m == 4 ? "" : "(");
            if (m == 5) {
                gen_iterable(g, 0);
            } else {
                gen_expr(g, 0);
            }
            put(g, ")");
            break;
        }
        case 5:
            put(g, "L.sort(key=");
            gen_keyfn(g);
            put(g, pick(g, 2) ? ", reverse=True)" : ")");
            break;
        case 6: {
            static const char *const meths[] = {"add", "discard", "remove", "update", "intersection_update",
                                                "difference_update", "symmetric_difference_update"};
            unsigned m = pick(g, 7);
            put(g, "S.");
            put(g, meths[m]);
            put(g, "(");
            // The entries from update on take an iterable, the three before it a single element.
            if (m >= 3) {
                gen_iterable(g, 0);
            } else {
                gen_key(g, 0);
            }
            put(g, ")");
            break;
        }
        case 7: {
            static const char *const ops[] = {" |= ", " &= ", " -= ", " ^= "};
            put(g, "S");
            put(g, ops[pick(g, 4)]);
            put(g, "{");
            gen_key(g, 0);
            put(g, ", ");
            gen_key(g, 0);
            put(g, "}");
            break;
        }
        case 8: {
            static const char *const meths[] = {"update", "setdefault", "pop", "get", "popitem", "copy",
                                                "fromkeys"};
            unsigned m = pick(g, 7);
            put(g, pick(g, 2) ? "D." : "O.");
            put(g, meths[m]);
            put(g, "(");
            // update and fromkeys take an iterable, and setdefault, pop and get (1 to 3) take a
            // key. popitem and copy are left with empty parentheses.
            if (m == 0 || m == 6) {
                gen_iterable(g, 0);
            } else if (m < 4) {
                gen_key(g, 0);
            }
            put(g, ")");
            break;
        }
        case 9:
            put(g, "del ");
            put(g, pick(g, 2) ? "D[" : "O[");
            gen_key(g, 0);
            put(g, "]");
            break;
        case 10:
            put(g, "O.move_to_end(");
            gen_key(g, 0);
            put(g, pick(g, 2) ? ", last=False)" : ")");
            break;
        case 11:
            put(g, "SINK.write(repr(");
            gen_expr(g, 0);
            put(g, "))");
            break;
        case 12:
            put(g, "print(");
            gen_expr(g, 0);
            put(g, ", file=SINK)");
            break;
        case 13:
            put(g, "gc.collect()");
            break;
        case 14:
            put(g, "raise E(");
            gen_expr(g, 0);
            put(g, ") from ");
            put(g, pick(g, 2) ? "None" : "ValueError(V[0])");
            break;
        case 15:
            // A deep structure, then an operation that walks it.
            put(g, "x = ");
            // Starting at depth 2 keeps the innermost value small, since the depth here comes from
            // the loop that follows, with up to 1499 wraps. The wrap {'k': [x, x]} refers twice to
            // the same object: a walk that does not notice sharing doubles its work at each level,
            // over a million visits after 20.
            gen_key(g, 2);
            line(g);
            put(g, "for i in range(");
            put_int(g, (long)pick(g, 1500));
            put(g, "):");
            g->indent++;
            line(g);
            {
                static const char *const wraps[] = {"[x]", "(x,)", "{1: x}", "frozenset([x])", "[(x,)]",
                                                    "OrderedDict([(1, x)])", "{'k': [x, x]}"};
                put(g, "x = ");
                put(g, wraps[pick(g, sizeof(wraps) / sizeof(wraps[0]))]);
            }
            g->indent--;
            line(g);
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = x");
            break;
        case 16: {
            // These operations recurse through the values in V[0] to V[2], where the deep
            // structures of case 15 can land. Each one walks nested containers in its own way:
            // comparison, hashing, printing, sorting or membership.
            static const char *const walks[] = {"V[0] == V[1]", "V[0] < V[1]", "hash(V[0])", "repr(V[1])",
                                                "V[0] in [V[1]]", "sorted([V[0], V[1]])", "{V[0]: 1}",
                                                "frozenset([V[0], V[1]])", "max(V[0], V[1])",
                                                "[V[1]].count(V[0])", "str(V[2])"};
            put(g, "SINK.write(str(");
            put(g, walks[pick(g, sizeof(walks) / sizeof(walks[0]))]);
            put(g, "))");
            break;
        }
        case 17:
            // A long chain of exceptions, raised again at the end.
            put(g, "e = None");
            line(g);
            put(g, "for i in range(");
            put_int(g, (long)pick(g, 400));
            put(g, "):");
            g->indent++;
            line(g);
            put(g, "try:");
            g->indent++;
            line(g);
            // The first form makes a new exception whose cause is the previous one, so the chain
            // grows by a link on each turn; the second raises the same object again.
            put(g, pick(g, 2) ? "raise E(i) from e" : "raise (e or E(0))");
            g->indent--;
            line(g);
            put(g, "except E as x:");
            g->indent++;
            line(g);
            // Python unbinds x when the handler ends, so the exception has to be kept in e here.
            // On even turns it becomes the argument of a new E, which nests through args as well
            // as through causes.
            put(g, "e = x if i % 2 else E(x)");
            // Leaves both the handler and the for body, so the assignment to V[3] runs once, after
            // the loop.
            g->indent -= 2;
            line(g);
            put(g, "V[3] = e");
            break;
        case 18:
            put(g, "Q.extend(");
            gen_iterable(g, 0);
            put(g, ")");
            break;
        case 19:
            put(g, "B.extend(bytes(");
            put(g, pick(g, 2) ? "range(5)" : "[65, 66]");
            put(g, "))");
            break;
        case 20:
            put(g, "L[");
            // The start is 0..3 and the stop 0..5, so the stop can lie before the start; Python
            // then inserts at the start and removes nothing. The iterable may be L itself or a
            // generator reading L.
            put_int(g, (long)pick(g, 4));
            put(g, ":");
            put_int(g, (long)pick(g, 6));
            put(g, "] = ");
            gen_iterable(g, 0);
            break;
        case 21:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] += ");
            gen_expr(g, 0);
            break;
        case 22:
            put(g, "class C");
            put_int(g, (long)pick(g, 3));
            put(g, pick(g, 2) ? "(H, E):" : "(E):");
            g->indent++;
            line(g);
            put(g, "def __eq__(self, o):");
            g->indent++;
            line(g);
            put(g, "act(");
            put_int(g, (long)pick(g, 24));
            put(g, ")");
            line(g);
            // Returning NotImplemented sends the comparison on to the other operand and at last to
            // identity, after act has possibly changed the containers.
            put(g, "return NotImplemented");
            g->indent -= 2;
            line(g);
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = C");
            // This number is picked apart from the one in the class line, so the statement may
            // name a class that does not exist yet and end in a NameError.
            put_int(g, (long)pick(g, 3));
            put(g, "(1)");
            break;
        case 23:
            put(g, "SINK.write(repr(");
            put(g, pick(g, 2) ? "D == O" : "O == OrderedDict(O)");
            put(g, "))");
            break;
        case 24:
            put(g, "D = dict(D)");
            break;
        case 25:
            // The comprehension iterates over a live items view while k != v can call __eq__ of H,
            // and that may clear or grow the dict under the iterator.
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = [(k, v) for k, v in ");
            put(g, pick(g, 2) ? "D.items()" : "O.items()");
            put(g, " if k != v]");
            break;
        case 26:
            put(g, "del V[");
            put_int(g, (long)pick(g, 8));
            put(g, "][");
            gen_key(g, 0);
            put(g, "]");
            break;
        case 27:
            put(g, "SINK.write(str(");
            gen_expr(g, 0);
            put(g, " in ");
            put(g, containers[pick(g, n_containers)]);
            put(g, "))");
            break;
        case 28:
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = V[");
            put_int(g, (long)pick(g, 8));
            put(g, "]");
            break;
        case 29:
            put(g, "S = set(S)");
            break;
        case 30:
        case 31:
            put(g, "for x in ");
            gen_iterable(g, 0);
            put(g, ":");
            // The body's length is picked before gen_block runs, so its byte comes ahead of those
            // of the statements.
            gen_block(g, depth + 1, 1 + pick(g, 3));
            break;
        case 32:
            put(g, "if ");
            gen_expr(g, 0);
            put(g, ":");
            gen_block(g, depth + 1, 1 + pick(g, 3));
            break;
        case 33:
            put(g, "with open('/f', 'w') as f:");
            gen_block(g, depth + 1, 1 + pick(g, 2));
            break;
        default:
            // f contains no return at its own level, so the slot receives None when the call ends
            // normally. The call is written after gen_block has restored the indentation, which
            // puts it beside the def.
            put(g, "def f(*a):");
            gen_block(g, depth + 1, 1 + pick(g, 3));
            line(g);
            put(g, "V[");
            put_int(g, (long)pick(g, 8));
            put(g, "] = f(");
            gen_expr(g, 0);
            put(g, ")");
            break;
    }
}

// Statements, each in its own handler so that one exception does not end
// the rest.
void gen_block(gen_t *g, int depth, unsigned n) {
    // On entry indent is the level of the header line, and it is the same again on return. The end
    // of the input is checked before each statement, never inside one, so fewer than n may be
    // written.
    g->indent++;
    for (unsigned i = 0; i < n && !done(g); i++) {
        line(g);
        put(g, "try:");
        g->indent++;
        line(g);
        gen_stmt(g, depth);
        g->indent--;
        line(g);
        // Exception does not cover KeyboardInterrupt, which derives from BaseException, so the
        // budget's interrupt passes through these handlers instead of being swallowed by the next
        // one.
        put(g, "except Exception:");
        g->indent++;
        line(g);
        put(g, "pass");
        g->indent--;
    }
    g->indent--;
}

// The prelude counts toward the limit of 16000 characters. The limit is checked between top-level
// statements, so the text can exceed it by the length of the last one.
std::string generate(const uint8_t *data, size_t size) {
    gen_t g = {data, size, 0, prelude, 0};
    g.out += "def main():";
    while (!done(&g) && g.out.size() < 16000) {
        gen_block(&g, 0, 1);
    }
    // The closing pass gives main a body even when the input is empty; the program is then the
    // prelude followed by a function that does nothing.
    g.out += "\n    pass\nmain()\n";
    return g.out;
}

// ---- running ----

// The run's budget, as for the loader's target: a background callback that
// queues itself at every poll and raises KeyboardInterrupt when the polls
// (or the time) are spent; a program that catches even that is left a while
// later straight from the callback.
constexpr int poll_budget = 3000;
// Polls allowed after the interrupt was requested. polls_left falls from 3000 to 0, where the
// interrupt is scheduled, and on to -2000, where the run is abandoned: 5000 calls at most.
constexpr int poll_grace = 2000;
constexpr double time_budget_s = 1.0;
background_callback_t budget_callback;
int polls_left;
double run_start_s;
bool budget_running;
// Points into the stack frame of run_program, so it may be used only while that handler is
// installed; budget_running guards this.
nlr_buf_t *run_nlr;

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void spend_poll(void *) {
    if (!budget_running) {
        return;
    }
    double spent = now_s() - run_start_s;
    // The test for a positive count keeps the interrupt from being requested twice. Once time is
    // up the count is set to 1, so the decrement below reaches 0 in the same call; afterwards it
    // stays at or below 0 and is left to run down.
    if (spent > time_budget_s && polls_left > 0) {
        polls_left = 1;
    }
    if (--polls_left == 0) {
        ov_sched_keyboard_interrupt();
    }
    // After more than 2 seconds the run is left whatever the count. A first poll that comes so
    // late both schedules the interrupt and jumps, which is why run_program clears the pending
    // exception.
    if (polls_left <= -poll_grace || spent > 2 * time_budget_s) {
        // Making run_program's handler the top one lets the jump skip the handlers installed
        // since. The value passed is null, which is harmless because that handler has no branch
        // reading it.
        OV_STATE_THREAD(nlr_top) = run_nlr;
        nlr_jump(nullptr);
    }
    background_callback_add(&budget_callback, spend_poll, nullptr);
}

void run_program(const std::string &text) {
    nlr_buf_t nlr;
    // There is no else branch: a syntax error, an exhausted heap, an uncaught exception and the
    // jump from spend_poll all continue below with the same checks.
    if (nlr_push(&nlr) == 0) {
        run_nlr = &nlr;
        polls_left = poll_budget;
        run_start_s = now_s();
        budget_running = true;
        // Queued before the parser starts, so the time spent compiling counts against the budget
        // too.
        background_callback_add(&budget_callback, spend_poll, nullptr);
        ov_obj_dict_t *globals = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(4));
        // One dict serves as globals and locals, so that the names the prelude binds at module
        // level are the globals that act, H and main look up.
        ov_globals_set(globals);
        ov_locals_set(globals);
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<prog>"), text.data(), text.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_obj_t module_fun = ov_compile(&tree, lex->source_name, false);
        ov_call_function_0(module_fun);
        nlr_pop();
    }
    // Has to come before the queue is drained: the record may still be queued, and spend_poll
    // would otherwise queue itself again or jump to a handler that is no longer installed.
    budget_running = false;
    background_callback_reset();
    background_callback_run_all();
    if (!gc_alloc_possible() || gc_is_locked()) {
        fail("running the program left the heap unusable");
    }
    // An interrupt may have been scheduled but not yet raised when the program ended; left
    // pending, it could surface in the sweep below.
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    // The collector sweeps what the program left, finalisers included.
    nlr_buf_t sweep;
    // The sweep has its own handler because finalisers run Python code, H.__del__ among them, and
    // the one above is gone by now. An exception that gets this far is dropped.
    if (nlr_push(&sweep) == 0) {
        gc_collect();
        nlr_pop();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = generate(data, size);
    // Printed to stderr before the interpreter starts, so the text is there even when the run
    // crashes.
    if (getenv("FUZZ_PRINT_PROGRAM")) {
        fprintf(stderr, "%s\n", text.c_str());
    }
    fuzz::start_interp();
    run_program(text);
    fuzz::stop_interp();
    return 0;
}
