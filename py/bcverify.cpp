// The virtual machine trusts its code. Besides objects, its value stack holds
// raw words that it tells apart by position alone: the four words of a for
// loop's iterator area, the destination and block count of a jump that
// leaves blocks through a finally handler, the value and marker of a return
// passing through one; and an exception handler finds its stack through the
// exception stack. The compiler keeps all of this in order. Code from a file
// is followed here along every path first, with the set of things each slot
// may hold, and refused when some path would take one word for another,
// overrun the frame or the exception stack, or unwind a block it never set up.
#include "py/bcverify.h"

#include <string.h>

#include "py/bcoperand.h"
#include "py/gc.h"
#include "py/runtime.h"

namespace {

[[noreturn]] void refuse() {
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incompatible .ovc file"));
}

inline void require(bool ok) {
    if (!ok) {
        refuse();
    }
}

// What a slot may hold, as a set of these.
typedef uint32_t kind_t;
constexpr kind_t K_NONE = (kind_t)1 << 0;  // None
constexpr kind_t K_EXC = (kind_t)1 << 1;   // the exception a handler was entered with
constexpr kind_t K_OBJ = (kind_t)1 << 2;   // any object
constexpr kind_t K_LIST = (kind_t)1 << 3;  // the list, dictionary or set a comprehension builds
constexpr kind_t K_DICT = (kind_t)1 << 4;
constexpr kind_t K_SET = (kind_t)1 << 5;
constexpr kind_t K_NULL = (kind_t)1 << 6;  // the null word
constexpr kind_t K_ITER0 = (kind_t)1 << 7; // the four words of an iterator area, bottom first
constexpr kind_t K_ITER3 = (kind_t)1 << 10;
constexpr kind_t K_RETURN = (kind_t)1 << 11; // a return value and its marker: two words
// Then the jumps passing through finally handlers (each a destination and
// the blocks it still leaves; two words) that the slot may hold: a set,
// kept by its number in the verifier's table of sets.
constexpr unsigned SET_SHIFT = 12;
constexpr kind_t K_JUMPS = ~(kind_t)0 << SET_SHIFT;
constexpr size_t MAX_SETS = (size_t)1 << (32 - SET_SHIFT);

constexpr kind_t K_OBJECTS = K_NONE | K_EXC | K_OBJ | K_LIST | K_DICT | K_SET;
constexpr kind_t K_PLAIN = K_OBJECTS | K_NULL;
constexpr kind_t K_ITER_ANY = K_ITER0 | (K_ITER0 << 1) | (K_ITER0 << 2) | K_ITER3;
constexpr kind_t K_MARKERS = K_RETURN | K_JUMPS;
// What a finally handler is entered with: None when its block ended, the
// exception, or a return or jump passing through.
constexpr kind_t K_FINALLY_STATE = K_NONE | K_EXC | K_MARKERS;

// A slot holds plain words, one word of an iterator area, or a finally state.
bool kind_valid(kind_t k) {
    if (k == 0) {
        return false;
    }
    if ((k & ~K_PLAIN) == 0 || (k & ~K_FINALLY_STATE) == 0) {
        return true;
    }
    return (k & ~K_ITER_ANY) == 0 && (k & (k - 1)) == 0;
}

inline size_t kind_words(kind_t k) { return (k & K_MARKERS) ? 2 : 1; }

struct exc_entry_t {
    uint32_t handler; // offset of the handler in the code unit
    uint16_t base;    // stack depth in slots when the block was set up
    uint16_t finally; // finally and with blocks
};

// Stored states keep an entry in two kind_t and compare entries bytewise.
static_assert(sizeof(exc_entry_t) == 2 * sizeof(kind_t), "an exception entry is two kind_t without padding");

// A state at one point: the value stack's slots and the exception stack.
struct frame_t {
    kind_t *stack;
    exc_entry_t *exc;
    size_t depth;
    size_t n_exc;
    size_t words;  // machine words the slots take
    size_t frozen; // slots below this belong to blocks whose handler may still be entered
};

// The state kept for an instruction that several paths reach.
struct stored_t {
    kind_t *data; // the slots, then the exception entries
    uint16_t depth;
    uint16_t n_exc;
};

bool is_local_op(uint8_t op) {
    return op == OV_BC_LOAD_FAST_N || op == OV_BC_STORE_FAST_N || op == OV_BC_DELETE_FAST ||
           (op >= OV_BC_LOAD_FAST_MULTI && op < OV_BC_LOAD_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) ||
           (op >= OV_BC_STORE_FAST_MULTI && op < OV_BC_STORE_FAST_MULTI + OV_BC_FAST_MULTI_COUNT);
}

bool is_deref_op(uint8_t op) {
    return op == OV_BC_LOAD_DEREF || op == OV_BC_STORE_DEREF || op == OV_BC_DELETE_DEREF;
}

// A decoded prelude: the signature, the cell slots and the first instruction.
struct prelude_t {
    ov_bc_signature_t sig;
    const uint8_t *cells;
    size_t n_cell;
    size_t start;
};

prelude_t decode_prelude(const uint8_t *code) {
    prelude_t p;
    const uint8_t *ip = code;
    ov_bc_decode_signature(&ip, &p.sig);
    size_t n_info;
    ov_bc_decode_size(&ip, &n_info, &p.n_cell);
    p.cells = ip + n_info;
    p.start = (size_t)(p.cells + p.n_cell - code);
    return p;
}

bool is_cell_slot(const prelude_t &p, size_t slot) {
    for (size_t i = 0; i < p.n_cell; i++) {
        if (p.cells[i] == slot) {
            return true;
        }
    }
    return false;
}

// The cells a function made from this code unit must be given by its
// closure: the leading parameters it reaches as cells.
size_t closure_cells_needed(const ov_raw_code_t *rc) {
    prelude_t p = decode_prelude(rc->fun_data);
    size_t need = 0;
    for (size_t at = p.start; at < rc->fun_data_len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(rc->fun_data, at);
        if (is_deref_op(in.op) && !is_cell_slot(p, in.arg) && in.arg + 1 > need) {
            need = in.arg + 1;
        }
        at = in.next;
    }
    return need;
}

struct verifier_t {
    const uint8_t *code;
    size_t len;
    prelude_t prelude;
    ov_raw_code_t *const *children;
    size_t n_children;
    size_t *child_cells; // closure_cells_needed of each child, SIZE_MAX until known
    size_t limit;   // words the value stack may take
    size_t max_exc; // entries the exception stack may take
    uint8_t *deref_slots; // bit per state slot reached as a cell

    // Instructions that jumps reach, in order; their states and the work list.
    size_t *leaders;
    size_t n_leaders;
    stored_t *stored;
    size_t *queue;
    uint8_t *queued;
    size_t n_queued;

    struct token_t {
        size_t dest;
        unsigned count;
    } *tokens;
    size_t n_tokens;
    size_t max_tokens; // at most one per block an unwind jump leaves
    // Sets of tokens, a bitmap of set_words words each; set 0 is empty.
    uint32_t *sets;
    size_t set_words;
    size_t n_sets;
    size_t sets_alloc;

    frame_t w;       // the state being followed
    frame_t scratch; // a copy for a second way out of an instruction

    void run();

    // ---- states ----

    size_t leader_index(size_t at) const {
        size_t lo = 0, hi = n_leaders;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (leaders[mid] < at) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo < n_leaders && leaders[lo] == at ? lo : SIZE_MAX;
    }

    // Joins a state (the first depth slots of stack, then `extra` when not
    // zero) into the one kept for instruction `at`.
    void merge(size_t at, const kind_t *stack, size_t depth, kind_t extra, const exc_entry_t *exc, size_t n_exc) {
        size_t i = leader_index(at);
        require(i != SIZE_MAX);
        size_t d = depth + (extra ? 1 : 0);
        stored_t &s = stored[i];
        bool changed = false;
        if (s.data == nullptr) {
            s.data = m_new(kind_t, d + 2 * n_exc + 1);
            s.depth = (uint16_t)d;
            s.n_exc = (uint16_t)n_exc;
            if (depth) {
                memcpy(s.data, stack, depth * sizeof(kind_t));
            }
            if (extra) {
                s.data[depth] = extra;
            }
            if (n_exc) {
                memcpy(s.data + d, exc, n_exc * sizeof(exc_entry_t));
            }
            changed = true;
        } else {
            require(s.depth == d && s.n_exc == n_exc);
            require(n_exc == 0 || memcmp(s.data + d, exc, n_exc * sizeof(exc_entry_t)) == 0);
            for (size_t j = 0; j < d; j++) {
                kind_t k = join(s.data[j], j < depth ? stack[j] : extra);
                require(kind_valid(k));
                if (k != s.data[j]) {
                    s.data[j] = k;
                    changed = true;
                }
            }
        }
        if (changed && !queued[i]) {
            queued[i] = 1;
            queue[n_queued++] = i;
        }
    }

    void merge_frame(size_t at, const frame_t &f) { merge(at, f.stack, f.depth, 0, f.exc, f.n_exc); }

    void load(frame_t &f, size_t i) {
        const stored_t &s = stored[i];
        f.depth = s.depth;
        f.n_exc = s.n_exc;
        memcpy(f.stack, s.data, s.depth * sizeof(kind_t));
        memcpy(f.exc, s.data + s.depth, s.n_exc * sizeof(exc_entry_t));
        f.words = 0;
        for (size_t j = 0; j < f.depth; j++) {
            f.words += kind_words(f.stack[j]);
        }
        require(f.words <= limit);
    }

    void copy(frame_t &to, const frame_t &from) {
        to.depth = from.depth;
        to.n_exc = from.n_exc;
        to.words = from.words;
        to.frozen = from.frozen;
        memcpy(to.stack, from.stack, from.depth * sizeof(kind_t));
        memcpy(to.exc, from.exc, from.n_exc * sizeof(exc_entry_t));
    }

    // ---- slots ----

    void push(frame_t &f, kind_t k) {
        f.words += kind_words(k);
        require(f.words <= limit);
        f.stack[f.depth++] = k;
    }

    kind_t pop(frame_t &f, kind_t allowed) {
        require(f.depth > f.frozen);
        kind_t k = f.stack[--f.depth];
        require((k & ~allowed) == 0);
        f.words -= kind_words(k);
        return k;
    }

    void pop_n(frame_t &f, size_t n, kind_t allowed) {
        require(n <= f.depth);
        for (size_t i = 0; i < n; i++) {
            pop(f, allowed);
        }
    }

    kind_t peek(const frame_t &f, size_t i, kind_t allowed) {
        require(i < f.depth);
        kind_t k = f.stack[f.depth - 1 - i];
        require((k & ~allowed) == 0);
        return k;
    }

    void truncate(frame_t &f, size_t depth) {
        while (f.depth > depth) {
            f.words -= kind_words(f.stack[--f.depth]);
        }
    }

    size_t words_below(const frame_t &f, size_t depth) {
        size_t n = 0;
        for (size_t j = 0; j < depth; j++) {
            n += kind_words(f.stack[j]);
        }
        return n;
    }

    // The four words a for loop steps: an iterator area from GET_ITER_STACK,
    // or null then an iterator object (and two words nobody reads).
    bool iter_area(const frame_t &f) {
        if (f.depth < 4) {
            return false;
        }
        const kind_t *a = f.stack + f.depth - 4;
        if (a[0] == K_ITER0 && a[1] == K_ITER0 << 1 && a[2] == K_ITER0 << 2 && a[3] == K_ITER3) {
            return true;
        }
        return a[0] == K_NULL && (a[1] & ~K_OBJECTS) == 0 && (a[2] & ~K_PLAIN) == 0 && (a[3] & ~K_PLAIN) == 0;
    }

    // The number of the set with these tokens, added when new.
    size_t intern_set(const uint32_t *bits) {
        for (size_t i = 1; i < n_sets; i++) {
            if (memcmp(sets + i * set_words, bits, set_words * sizeof(uint32_t)) == 0) {
                return i;
            }
        }
        require(n_sets < MAX_SETS);
        if (n_sets == sets_alloc) {
            sets = m_renew(uint32_t, sets, sets_alloc * set_words, 2 * sets_alloc * set_words);
            sets_alloc *= 2;
        }
        memcpy(sets + n_sets * set_words, bits, set_words * sizeof(uint32_t));
        return n_sets++;
    }

    kind_t join(kind_t a, kind_t b) {
        kind_t classes = (a | b) & ~K_JUMPS;
        size_t sa = a >> SET_SHIFT, sb = b >> SET_SHIFT;
        if (sa == sb || sb == 0) {
            return classes | (a & K_JUMPS);
        }
        if (sa == 0) {
            return classes | (b & K_JUMPS);
        }
        uint32_t *bits = m_new(uint32_t, set_words);
        for (size_t i = 0; i < set_words; i++) {
            bits[i] = sets[sa * set_words + i] | sets[sb * set_words + i];
        }
        size_t id = intern_set(bits);
        m_free(bits);
        return classes | (kind_t)id << SET_SHIFT;
    }

    // The kind of a slot holding just this jump.
    kind_t token(size_t dest, unsigned count) {
        size_t t = 0;
        while (t < n_tokens && !(tokens[t].dest == dest && tokens[t].count == count)) {
            t++;
        }
        if (t == n_tokens) {
            require(n_tokens < max_tokens);
            tokens[n_tokens++] = {dest, count};
        }
        uint32_t *bits = m_new0(uint32_t, set_words);
        bits[t / 32] = (uint32_t)1 << (t % 32);
        size_t id = intern_set(bits);
        m_free(bits);
        return (kind_t)id << SET_SHIFT;
    }

    // ---- the ways out of an instruction besides the next one ----

    // An exception at instruction `at`: blocks whose handler runs already
    // are left; the next one's handler gets the stack of its setup and the
    // exception.
    void raise_at(const frame_t &f, size_t at) {
        size_t n = f.n_exc;
        while (n > 0 && f.exc[n - 1].handler <= at) {
            n--;
        }
        if (n == 0) {
            return; // the exception leaves the frame
        }
        const exc_entry_t &e = f.exc[n - 1];
        require(e.base <= f.depth);
        require(words_below(f, e.base) + 1 <= limit);
        merge(e.handler, f.stack, e.base, K_EXC, f.exc, n);
    }

    // A return with its value on top of f, the machine's ip at `ip`:
    // finally handlers not started yet run first; running ones drop what
    // they keep.
    void return_from(frame_t &f, size_t ip) {
        bool exact = true;
        size_t words_min = 0;          // once not exact: the fewest words the stack may hold
        size_t lowest_write = SIZE_MAX; // and the lowest word written since
        while (f.n_exc > 0) {
            const exc_entry_t e = f.exc[f.n_exc - 1];
            if (e.finally) {
                if (e.handler >= ip) {
                    require(e.base <= f.depth);
                    require(exact || lowest_write >= words_below(f, e.base));
                    truncate(f, e.base);
                    push(f, K_RETURN);
                    merge_frame(e.handler, f);
                    return;
                }
                if (exact) {
                    // The value, then the running handler's state below it.
                    require(f.depth >= 2);
                    kind_t below = f.stack[f.depth - 2];
                    if ((below & ~K_FINALLY_STATE) == 0) {
                        f.words -= kind_words(below);
                        f.stack[f.depth - 2] = f.stack[f.depth - 1];
                        f.depth--;
                    } else {
                        // Something else lies on the handler's state (a loop
                        // inside it): the machine drops one or two words.
                        exact = false;
                        words_min = f.words;
                    }
                }
                if (!exact) {
                    require(words_min >= 3);
                    words_min -= 3;
                    lowest_write = lowest_write < words_min ? lowest_write : words_min;
                    words_min += 1;
                }
            }
            f.n_exc--;
        }
    }

    // A jump to dest leaving blocks (count: how many, and the for-loop flag),
    // the machine's ip at `ip`.
    void unwind(frame_t &f, size_t ip, size_t dest, unsigned count) {
        unsigned left = count & 0x7f;
        while (left > 0) {
            left--;
            require(f.n_exc > 0);
            const exc_entry_t e = f.exc[f.n_exc - 1];
            if (e.finally) {
                if (e.handler >= ip) {
                    // The handler runs first; END_FINALLY goes on from there.
                    require(f.depth == e.base);
                    push(f, token(dest, left | (count & OV_BC_UNWIND_JUMP_FOR_ITER)));
                    merge_frame(e.handler, f);
                    return;
                }
                f.frozen = 0;
                pop(f, K_FINALLY_STATE);
            }
            f.n_exc--;
        }
        if (count & OV_BC_UNWIND_JUMP_FOR_ITER) {
            require(iter_area(f));
            truncate(f, f.depth - 4);
        }
        merge_frame(dest, f);
    }

    // ---- one instruction ----

    // Returns whether execution goes on with the next instruction.
    bool step(const ov_bc_insn_t &in);

    void check_child(size_t index, bool defaults, size_t n_closed);
};

void verifier_t::check_child(size_t index, bool defaults, size_t n_closed) {
    const ov_raw_code_t *child = children[index];
    prelude_t p = decode_prelude(child->fun_data);
    if (!defaults) {
        // Without defaults on the stack the function has none to bind.
        require(p.sig.n_def_pos_args == 0 && !(p.sig.scope_flags & OV_SCOPE_FLAG_DEFKWARGS));
    }
    if (child_cells[index] == SIZE_MAX) {
        child_cells[index] = closure_cells_needed(child);
    }
    require(child_cells[index] <= n_closed);
}

bool verifier_t::step(const ov_bc_insn_t &in) {
    frame_t &f = w;
    uint8_t op = in.op;
    if (op >= OV_BC_LOAD_CONST_SMALL_INT_MULTI &&
        op < OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT) {
        push(f, K_OBJ);
        return true;
    }
    if (op >= OV_BC_LOAD_FAST_MULTI && op < OV_BC_LOAD_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        push(f, K_OBJ);
        return true;
    }
    if (op >= OV_BC_STORE_FAST_MULTI && op < OV_BC_STORE_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        require(!(deref_slots[in.arg / 8] & (1 << (in.arg % 8))));
        pop(f, K_OBJECTS);
        return true;
    }
    if (op >= OV_BC_UNARY_OP_MULTI && op < OV_BC_UNARY_OP_MULTI + OV_BC_UNARY_OP_MULTI_COUNT) {
        pop(f, K_OBJECTS);
        push(f, K_OBJ);
        return true;
    }
    if (op >= OV_BC_BINARY_OP_MULTI && op < OV_BC_BINARY_OP_MULTI + OV_BC_BINARY_OP_MULTI_COUNT) {
        pop(f, K_OBJECTS);
        pop(f, K_OBJECTS);
        push(f, K_OBJ);
        return true;
    }
    switch (op) {
        case OV_BC_LOAD_CONST_FALSE:
        case OV_BC_LOAD_CONST_TRUE:
        case OV_BC_LOAD_CONST_SMALL_INT:
        case OV_BC_LOAD_CONST_STRING:
        case OV_BC_LOAD_CONST_OBJ:
        case OV_BC_LOAD_FAST_N:
        case OV_BC_LOAD_DEREF:
        case OV_BC_LOAD_NAME:
        case OV_BC_LOAD_GLOBAL:
        case OV_BC_LOAD_BUILD_CLASS:
            push(f, K_OBJ);
            return true;
        case OV_BC_LOAD_CONST_NONE:
            push(f, K_NONE);
            return true;
        case OV_BC_LOAD_NULL:
            push(f, K_NULL);
            return true;
        case OV_BC_STORE_FAST_N:
            require(!(deref_slots[in.arg / 8] & (1 << (in.arg % 8))));
            pop(f, K_OBJECTS);
            return true;
        case OV_BC_DELETE_FAST:
            require(!(deref_slots[in.arg / 8] & (1 << (in.arg % 8))));
            return true;
        case OV_BC_STORE_DEREF:
        case OV_BC_STORE_NAME:
        case OV_BC_STORE_GLOBAL:
        case OV_BC_IMPORT_STAR:
        case OV_BC_POP_JUMP_IF_TRUE:
        case OV_BC_POP_JUMP_IF_FALSE:
            pop(f, K_OBJECTS);
            if (op == OV_BC_POP_JUMP_IF_TRUE || op == OV_BC_POP_JUMP_IF_FALSE) {
                merge_frame(in.target, f);
            }
            return true;
        case OV_BC_DELETE_DEREF:
        case OV_BC_DELETE_NAME:
        case OV_BC_DELETE_GLOBAL:
            return true;
        case OV_BC_STORE_ATTR:
            pop(f, K_OBJECTS);
            pop(f, K_PLAIN); // the value; null deletes
            return true;
        case OV_BC_LOAD_ATTR:
        case OV_BC_GET_ITER:
            pop(f, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        case OV_BC_LOAD_METHOD:
            pop(f, K_OBJECTS);
            push(f, K_OBJ);
            push(f, K_OBJ | K_NULL);
            return true;
        case OV_BC_LOAD_SUPER_METHOD:
            // The method pair replaces the slot below the type and self.
            pop_n(f, 2, K_OBJECTS);
            pop(f, K_PLAIN);
            push(f, K_OBJ);
            push(f, K_OBJ | K_NULL);
            return true;
        case OV_BC_IMPORT_NAME:
        case OV_BC_LOAD_SUBSCR:
            pop_n(f, 2, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        case OV_BC_IMPORT_FROM:
            peek(f, 0, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        case OV_BC_STORE_SUBSCR:
            pop_n(f, 2, K_OBJECTS);
            pop(f, K_PLAIN); // the value; null deletes
            return true;
        case OV_BC_DUP_TOP:
            push(f, peek(f, 0, K_PLAIN));
            return true;
        case OV_BC_DUP_TOP_TWO: {
            kind_t a = peek(f, 1, K_PLAIN);
            kind_t b = peek(f, 0, K_PLAIN);
            push(f, a);
            push(f, b);
            return true;
        }
        case OV_BC_POP_TOP:
            pop(f, K_PLAIN | K_ITER_ANY);
            return true;
        case OV_BC_ROT_TWO: {
            kind_t b = pop(f, K_PLAIN);
            kind_t a = pop(f, K_PLAIN);
            push(f, b);
            push(f, a);
            return true;
        }
        case OV_BC_ROT_THREE: {
            kind_t c = pop(f, K_PLAIN);
            kind_t b = pop(f, K_PLAIN);
            kind_t a = pop(f, K_PLAIN);
            push(f, c);
            push(f, a);
            push(f, b);
            return true;
        }
        case OV_BC_BUILD_TUPLE:
        case OV_BC_BUILD_LIST:
        case OV_BC_BUILD_SET:
            pop_n(f, in.arg, K_OBJECTS);
            push(f, op == OV_BC_BUILD_LIST ? K_LIST : op == OV_BC_BUILD_SET ? K_SET : K_OBJ);
            return true;
        case OV_BC_BUILD_MAP:
            push(f, K_DICT);
            return true;
        case OV_BC_STORE_MAP:
            pop_n(f, 2, K_OBJECTS);
            peek(f, 0, K_DICT);
            return true;
        case OV_BC_BUILD_SLICE:
            pop_n(f, in.arg == 3 ? 3 : 2, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        case OV_BC_STORE_COMP: {
            size_t kind = in.arg & 3;
            peek(f, in.arg >> 2, kind == OV_BC_STORE_COMP_LIST   ? K_LIST
                                 : kind == OV_BC_STORE_COMP_DICT ? K_DICT
                                                                 : K_SET);
            pop_n(f, kind == OV_BC_STORE_COMP_DICT ? 2 : 1, K_OBJECTS);
            return true;
        }
        case OV_BC_UNPACK_SEQUENCE:
        case OV_BC_UNPACK_EX: {
            size_t n = in.arg;
            if (op == OV_BC_UNPACK_EX) {
                require(in.arg <= 0xffff);
                n = (in.arg & 0xff) + (in.arg >> 8) + 1;
            }
            pop(f, K_OBJECTS);
            require(f.words + n <= limit);
            for (size_t i = 0; i < n; i++) {
                push(f, K_OBJ);
            }
            return true;
        }
        case OV_BC_MAKE_FUNCTION:
            check_child(in.arg, false, 0);
            push(f, K_OBJ);
            return true;
        case OV_BC_MAKE_FUNCTION_DEFARGS:
            check_child(in.arg, true, 0);
            pop_n(f, 2, K_PLAIN); // the positional and keyword defaults, or null
            push(f, K_OBJ);
            return true;
        case OV_BC_MAKE_CLOSURE:
        case OV_BC_MAKE_CLOSURE_DEFARGS:
            check_child(in.arg, op == OV_BC_MAKE_CLOSURE_DEFARGS, in.byte);
            pop_n(f, in.byte, K_OBJECTS);
            if (op == OV_BC_MAKE_CLOSURE_DEFARGS) {
                pop_n(f, 2, K_PLAIN);
            }
            push(f, K_OBJ);
            return true;
        case OV_BC_CALL_FUNCTION:
        case OV_BC_CALL_FUNCTION_VAR_KW:
        case OV_BC_CALL_METHOD:
        case OV_BC_CALL_METHOD_VAR_KW: {
            require(in.arg <= 0xffff);
            bool var = op == OV_BC_CALL_FUNCTION_VAR_KW || op == OV_BC_CALL_METHOD_VAR_KW;
            bool method = op == OV_BC_CALL_METHOD || op == OV_BC_CALL_METHOD_VAR_KW;
            if (var) {
                pop(f, K_OBJECTS); // which arguments are starred
            }
            for (size_t i = 0; i < (in.arg >> 8); i++) {
                pop(f, K_OBJECTS);
                pop(f, var ? K_PLAIN : K_OBJECTS); // the name; null before **
            }
            pop_n(f, in.arg & 0xff, K_OBJECTS);
            if (method) {
                pop(f, K_PLAIN); // self, or null
            }
            pop(f, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        }
        case OV_BC_JUMP:
            merge_frame(in.target, f);
            return false;
        case OV_BC_JUMP_IF_TRUE_OR_POP:
        case OV_BC_JUMP_IF_FALSE_OR_POP:
            peek(f, 0, K_OBJECTS);
            merge_frame(in.target, f);
            pop(f, K_OBJECTS);
            return true;
        case OV_BC_SETUP_WITH:
        case OV_BC_SETUP_EXCEPT:
        case OV_BC_SETUP_FINALLY:
            if (op == OV_BC_SETUP_WITH) {
                // The context manager becomes its __exit__ pair.
                pop(f, K_OBJECTS);
                push(f, K_OBJ);
                push(f, K_OBJ | K_NULL);
            }
            require(f.n_exc < max_exc);
            f.exc[f.n_exc++] = {(uint32_t)in.target, (uint16_t)f.depth, (uint16_t)(op != OV_BC_SETUP_EXCEPT)};
            if (op == OV_BC_SETUP_WITH) {
                push(f, K_OBJ); // what __enter__ returned
            }
            return true;
        case OV_BC_WITH_CLEANUP: {
            kind_t state = pop(f, K_FINALLY_STATE);
            pop(f, K_PLAIN);
            pop(f, K_OBJECTS);
            // An exception stays when __exit__ does not swallow it.
            push(f, (state & K_EXC) ? state | K_NONE : state);
            return true;
        }
        case OV_BC_END_FINALLY: {
            require(f.n_exc > 0);
            kind_t state = pop(f, K_FINALLY_STATE);
            f.n_exc--;
            if (state & K_EXC) {
                raise_at(f, in.at);
            }
            if (state & K_RETURN) {
                copy(scratch, f);
                push(scratch, K_OBJ); // the value below the marker
                return_from(scratch, in.next);
            }
            size_t jumps = (state >> SET_SHIFT) * set_words; // the table may move meanwhile
            for (size_t t = 0; t < n_tokens; t++) {
                if (sets[jumps + t / 32] & ((uint32_t)1 << (t % 32))) {
                    copy(scratch, f);
                    unwind(scratch, in.next, tokens[t].dest, tokens[t].count);
                }
            }
            return (state & K_NONE) != 0;
        }
        case OV_BC_POP_EXCEPT_JUMP:
            require(f.n_exc > 0);
            f.n_exc--;
            merge_frame(in.target, f);
            return false;
        case OV_BC_GET_ITER_STACK:
            pop(f, K_OBJECTS);
            for (unsigned i = 0; i < 4; i++) {
                push(f, K_ITER0 << i);
            }
            return true;
        case OV_BC_FOR_ITER:
            require(iter_area(f));
            copy(scratch, f);
            truncate(scratch, scratch.depth - 4);
            require(scratch.depth >= scratch.frozen);
            merge_frame(in.target, scratch);
            push(f, K_OBJ);
            return true;
        case OV_BC_RETURN_VALUE:
            peek(f, 0, K_OBJECTS);
            return_from(f, in.next);
            return false;
        case OV_BC_RAISE_LAST:
            return false;
        case OV_BC_RAISE_OBJ:
            peek(f, 0, K_OBJECTS);
            return false;
        case OV_BC_RAISE_FROM:
            peek(f, 0, K_OBJECTS);
            peek(f, 1, K_OBJECTS);
            return false;
        case OV_BC_YIELD_VALUE:
            require(prelude.sig.scope_flags & OV_SCOPE_FLAG_GENERATOR);
            pop(f, K_OBJECTS);
            push(f, K_OBJ); // what is sent in
            return true;
        case OV_BC_YIELD_FROM:
            require(prelude.sig.scope_flags & OV_SCOPE_FLAG_GENERATOR);
            pop_n(f, 2, K_OBJECTS);
            push(f, K_OBJ);
            return true;
        case OV_BC_UNWIND_JUMP:
            // The destination and the count go on the stack on the way.
            require(f.words + 2 <= limit);
            f.frozen = 0;
            unwind(f, in.after_jump, in.target, in.byte);
            return false;
        default:
            refuse();
    }
}

void verifier_t::run() {
    // The first instruction and every jump target get a state of their own;
    // the frame's locals are the slots the code names.
    size_t start = prelude.start;
    const ov_bc_signature_t &sig = prelude.sig;
    require(sig.n_state <= 0xffff);
    size_t n_locals = sig.n_pos_args + sig.n_kwonly_args + ((sig.scope_flags & OV_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                      ((sig.scope_flags & OV_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    for (size_t i = 0; i < prelude.n_cell; i++) {
        n_locals = prelude.cells[i] + 1u > n_locals ? prelude.cells[i] + 1u : n_locals;
    }
    deref_slots = (uint8_t *)m_malloc0(sig.n_state / 8 + 1);
    size_t n_jumps = 1;
    for (size_t at = start; at < len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(code, at);
        if (ov_bc_operand_is_jump(in.operand)) {
            n_jumps++;
        }
        if (in.op == OV_BC_UNWIND_JUMP) {
            max_tokens += in.byte & 0x7f;
        }
        if (is_local_op(in.op) || is_deref_op(in.op)) {
            n_locals = in.arg + 1 > n_locals ? in.arg + 1 : n_locals;
        }
        if (is_deref_op(in.op)) {
            // A cell of this frame, or one a closure passes in front of the arguments.
            require(is_cell_slot(prelude, in.arg) || in.arg < sig.n_pos_args);
            deref_slots[in.arg / 8] |= (uint8_t)(1 << (in.arg % 8));
        }
        at = in.next;
    }
    require(n_locals <= sig.n_state);
    limit = sig.n_state - n_locals;
    max_exc = sig.n_exc_stack < 0xffff ? sig.n_exc_stack : 0xffff;

    leaders = m_new(size_t, n_jumps);
    n_leaders = 0;
    leaders[n_leaders++] = start;
    for (size_t at = start; at < len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(code, at);
        if (ov_bc_operand_is_jump(in.operand)) {
            leaders[n_leaders++] = in.target;
        }
        at = in.next;
    }
    // Sorted, without repeats (insertion sort: mostly in order already).
    for (size_t i = 1; i < n_leaders; i++) {
        size_t v = leaders[i];
        size_t j = i;
        while (j > 0 && leaders[j - 1] > v) {
            leaders[j] = leaders[j - 1];
            j--;
        }
        leaders[j] = v;
    }
    size_t n = 0;
    for (size_t i = 0; i < n_leaders; i++) {
        if (n == 0 || leaders[n - 1] != leaders[i]) {
            leaders[n++] = leaders[i];
        }
    }
    n_leaders = n;
    stored = m_new0(stored_t, n_leaders);
    queue = m_new(size_t, n_leaders);
    queued = (uint8_t *)m_malloc0(n_leaders);
    n_queued = 0;
    n_tokens = 0;
    tokens = m_new(token_t, max_tokens + 1);
    set_words = max_tokens / 32 + 1;
    sets_alloc = 8;
    sets = m_new0(uint32_t, sets_alloc * set_words);
    n_sets = 1; // the empty set
    frame_t *frames[2] = {&w, &scratch};
    for (frame_t *f : frames) {
        f->stack = m_new(kind_t, limit + 1);
        f->exc = m_new(exc_entry_t, max_exc + 1);
    }

    child_cells = m_new(size_t, n_children + 1);
    for (size_t i = 0; i < n_children; i++) {
        child_cells[i] = SIZE_MAX;
    }
    merge(start, nullptr, 0, 0, nullptr, 0);
    while (n_queued > 0) {
        size_t i = queue[--n_queued];
        queued[i] = 0;
        load(w, i);
        size_t at = leaders[i];
        for (;;) {
            ov_bc_insn_t in = ov_bc_decode_insn(code, at);
            // Slots below the base of a block whose handler may still be
            // entered stay as they are: the handler finds its stack there.
            w.frozen = 0;
            for (size_t e = 0; e < w.n_exc; e++) {
                if (w.exc[e].handler > at && w.exc[e].base > w.frozen) {
                    w.frozen = w.exc[e].base;
                }
            }
            if (in.op != OV_BC_END_FINALLY) {
                raise_at(w, at);
            }
            if (!step(in)) {
                break;
            }
            at = in.next;
            require(at < len);
            if (leader_index(at) != SIZE_MAX) {
                merge_frame(at, w);
                break;
            }
        }
    }

    for (size_t i = 0; i < n_leaders; i++) {
        if (stored[i].data) {
            m_free(stored[i].data);
        }
    }
    for (frame_t *f : frames) {
        m_free(f->stack);
        m_free(f->exc);
    }
    m_free(stored);
    m_free(queue);
    m_free(queued);
    m_free(leaders);
    m_free(deref_slots);
    m_free(child_cells);
    m_free(tokens);
    m_free(sets);
}

} // namespace

void ov_bc_verify_stacks(const uint8_t *fun_data, size_t len, ov_raw_code_t *const *children, size_t n_children) {
    verifier_t v = {};
    v.code = fun_data;
    v.len = len;
    v.prelude = decode_prelude(fun_data);
    v.children = children;
    v.n_children = n_children;
    v.run();
}
