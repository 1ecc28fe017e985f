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
