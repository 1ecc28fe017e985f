# properties, __getattr__, __setattr__, descriptors and __set_name__
class Temp:
    def __init__(self):
        self._c = 0

    @property
    def celsius(self):
        return self._c

    @celsius.setter
    def celsius(self, v):
        if v < -273:
            raise ValueError("too cold")
        self._c = v

    @property
    def fahrenheit(self):
        return self._c * 9 // 5 + 32

t = Temp()
t.celsius = 100
print(t.celsius, t.fahrenheit)
try:
    t.celsius = -300
except ValueError as e:
    print("ValueError", e)
try:
    t.fahrenheit = 5
except AttributeError:
    print("read-only property")

class Lazy:
    def __getattr__(self, name):
        return "computed " + name

lz = Lazy()
lz.real = 1
print(lz.real, lz.other)

class Logged:
    def __setattr__(self, name, value):
        print("set", name, value)
        object.__setattr__(self, name, value)

lg = Logged()
lg.a = 1
print(lg.a)

class Desc:
    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, obj, objtype=None):
        return "desc " + self.name

class Owner:
    attr = Desc()

print(Owner().attr)

class Slots:
    pass

s = Slots()
s.x = 1
s.y = 2
print(sorted(s.__dict__.items()))

class A:
    pass

class B(A):
    pass

try:
    A.p = property(lambda self: 1)
except AttributeError as e:
    print("AttributeError", e)
