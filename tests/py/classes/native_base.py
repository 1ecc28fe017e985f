# classes derived from native types
class MyList(list):
    def total(self):
        return sum(self)

m = MyList([1, 2, 3])
m.append(4)
print(len(m), m[0], m.total(), m)

class MyError(Exception):
    pass

class CodeError(Exception):
    def __init__(self, code):
        super().__init__("code", code)
        self.code = code

try:
    raise MyError("bad thing")
except Exception as e:
    print(type(e).__name__, e, repr(e), e.args)

try:
    raise CodeError(5)
except CodeError as e:
    print(e.code, e.args)

print(repr(MyError(1)), str(MyError()), isinstance(MyError(), Exception))

class Point(tuple):
    pass

pt = Point((1, 2))
print(len(pt), pt[1])

# Native code that takes any stream (json, msgpack, print's file) works on
# the native part of an instance of a class derived from a native stream,
# also two levels down, and a class's own write method is left to Python calls.
import io, json, msgpack

class Bytes(io.BytesIO):
    pass

class Deeper(Bytes):
    def write(self, data):
        return 0

for cls in (Bytes, Deeper):
    b = cls()
    json.dump([1, "x"], b)
    msgpack.pack({"k": 2}, b)
    b.seek(0)
    print(cls.__name__, b.read(8), msgpack.unpack(b), b.write(b"z"))

class Text(io.StringIO):
    pass

t = Text()
print("a", 1, file=t)
print(repr(t.getvalue()), json.loads(Text('{"n": 3}').read()))
