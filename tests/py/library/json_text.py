# json: writing through the print machinery's JSON kind, and the lenient
# single-pass reader, its streams and its refusals.
import io
import json

def attempt(f, *args, **kw):
    try:
        print(repr(f(*args, **kw)))
    except Exception as e:
        print(type(e).__name__, e)

print(json.dumps({"a": [1, None]}), json.dumps([1, 2], separators=(",", ":")))
print(json.dumps((True, False, "q\"\\\n\r\t\x01é", -3, 2**70, 0.5, {"k": {}})))
print(json.dumps({1: 2, None: [], 1.5: "x"}), json.dumps([], separators=("; ", "=")), json.dumps({"a": 1}, separators=("; ", "=")))
attempt(json.dumps, b"x")
attempt(json.dumps, [1, {2}])
attempt(json.dumps, [1], separators=(",",))
attempt(json.dumps, [1], separators=",:")
s = io.StringIO()
print(json.dump({"x": [1.25, "y"]}, s), s.getvalue())
attempt(json.dump, 1, 5)

for text in ("[1,2,]", "[1 2]", "[1}", "{1: 2}", '{"a" 1}', " 5 ", "-0", "1e3", "-2.5E-3", "123456789012345678901234567890",
             '"\\u00e9\\u20ac"', '"\\ud834\\udd1e"', '"\\/\\q\\"\\\\\\b\\f\\n\\r\\t"', "true", "[false, null, {}]",
             '{"a": {"b": [1, {"c": []}]}, "d": 2}', "[[[]]]", "\t\n\r [ ] \n", '"\\u0000"', b'["\xc3\xa9"]', b'"\xf4\x8f\xbf\xbf\xef\xbf\xbd"',
             bytearray(b"[1]")):
    print(repr(text), end=" ")
    attempt(json.loads, text)
for text in ("{[1]: 2}", "5 x", "tru", "nul", "", "   ", "]", "[1", '"abc', "@", "[1] [2]", '{"a": {}}}',
             '"\\u12"', '"\\u12g4"', '"\\uzzzz"', '"\\ud834"', '"\\udd1e"', '"\\ud834\\u0041"', '"\\ud834x"',
             b'"\xff"', b'"\xc3"', b'"\xed\xa0\x80"', b'"\xc0\x80"', b'"\xf4\x90\x80\x80"', b'"\xe2\x82"', '"\\', '"\\u', "--1", "1.2.3"):
    print(repr(text), end=" ")
    attempt(json.loads, text)
attempt(json.loads, 5)

# load leaves what follows the value unread.
s = io.BytesIO(b'5 x')
print(json.load(s), s.read())
s = io.BytesIO(b'{"a": [1, 2]} tail')
print(json.load(s), s.read())
s = io.StringIO('"str" [1]')
print(json.load(s), json.load(s))
attempt(json.load, io.BytesIO(b"[1, 2"))

# Objects that are not streams are read in 64-byte chunks through readinto.
class Chunks:
    def __init__(self, data, counts=None):
        self.data = data
        self.counts = counts
        self.calls = 0
    def readinto(self, buf):
        self.calls += 1
        if self.counts is not None:
            return self.counts.pop(0)
        n = min(len(buf), len(self.data))
        buf[:n] = self.data[:n]
        self.data = self.data[n:]
        return n

c = Chunks(json.dumps(list(range(40))).encode())
print(json.load(c) == list(range(40)), c.calls)
attempt(json.load, Chunks(b"", [None]))
# A count the method made up is refused, not trusted.
attempt(json.load, Chunks(b"", [65]))
attempt(json.load, Chunks(b"", [-1]))
attempt(json.load, Chunks(b"", [0]))
attempt(json.load, object())

# A method that resizes its buffer: what it filled is read from where the
# buffer now is, and a count beyond it is refused.
class Resizing:
    def __init__(self):
        self.calls = 0
    def readinto(self, buf):
        self.calls += 1
        if self.calls > 1:
            return 0
        buf.extend(b" " * 200)
        buf[:7] = b"[1, 22]"
        return 7
print(json.load(Resizing()))
class Shrinking:
    def readinto(self, buf):
        buf[:] = b"[1]"
        return 64
attempt(json.load, Shrinking())

# Deep nesting takes heap, not machine stack.
deep = json.loads("[" * 2000 + "]" * 2000)
n = 0
while deep:
    deep = deep[0]
    n += 1
print(n)
# Writing a structure nested past the stack's bound is refused.
deep = json.loads("[" * 2000 + "]" * 2000)
attempt(json.dumps, deep)
print(len(json.dumps(json.loads("[" * 50 + "]" * 50))))
