// ovc-cross: compiles a Python module on the host into a .ovc file for the
// board. The lexer, parser, scope analysis, compiler and emitter are the
// firmware's own, run in an interpreter of the board's word size; the file is
// read back through the firmware's loader, with all its checks, before it is
// written (atomically: a failure leaves no file behind).
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "py/bc.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/persistentcode_save.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "sim/sim.h"
#include "supervisor/port.h"

namespace {

// Turns one Python source file into .ovc bytes and writes them to a file, a device or standard
// output. Control runs straight through main: the command line becomes an options_t, the source is
// read whole into a string, the interpreter is started, and compile_to_ovc fills a byte vector
// that write_output puts in place. The interpreter's state is global, so start_interp must succeed
// before anything touches names, objects or the compiler. The bytes are loaded back and compared
// with the compiled module while still in memory, so the output path is not touched until they
// match. Errors go to stderr and end as an exit status.
const char usage_text[] =
    "usage: ovc-cross [options] FILE.py\n"
    "Compiles the Python module FILE.py for the board into FILE.ovc beside it.\n"
    "Copy the file to /lib on the board's drive and import it by its name.\n"
    "\n"
    "options:\n"
    "  -o OUT     write to OUT instead (- for standard output)\n"
    "  -s NAME    source name stored in the file and shown in tracebacks\n"
    "             (default: FILE.py as given)\n"
    "  --version  print the version of the tool and of the .ovc format\n"
    "  --help     print this text\n"
    "\n"
    "Exit status: 0 when the file was written, 1 when the module does not\n"
    "compile (the board's SyntaxError is printed) or a file cannot be read or\n"
    "written, 2 for a wrong command line.\n";

// Room for the compiler: far more than the board has, so that whatever the
// board could compile compiles here.
constexpr size_t pool_bytes = 72 * 1024 * 1024;
// Has to fit inside the pool, since start_interp asks port_malloc for it in one piece; the 8 MiB
// difference is left for the pool's other uses.
constexpr size_t heap_bytes = 64 * 1024 * 1024;
uint8_t pystack[16 * 1024] __attribute__((aligned(8)));

// The two flags record that an option was seen, so a repeat can be refused and a default filled in
// only after the whole command line is read.
struct options_t {
    std::string input;
    std::string output;
    std::string source_name;
    bool have_output = false;
    bool have_source_name = false;
};

// Declared apart from its definition because GCC does not take the attribute after the declarator
// of a definition. With it the compiler checks the arguments against the format. Output goes to
// stderr, which keeps standard output free for the .ovc bytes under "-o -".
void message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void message(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("ovc-cross: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

// Returns the exit status, so that parse_args can report and leave in one statement.
int usage_error(const char *what, const char *arg) {
    message("%s%s", what, arg);
    fputs(usage_text, stderr);
    return 2;
}

// Returns -1 when the command line is good, else the exit status.
int parse_args(int argc, char **argv, options_t *opts) {
    bool only_files = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // A lone "-" fails the a[1] test and is taken as an input file name. After "--" even names
        // that begin with a dash are files.
        if (!only_files && a[0] == '-' && a[1] != 0) {
            if (strcmp(a, "--") == 0) {
                only_files = true;
            } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
                fputs(usage_text, stdout);
                // Leaves in the middle of parsing, so arguments after this one are not looked at.
                // The flush brings out a failed write, such as a full disk, while the exit status
                // can still show it.
                return fflush(stdout) == 0 ? 0 : 1;
            } else if (strcmp(a, "--version") == 0) {
                printf("ovc-cross %s (%s %s): .ovc format version %d, bytecode, %d-bit small integers\n",
                       OV_VERSION_STRING, OV_MAKER_NAME, OV_PRODUCT_NAME, ov_ovc_version, ov_ovc_small_int_bits);
                return fflush(stdout) == 0 ? 0 : 1;
            } else if (strcmp(a, "-o") == 0 || strcmp(a, "-s") == 0) {
                if (i + 1 >= argc) {
                    return usage_error("option needs an argument: ", a);
                }
                // The next argument is taken whatever it looks like, so "-o -" works; advancing i
                // keeps the loop from reading it again as an option or a file.
                const char *value = argv[++i];
                if (a[1] == 'o') {
                    if (opts->have_output) {
                        return usage_error("-o given twice", "");
                    }
                    if (value[0] == 0) {
                        return usage_error("empty output path", "");
                    }
                    opts->output = value;
                    opts->have_output = true;
                } else {
                    if (opts->have_source_name) {
                        return usage_error("-s given twice", "");
                    }
                    if (value[0] == 0) {
                        return usage_error("empty source name", "");
                    }
                    opts->source_name = value;
                    opts->have_source_name = true;
                }
            } else {
                return usage_error("unknown option: ", a);
            }
        } else if (opts->input.empty()) {
            // An empty input string means "no file seen yet", so an empty argument must be refused
            // here or a second file would be accepted after it.
            if (a[0] == 0) {
                return usage_error("empty input path", "");
            }
            opts->input = a;
        } else {
            return usage_error("more than one input file: ", a);
        }
    }
    if (opts->input.empty()) {
        return usage_error("no input file", "");
    }
    if (!opts->have_source_name) {
        opts->source_name = opts->input;
    }
    if (!opts->have_output) {
        // FILE.py gives FILE.ovc; any other name gets .ovc added.
        const std::string &in = opts->input;
        size_t n = in.size();
        // The n > 3 test comes first because it makes in[n - 4] a valid index. "lib/x.py" gives
        // "lib/x.ovc", while "lib/.py" has no stem before the suffix and gives "lib/.py.ovc".
        bool dot_py = n > 3 && in.compare(n - 3, 3, ".py") == 0 && in[n - 4] != '/';
        opts->output = (dot_py ? in.substr(0, n - 3) : in) + ".ovc";
    }
    // No exit status is negative, so -1 cannot be confused with the 0 that --help returns.
    return -1;
}

bool read_source(const std::string &path, std::string *text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message("%s: %s", path.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        message("%s: %s", path.c_str(), strerror(errno));
        close(fd);
        return false;
    }
    // A directory can be opened read-only without an error, so it has to be turned down by its
    // type.
    if (S_ISDIR(st.st_mode)) {
        message("%s: %s", path.c_str(), strerror(EISDIR));
        close(fd);
        return false;
    }
    char buf[65536];
    // Reads until end of file and does not rely on st_size, so pipes work as well. An interrupted
    // read is simply tried again, and an empty file gives an empty string and success.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            message("%s: %s", path.c_str(), strerror(errno));
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text->append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

// ---- the interpreter ----

void *thread_stack_top(size_t *size_out) {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    *size_out = size;
    // pthread_attr_getstack reports the lowest address, while the stack grows down from the other
    // end.
    return (uint8_t *)addr + size;
}

bool start_interp() {
    sim::log_discard(); // the port's diagnostics are the board's, not the tool's
    // The 8 spare bytes pay for the rounding below: an address ending in 3 moves up by 5, and
    // pool_bytes still fit behind it. The block is not freed on success, because the interpreter
    // uses it until the process ends.
    uint8_t *ram = (uint8_t *)malloc(pool_bytes + 8);
    if (ram == nullptr) {
        message("out of memory");
        return false;
    }
    // The bounds must be set before the port's heap is initialised, and that in turn before
    // port_malloc is called.
    z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
    z_free_ram_end = z_free_ram_start + pool_bytes;
    port_init();
    port_heap_init();
    void *heap = port_malloc(heap_bytes, false);
    if (heap == nullptr) {
        message("out of memory");
        return false;
    }
    // An 8 MiB stack gets a limit of 8 MiB less 128 KiB. A 200 KiB stack gets 100 KiB instead,
    // since size_t would wrap if 128 KiB were taken from a stack smaller than that.
    size_t stack_size;
    ov_stack_set_top(thread_stack_top(&stack_size));
    // Deep nesting ends in the recursion error well before the host's limit.
    ov_stack_set_limit(stack_size > 256 * 1024 ? stack_size - 128 * 1024 : stack_size / 2);
    ov_pystack_init(pystack, pystack + sizeof(pystack));
    // The collector needs its heap before ov_init, which sets up the runtime on top of it.
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
    return true;
}

// The firmware ends its lines as a serial console does; a host tool's end
// with a plain newline.
void print_to_stderr(void *, const char *str, size_t len) {
    // Static because a CR and its LF may arrive in separate calls. A CR is held back until the
    // next character: before LF it is dropped, before anything else it is written first, so
    // "a\r\n" comes out as "a\n" and "\rb" unchanged.
    static bool pending_cr;
    for (size_t i = 0; i < len; i++) {
        if (pending_cr && str[i] != '\n') {
            fputc('\r', stderr);
        }
        pending_cr = str[i] == '\r';
        if (!pending_cr) {
            fputc(str[i], stderr);
        }
    }
}
const ov_print_t stderr_print = {nullptr, print_to_stderr};

// The print callback that collects the saved file; data is the vector that compile_to_ovc puts
// into its sink.
void append_to_bytes(void *data, const char *str, size_t len) {
    ((std::vector<uint8_t> *)data)->insert(((std::vector<uint8_t> *)data)->end(), str, str + len);
}

// The result has at most 60 characters: a text of 60 stays whole, one of 61 becomes its first 57
// and three dots.
std::string shortened(std::string text) { return text.size() > 60 ? text.substr(0, 57) + "..." : text; }

// A constant for a message: its repr.
std::string describe(ov_obj_t o) {
    std::string out;
    // The lambda captures nothing, so it converts to the plain function pointer that ov_print_t
    // holds; the string travels through the data pointer.
    ov_print_t print = {&out, [](void *data, const char *s, size_t n) { ((std::string *)data)->append(s, n); }};
    ov_obj_print_helper(&print, o, PRINT_REPR);
    return shortened(out);
}

// A name that may not be text: printable ASCII as it is, other bytes escaped.
std::string describe_name(qstr q) {
    size_t len;
    const uint8_t *data = qstr_data(q, &len);
    std::string out = "'";
    for (size_t i = 0; i < len; i++) {
        // The backslash and the quote are escaped too, so that an escape in the message cannot be
        // mistaken for the name's own characters. Byte 0xff is shown as \xff, four characters and
        // the terminator in esc.
        if (data[i] >= 0x20 && data[i] < 0x7f && data[i] != '\\' && data[i] != '\'') {
            out += (char)data[i];
        } else {
            char esc[5];
            snprintf(esc, sizeof(esc), "\\x%02x", data[i]);
            out += esc;
        }
    }
    return shortened(out + "'");
}

// ---- the file read back against what was compiled ----

bool same_obj(ov_obj_t a, ov_obj_t b) {
    // Settles identical objects and values held in the word itself, without looking at types.
    if (a == b) {
        return true;
    }
    // One text may be two objects, so contents decide. Lengths are compared first, which keeps
    // memcmp within both.
    if (ov_obj_is_str(a) && ov_obj_is_str(b)) {
        size_t la, lb;
        const char *da = ov_obj_str_get_data(a, &la);
        const char *db = ov_obj_str_get_data(b, &lb);
        return la == lb && memcmp(da, db, la) == 0;
    }
    if (ov_obj_is_type(a, &ov_type_bytes) && ov_obj_is_type(b, &ov_type_bytes)) {
        size_t la, lb;
        const char *da = ov_obj_str_get_data(a, &la);
        const char *db = ov_obj_str_get_data(b, &lb);
        return la == lb && memcmp(da, db, la) == 0;
    }
    if (ov_obj_is_int(a) && ov_obj_is_int(b)) {
        // The representation must match as well as the value: a small integer that came back as a
        // big one counts as a difference.
        return ov_obj_is_small_int(a) == ov_obj_is_small_int(b) && ov_obj_equal(a, b);
    }
    if (ov_obj_is_type(a, &ov_type_complex) && ov_obj_is_type(b, &ov_type_complex)) {
        ov_float_t ra, ia, rb, ib;
        ov_obj_complex_get(a, &ra, &ia);
        ov_obj_complex_get(b, &rb, &ib);
        // Compares bits, not numbers: 0.0 and -0.0 differ here though == calls them equal, and a
        // NaN matches the same NaN though == would not.
        return memcmp(&ra, &rb, sizeof(ra)) == 0 && memcmp(&ia, &ib, sizeof(ia)) == 0;
    }
    if (ov_obj_is_type(a, &ov_type_tuple) && ov_obj_is_type(b, &ov_type_tuple)) {
        size_t na, nb;
        ov_obj_t *ia, *ib;
        ov_obj_tuple_get(a, &na, &ia);
        ov_obj_tuple_get(b, &nb, &ib);
        if (na != nb) {
            return false;
        }
        for (size_t i = 0; i < na; i++) {
            // Recursion handles nested tuples such as (1, (2, 3)), applying the same strict rules
            // to each element.
            if (!same_obj(ia[i], ib[i])) {
                return false;
            }
        }
        return true;
    }
    // Different types, or a kind with no branch above, count as unequal, so a constant that cannot
    // be compared stops the build.
    return false;
}

// Walks both trees of nested functions in step. The data length and the child count are tested
// before memcmp and the loop that depend on them.
bool same_code(const ov_raw_code_t *a, const ov_raw_code_t *b) {
    if (a->kind != b->kind || a->is_generator != b->is_generator || a->is_async != b->is_async ||
        a->fun_data_len != b->fun_data_len || memcmp(a->fun_data, b->fun_data, a->fun_data_len) != 0 ||
        a->n_children != b->n_children) {
        return false;
    }
    for (size_t i = 0; i < a->n_children; i++) {
        if (!same_code(a->children[i], b->children[i])) {
            return false;
        }
    }
    return true;
}

bool same_module(const ov_compiled_module_t &compiled, const ov_compiled_module_t &loaded) {
    const ov_module_constants_t &c = compiled.context->constants;
    const ov_module_constants_t &l = loaded.context->constants;
    // The loaded name table may be longer, and only its leading part is compared: 3 compiled names
    // against 5 loaded ones pass if the first three agree. The object counts must be equal.
    if (loaded.n_qstr < compiled.n_qstr || loaded.n_obj != compiled.n_obj) {
        return false;
    }
    for (size_t i = 0; i < compiled.n_qstr; i++) {
        // Comparing the numbers is enough, because both modules live in one interpreter and share
        // its interned strings.
        if (c.qstr_table[i] != l.qstr_table[i]) {
            return false;
        }
    }
    for (size_t i = 0; i < compiled.n_obj; i++) {
        if (!same_obj(c.obj_table[i], l.obj_table[i])) {
            return false;
        }
    }
    return same_code(compiled.rc, loaded.rc);
}

// Compiles the source and writes the file's bytes into out; 0 on success,
// else the exit status (the error is printed).
int compile_to_ovc(const std::string &source, const options_t &opts, std::vector<uint8_t> *out) {
    int status = 0;
    nlr_buf_t nlr;
    // An exception raised anywhere before nlr_pop, by the compiler or by the loader, comes back
    // here as a nonzero result and takes the else branch. The normal path must reach nlr_pop,
    // which is why the failures below set status and break instead of returning.
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_strn(opts.source_name.data(), opts.source_name.size());
        ov_lexer_t *lex = ov_lexer_new_from_str_len(name, source.data(), source.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ctx->module.base.type = &ov_type_module;
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, name, false, &cm);

        ov_print_t sink = {out, append_to_bytes};
        ov_obj_t culprit = OV_OBJ_NULL;
        switch (ov_raw_code_save(&cm, &sink, &culprit)) {
            case OV_OVC_SAVE_OK:
                break;
            case OV_OVC_SAVE_NAME_NOT_UTF8:
                message("%s: the name %s is not UTF-8 text, which a .ovc file cannot hold", opts.input.c_str(),
                        describe_name(OV_OBJ_QSTR_VALUE(culprit)).c_str());
                status = 1;
                break;
            case OV_OVC_SAVE_UNSUPPORTED_CONSTANT:
                message("%s: internal error: the constant %s has no .ovc form", opts.input.c_str(),
                        describe(culprit).c_str());
                status = 1;
                break;
            case OV_OVC_SAVE_INEXACT_FLOAT:
                message("%s: internal error: no decimal text reads back as the float %s", opts.input.c_str(),
                        describe(culprit).c_str());
                status = 1;
                break;
        }
        if (status == 0) {
            // What the board will do with the file: load it with every check.
            ov_reader_t reader;
            // The reader is given a pointer into out, so nothing may be appended to out until the
            // load is done.
            ov_reader_new_mem(&reader, out->data(), out->size(), 0);
            // A context of its own keeps the loaded tables apart from the compiled ones they are
            // compared with.
            ov_module_context_t *lctx = m_new0(ov_module_context_t, 1);
            lctx->module.base.type = &ov_type_module;
            ov_compiled_module_t loaded = {lctx, nullptr};
            ov_raw_code_load(&reader, &loaded);
            if (!same_module(cm, loaded)) {
                message("%s: internal error: the file does not load back as what was compiled", opts.input.c_str());
                status = 1;
            }
        }
        nlr_pop();
    } else {
        // The board's own text: the traceback of the SyntaxError (or other
        // compile error), with the file and line.
        ov_obj_print_exception(&stderr_print, (ov_obj_t)nlr.ret_val);
        // The vector may already hold bytes at this point; main drops them because the status is
        // not 0.
        status = 1;
    }
    return status;
}

// ---- output ----

bool write_all(int fd, const std::vector<uint8_t> &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take only part of the data: if 4 of 10 bytes go out, the next call offers
        // the other 6 from offset 4. On failure errno is left for the caller's message.
        done += (size_t)n;
    }
    return true;
}

bool write_output(const std::string &path, const std::vector<uint8_t> &data) {
    if (path == "-") {
        if (!write_all(STDOUT_FILENO, data)) {
            message("standard output: %s", strerror(errno));
            return false;
        }
        return true;
    }
    // Something that is not a regular file (a device, a pipe) is written in
    // place; a file is replaced at once by a complete new one.
    struct stat st;
    // A path that does not exist fails stat and goes on to the new-file branch. Without the type
    // test, the rename there would replace a device such as /dev/null with a regular file.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            message("%s: %s", path.c_str(), strerror(EISDIR));
            return false;
        }
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || !write_all(fd, data)) {
            message("%s: %s", path.c_str(), strerror(errno));
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        if (close(fd) != 0) {
            message("%s: %s", path.c_str(), strerror(errno));
            return false;
        }
        return true;
    }
    // The temporary file lies beside the target because rename works only within one file system.
    // mkstemp writes the name it chose over the X's, so tmp is the real path from then on.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        message("%s: %s", path.c_str(), strerror(errno));
        return false;
    }
    // The mask can be read only by setting it, so it is put back at once. mkstemp creates the file
    // for its owner alone; with a mask of 022 the fchmod below makes it 0644, like any newly
    // created file.
    mode_t mask = umask(0);
    umask(mask);
    // The data is synced before the rename, so that a crash should not leave the final name on
    // incomplete contents.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, data) && fsync(fd) == 0;
    // Saved now because close and unlink may change errno before the message is printed.
    int err = errno;
    // close can report a write error that came late. An earlier failure keeps its own errno, being
    // the cause.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // Reached with the temporary file still under its own name, also when the rename failed,
        // so it is removed and an existing target stays as it was.
        unlink(tmp.c_str());
        message("%s: %s", path.c_str(), strerror(err));
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    options_t opts;
    int status = parse_args(argc, argv, &opts);
    // Zero ends the run too, as after --help; only -1 goes on.
    if (status >= 0) {
        return status;
    }
    std::string source;
    if (!read_source(opts.input, &source)) {
        return 1;
    }
    if (!start_interp()) {
        return 1;
    }
    std::vector<uint8_t> out;
    status = compile_to_ovc(source, opts, &out);
    if (status != 0) {
        return status;
    }
    return write_output(opts.output, out) ? 0 : 1;
}
