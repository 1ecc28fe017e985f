// Streams: io.StringIO and io.BytesIO through the shared stream methods
// (read, readline, readlines, readinto, write, seek, tell, close, iteration),
// and the shared methods over a scripted non-blocking stream.
#include <string>
#include <vector>

#include "py/objmodule.h"
#include "py/objstringio.h"
#include "py/objtype.h"
#include "py/stream.h"
#include "text_test_util.h"

namespace {

ov_obj_t S(const char *s) { return str_obj(s); }
// Takes a std::string, so long or generated content can be passed with its length.
ov_obj_t B(const std::string &s) { return bytes_obj(s); }
ov_obj_t I(ov_int_t i) { return OV_OBJ_NEW_SMALL_INT(i); }

// Creates a stream by calling its type with positional arguments, as a script would.
ov_obj_t new_stream(const ov_obj_type_t *type, std::initializer_list<ov_obj_t> args = {}) {
    return ov_call_function_n_kw(OV_OBJ_FROM_PTR(type), args.size(), 0, args.begin());
}

// Calls a stream method and returns the printed result, or "!" with the exception. The stream
// keeps its position between calls, so the checks inside a test depend on their order.
std::string call(ov_obj_t s, const char *name, std::initializer_list<ov_obj_t> args = {}) {
    return outcome([&] { return call_method(s, name, args); });
}

TEST_F(TextTest, BytesIOReadsInPieces) {
    ov_obj_t f = new_stream(&ov_type_bytesio, {B("abc")});
    EXPECT_EQ(call(f, "read", {I(2)}), "b'ab'");
    EXPECT_EQ(call(f, "read"), "b'c'");
    // At the end of the data a read gives empty bytes, not None; None is kept for streams that
    // have nothing available yet.
    EXPECT_EQ(call(f, "read"), "b''");
    EXPECT_EQ(call(f, "read", {I(5)}), "b''");
    EXPECT_EQ(call(f, "tell"), "3");
    EXPECT_EQ(call(f, "seek", {I(1)}), "1");
    // None and negative sizes both mean everything up to the end.
    EXPECT_EQ(call(f, "read", {ov_const_none}), "b'bc'");
    EXPECT_EQ(call(f, "read", {I(-1)}), "b''");
}

TEST_F(TextTest, WritingNeverChangesTheSharedObject) {
    ov_obj_t src = B("hello");
    ov_obj_t f = new_stream(&ov_type_bytesio, {src});
    // The position starts at 0 even with initial content, so the write replaces "h" instead of
    // appending.
    EXPECT_EQ(call(f, "write", {B("J")}), "1");
    EXPECT_EQ(call(f, "getvalue"), "b'Jello'");
    EXPECT_EQ(print_to_string(src), "b'hello'");
    ov_obj_t text = S("h\xc3\xa9llo");
    ov_obj_t g = new_stream(&ov_type_stringio, {text});
    // Whence 2 counts from the end. The position is in bytes: "héllo" has five characters but ends
    // at 6.
    EXPECT_EQ(call(g, "seek", {I(0), I(2)}), "6");
    EXPECT_EQ(call(g, "write", {S("!")}), "1");
    EXPECT_EQ(call(g, "getvalue"), "'h\xc3\xa9llo!'");
    EXPECT_EQ(print_to_string(text), "'h\xc3\xa9llo'");
}

TEST_F(TextTest, WritingPastTheEndLeavesZeros) {
    ov_obj_t f = new_stream(&ov_type_bytesio);
    // Seeking past the end only moves the position; the gap is filled with zeros by the write that
    // follows.
    EXPECT_EQ(call(f, "seek", {I(3)}), "3");
    EXPECT_EQ(call(f, "write", {B("x")}), "1");
    EXPECT_EQ(call(f, "getvalue"), "b'\\x00\\x00\\x00x'");
    EXPECT_EQ(call(f, "seek", {I(1)}), "1");
    // Overwrites bytes 1 and 2 and leaves "x" at 3 alone, with the position now on that "x".
    EXPECT_EQ(call(f, "write", {B("yz")}), "2");
    EXPECT_EQ(call(f, "getvalue"), "b'\\x00yzx'");
    // A growing buffer past its first capacity.
    std::string big(100, 'q');
    // Starts at position 3, so "x" is overwritten and the position ends at 3 + 100 = 103.
    EXPECT_EQ(call(f, "write", {B(big)}), "100");
    EXPECT_EQ(call(f, "tell"), "103");
    // write(buf, n) and write(buf, off, n).
    ov_obj_t g = new_stream(&ov_type_bytesio, {I(2)});
    EXPECT_EQ(call(g, "write", {B("abcdef"), I(2)}), "2");
    // The count is clamped to what remains after the offset: 6 - 4 = 2 bytes, "ef". An offset
    // beyond the end writes nothing and returns 0 without raising.
    EXPECT_EQ(call(g, "write", {B("abcdef"), I(4), I(9)}), "2");
    EXPECT_EQ(call(g, "write", {B("abcdef"), I(9), I(1)}), "0");
    EXPECT_EQ(call(g, "getvalue"), "b'abef'");
}

TEST_F(TextTest, SeekRules) {
    ov_obj_t f = new_stream(&ov_type_bytesio, {B("abcd")});
    // An absolute position below zero is an error, while a relative seek that lands below zero is
    // clamped, as 2 - 10 becomes 0 further down.
    EXPECT_EQ(call(f, "seek", {I(-1)}), "!OSError: [Errno 22] Invalid argument");
    EXPECT_EQ(call(f, "seek", {I(2)}), "2");
    EXPECT_EQ(call(f, "seek", {I(-10), I(1)}), "0"); // clamped to the start
    EXPECT_EQ(call(f, "seek", {I(-1), I(2)}), "3");
    EXPECT_EQ(call(f, "read"), "b'd'");
    // From the end the sum is 4 - 9 = -5, which is clamped to 0 as well.
    EXPECT_EQ(call(f, "seek", {I(-9), I(2)}), "0");
    // An unknown whence gives the same error number as a negative absolute position.
    EXPECT_EQ(call(f, "seek", {I(0), I(7)}), "!OSError: [Errno 22] Invalid argument");
}

TEST_F(TextTest, TextStreamsReadWholeCharacters) {
    ov_obj_t f = new_stream(&ov_type_stringio, {S("a\xc3\xa9" "b")});
    EXPECT_EQ(call(f, "read", {I(3)}), "'a\xc3\xa9" "b'"); // three characters, four bytes
    ov_obj_t g = new_stream(&ov_type_stringio, {S("\xe2\x82\xac\xc3\xa9xy")});
    EXPECT_EQ(call(g, "read", {I(1)}), "'\xe2\x82\xac'");
    // The size counts characters: two of them take three bytes here, so the stream must keep
    // reading until the last character is complete.
    EXPECT_EQ(call(g, "read", {I(2)}), "'\xc3\xa9x'");
    // Asking for more than is left returns the rest.
    EXPECT_EQ(call(g, "read", {I(9)}), "'y'");
    EXPECT_EQ(call(g, "read", {I(0)}), "''");
    ov_obj_t h = new_stream(&ov_type_stringio, {S("x\xf0\x9f\x98\x80")});
    EXPECT_EQ(call(h, "read"), "'x\xf0\x9f\x98\x80'");
}

TEST_F(TextTest, LinesAndIteration) {
    ov_obj_t f = new_stream(&ov_type_stringio, {S("a\nbc\n\nd")});
    EXPECT_EQ(call(f, "readline"), "'a\\n'");
    // The limit cuts the line short, and the next readline continues from there with "c\n" instead
    // of skipping to a new line.
    EXPECT_EQ(call(f, "readline", {I(1)}), "'b'");
    EXPECT_EQ(call(f, "readline"), "'c\\n'");
    // A blank line comes back as its newline, which keeps it distinct from the empty string that
    // marks the end.
    EXPECT_EQ(call(f, "readline"), "'\\n'");
    EXPECT_EQ(call(f, "readline"), "'d'");
    EXPECT_EQ(call(f, "readline"), "''");
    // readlines starts at the current position, so the stream has to be rewound first.
    call(f, "seek", {I(0)});
    EXPECT_EQ(call(f, "readlines"), "['a\\n', 'bc\\n', '\\n', 'd']");
    // A limit counts characters of a text stream and bytes of a binary one.
    ov_obj_t t = new_stream(&ov_type_stringio, {S("\xc3\xa9\xe2\x82\xacz\n")});
    EXPECT_EQ(call(t, "readline", {I(1)}), "'\xc3\xa9'");
    // Two characters of three and one bytes: the limit may not cut "€" in the middle.
    EXPECT_EQ(call(t, "readline", {I(2)}), "'\xe2\x82\xacz'");
    EXPECT_EQ(call(t, "readline", {I(5)}), "'\\n'");
    ov_obj_t b = new_stream(&ov_type_bytesio, {B("\xc3\xa9")});
    // A binary stream has no characters to keep whole, so a limit of 1 splits the two bytes of
    // "é".
    EXPECT_EQ(call(b, "readline", {I(1)}), "b'\\xc3'");
    ov_obj_t g = new_stream(&ov_type_bytesio, {B("x\ny\n")});
    std::vector<std::string> lines;
    ov_obj_iter_buf_t buf;
    ov_obj_t it = ov_getiter(g, &buf);
    EXPECT_EQ(it, g); // a stream is its own iterator
    // Each step reads one line, and the end of the stream is turned into the stop sentinel.
    for (ov_obj_t line; (line = ov_iternext(it)) != OV_OBJ_STOP_ITERATION;) {
        lines.push_back(print_to_string(line));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"b'x\\n'", "b'y\\n'"}));
}

TEST_F(TextTest, ClosedStreams) {
    ov_obj_t f = new_stream(&ov_type_stringio, {S("abc")});
    EXPECT_EQ(call(f, "close"), "None");
    const char *closed = "!ValueError: I/O operation on closed file";
    EXPECT_EQ(call(f, "read"), closed);
    EXPECT_EQ(call(f, "write", {S("x")}), closed);
    EXPECT_EQ(call(f, "seek", {I(0)}), closed);
    EXPECT_EQ(call(f, "tell"), closed);
    EXPECT_EQ(call(f, "getvalue"), closed);
    // flush and a second close are accepted on a closed stream, whereas reading, writing, seeking
    // and getvalue raise.
    EXPECT_EQ(call(f, "flush"), "None");
    EXPECT_EQ(call(f, "close"), "None");
    // The context manager: __enter__ gives the stream, __exit__ closes it.
    ov_obj_t g = new_stream(&ov_type_bytesio);
    EXPECT_EQ(call_method(g, "__enter__", {}), g);
    // __exit__ takes the three values describing an exception; None for each means the block ended
    // normally.
    EXPECT_EQ(call(g, "__exit__", {ov_const_none, ov_const_none, ov_const_none}), "None");
    EXPECT_EQ(call(g, "write", {B("x")}), closed);
}

TEST_F(TextTest, ConstructionAndPrinting) {
    // An integer argument adds no content: the stream starts out empty.
    EXPECT_EQ(call(new_stream(&ov_type_bytesio, {I(100)}), "getvalue"), "b''");
    EXPECT_EQ(outcome([] { return new_stream(&ov_type_bytesio, {I(1), I(2)}); }),
              "!TypeError: function expected at most 1 arguments, got 2");
    EXPECT_EQ(outcome([] { return new_stream(&ov_type_bytesio, {ov_const_none}); }),
              "!TypeError: object with buffer protocol required");
    ov_obj_t f = new_stream(&ov_type_stringio);
    // Only the prefix is compared because the address after it changes from run to run.
    EXPECT_EQ(print_to_string(f).substr(0, 15), "<io.StringIO 0x");
    EXPECT_EQ(print_to_string(new_stream(&ov_type_bytesio)).substr(0, 14), "<io.BytesIO 0x");
    // write reports bytes even for a text stream: three characters, two of them two bytes long,
    // make 5.
    EXPECT_EQ(call(f, "write", {S("\xc3\xa9t\xc3\xa9")}), "5"); // bytes written
    EXPECT_EQ(call(f, "getvalue"), "'\xc3\xa9t\xc3\xa9'");
    // The io module holds both types.
    ov_obj_t io = OV_OBJ_FROM_PTR(&ov_module_io);
    EXPECT_EQ(ov_load_attr(io, OV_QSTR_StringIO), OV_OBJ_FROM_PTR(&ov_type_stringio));
    EXPECT_EQ(ov_load_attr(io, OV_QSTR_BytesIO), OV_OBJ_FROM_PTR(&ov_type_bytesio));
    EXPECT_EQ(print_to_string(io), "<module 'io'>");
    // The message names the type "module", not the module "io" that was searched.
    EXPECT_EQ(outcome([&] { return ov_load_attr(io, OV_QSTR_split); }),
              "!AttributeError: 'module' object has no attribute 'split'");
}

TEST_F(TextTest, PrintingIntoAStream) {
    ov_obj_t f = new_stream(&ov_type_bytesio);
    // Pairs the stream with an adaptor function, so formatted printing ends up in the stream's own
    // write.
    ov_print_t print = {OV_OBJ_TO_PTR(f), ov_stream_write_adaptor};
    ov_printf(&print, "%d-%s", 42, "x");
    ov_obj_print_helper(&print, S("!"), PRINT_STR);
    EXPECT_EQ(call(f, "getvalue"), "b'42-x!'");
    EXPECT_EQ(outcome([] {
                  ov_get_stream_raise(OV_OBJ_NEW_SMALL_INT(1), OV_STREAM_OP_READ);
                  // Gives the lambda the object result that outcome expects; the call before it
                  // raises, so this is not reached.
                  return ov_const_none;
              }),
              "!OSError: stream operation not supported");
}

// A writable byte buffer, as readinto needs one.
struct test_buf_t {
    // The base must stay the first member: an object pointer is cast to this struct, and the type
    // is read from its start.
    ov_obj_base_t base;
    // Its size caps each readinto at six bytes.
    uint8_t data[6];
};

// Ignores the requested access flags and hands out the array itself, so readinto writes straight
// into data. Returning 0 reports success.
int test_buf_get(ov_obj_t o, ov_buffer_info_t *info, ov_uint_t) {
    test_buf_t *self = (test_buf_t *)OV_OBJ_TO_PTR(o);
    info->buf = self->data;
    info->len = sizeof(self->data);
    info->typecode = 'B';
    return 0;
}

OV_DEFINE_CONST_OBJ_TYPE(test_buf_type, OV_QSTR_bytearray, OV_TYPE_FLAG_NONE, buffer, test_buf_get);

TEST_F(TextTest, ReadInto) {
    ov_obj_t f = new_stream(&ov_type_bytesio, {B("abcdefgh")});
    test_buf_t buf = {{&test_buf_type}, {0}};
    ov_obj_t b = OV_OBJ_FROM_PTR(&buf);
    EXPECT_EQ(call(f, "readinto", {b}), "6");
    EXPECT_EQ(std::string((char *)buf.data, 6), "abcdef");
    // The optional count lowers the limit to one byte, so only data[0] changes and the other five
    // keep their old content.
    EXPECT_EQ(call(f, "readinto", {b, I(1)}), "1");
    EXPECT_EQ(buf.data[0], 'g');
    // The buffer has room for six bytes but only "h" is left; the call after it returns 0 for the
    // end.
    EXPECT_EQ(call(f, "readinto", {b}), "1");
    EXPECT_EQ(call(f, "readinto", {b}), "0");
    // A bytes object cannot be changed, so it is refused as a target although it can be read as a
    // buffer.
    EXPECT_EQ(call(f, "readinto", {B("xx")}), "!TypeError: object with buffer protocol required");
}

// A read-only stream that plays a script of chunks: "" stands for EAGAIN
// (nothing available now), "!" for an I/O error, the end for end of stream.
struct script_stream_t {
    ov_obj_base_t base;
    // Borrowed, not owned: the array and its strings must outlive the stream.
    const char *const *steps;
    size_t n_steps;
    size_t step;
    // Bytes of the current chunk already delivered; it goes back to 0 whenever step moves on.
    size_t off;
};

ov_uint_t script_read(ov_obj_t o, void *buf, ov_uint_t size, int *errcode) {
    script_stream_t *self = (script_stream_t *)OV_OBJ_TO_PTR(o);
    // Once the script is used up each read returns 0, which means end of stream.
    if (self->step >= self->n_steps) {
        return 0;
    }
    const char *chunk = self->steps[self->step];
    // A special step is consumed when it is reported, so a later read goes on with the next step
    // instead of failing forever.
    if (chunk[0] == '\0' || chunk[0] == '!') {
        self->step++;
        *errcode = chunk[0] == '!' ? 5 : OV_STREAM_EAGAIN;
        return OV_STREAM_ERROR;
    }
    size_t left = strlen(chunk) - self->off;
    // One read never crosses into the next chunk: a request for 4 on "ab", "cd" gets 2 bytes.
    // Joining the pieces is left to the stream methods under test.
    size_t n = size < left ? size : left;
    memcpy(buf, chunk + self->off, n);
    self->off += n;
    if (self->off == strlen(chunk)) {
        self->step++;
        self->off = 0;
    }
    return n;
}

// Only reading is provided. The null entries are what makes write and tell raise "stream operation
// not supported".
constexpr ov_stream_p_t script_stream_p = {OV_QSTR_protocol_stream, script_read, nullptr, nullptr, 0};
OV_DEFINE_CONST_OBJ_TYPE(script_stream_type, OV_QSTR_BytesIO, OV_TYPE_FLAG_ITER_SLOT_STREAM, protocol,
                         &script_stream_p);

// Owns the steps and the stream that plays them. s points into the vector and obj() points at s,
// so a Script must stay in place and its steps unchanged while it is in use.
struct Script {
    std::vector<const char *> steps;
    script_stream_t s;
    explicit Script(std::vector<const char *> st) : steps(std::move(st)) {
        s = {{&script_stream_type}, steps.data(), steps.size(), 0, 0};
    }
    ov_obj_t obj() { return OV_OBJ_FROM_PTR(&s); }
    // Looks the method up in the BytesIO type and calls it with the scripted stream as receiver,
    // so the shared method code runs over script_read.
    std::string run(const char *method, std::initializer_list<ov_obj_t> args = {}) {
        // Two slots for function and receiver and four for arguments. The loop below does not
        // check the count, so four is the limit.
        ov_obj_t block[2 + 4];
        block[0] = ov_obj_type_lookup_native(&ov_type_bytesio, qstr_from_str(method));
        block[1] = obj();
        size_t n = 0;
        for (ov_obj_t a : args) {
            block[2 + n++] = a;
        }
        return outcome([&] { return ov_call_method_n_kw(n, 0, block); });
    }
};

TEST_F(TextTest, NonBlockingStreams) {
    // Nothing available at once: None from every read method.
    EXPECT_EQ(Script({""}).run("readline"), "None");
    EXPECT_EQ(Script({""}).run("read"), "None");
    EXPECT_EQ(Script({""}).run("read", {I(4)}), "None");
    test_buf_t buf = {{&test_buf_type}, {0}};
    EXPECT_EQ(Script({""}).run("readinto", {OV_OBJ_FROM_PTR(&buf)}), "None");
    // Bytes before the EAGAIN are returned; the EAGAIN ends the data.
    EXPECT_EQ(Script({"ab", "", "cd"}).run("readline"), "b'ab'");
    // Even a read without a size stops at the EAGAIN; "cd" stays in the script.
    EXPECT_EQ(Script({"ab", "", "cd"}).run("read"), "b'ab'");
    EXPECT_EQ(Script({"ab", "", "cd"}).run("read", {I(4)}), "b'ab'");
    // Chunks are joined until the end of the stream.
    EXPECT_EQ(Script({"ab", "cd", "e\nf"}).run("read", {I(4)}), "b'abcd'");
    // The line spans three chunks and ends inside the last one, just after the newline.
    EXPECT_EQ(Script({"ab", "cd", "e\nf"}).run("readline"), "b'abcde\\n'");
    EXPECT_EQ(Script({"ab", "cd", "e\nf"}).run("readlines"), "[b'abcde\\n', b'f']");
    // Other errors raise.
    EXPECT_EQ(Script({"!"}).run("read"), "!OSError: [Errno 5] Input/output error");
    // The "a" already read is not returned: an I/O error raises even after some data, unlike
    // EAGAIN.
    EXPECT_EQ(Script({"a", "!"}).run("readline"), "!OSError: [Errno 5] Input/output error");
    // A read-only stream has no write.
    EXPECT_EQ(Script({}).run("write", {B("x")}), "!OSError: stream operation not supported");
    EXPECT_EQ(Script({}).run("tell"), "!OSError: stream operation not supported");
    // The large read grows its buffer chunk by chunk.
    std::string big(700, 'z');
    // The printed result is 700 characters plus b and two quotes. The "!" step shows that reading
    // stops once 700 bytes have arrived; one more read would raise.
    EXPECT_EQ(Script({big.c_str(), "!"}).run("read", {I(700)}).size(), 700u + 3);
    EXPECT_EQ(Script({big.c_str()}).run("read").size(), 700u + 3);
}

} // namespace
