# The same attribute and method sites run again and again while what they
# name changes: members added, removed and shadowing methods, methods
# replaced on the class, a property added later, instances of other classes
# and of native types at the same site.
class A:
    def m(self):
        return "A.m"

    def n(self):
        return "A.n"


class B(A):
    def m(self):
        return "B.m"


def call_m(o):
    return o.m()


def get_x(o):
    return o.x


def set_x(o, v):
    o.x = v


a = A()
b = B()
out = []
for i in range(6):
    out.append(call_m(a))
    out.append(call_m(b))
    if i == 1:
        a.m = lambda: "member"      # a member shadows the method
    if i == 2:
        del a.m                      # and goes again
    if i == 3:
        A.m = lambda self: "new A.m" # the class's function is replaced
    if i == 4:
        B.m = 5                      # no longer a function
        try:
            call_m(b)
        except TypeError as e:
            out.append("TypeError")
        B.m = lambda self: "new B.m"
print(out)

# Members: stores and loads through the same sites on different instances
# and classes, with deletions and a growing members table.
objs = [A(), B(), A()]
for k, o in enumerate(objs):
    set_x(o, k)
res = []
for rep in range(3):
    for k, o in enumerate(objs):
        res.append(get_x(o))
        set_x(o, get_x(o) + 10)
    del objs[1].x
    try:
        get_x(objs[1])
    except AttributeError:
        res.append("gone")
    set_x(objs[1], -1)
    for j in range(10):
        setattr(objs[0], "extra%d" % j, j)  # the table grows and moves
print(res)


# A property added to the class later takes over loads and stores.
class P:
    pass


p = P()
set_x(p, 1)
print(get_x(p))
P.x = property(lambda self: "prop", lambda self, v: print("setter", v))
print(get_x(p))
set_x(p, 7)
print(get_x(p), p.__dict__)


# Native types at one method site, and a user class with the same name.
class Appender:
    def append(self, v):
        print("Appender.append", v)


def add_one(target):
    target.append(1)
    return target


print(add_one([]), type(add_one(Appender())).__name__, add_one([0]))
# __class__ at a cached site.
def cls(o):
    return o.__class__.__name__


print([cls(o) for o in (a, b, [], "s", p)])
