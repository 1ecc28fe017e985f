# closures, nonlocal and global
def counter():
    count = 0
    def inc(step=1):
        nonlocal count
        count += step
        return count
    return inc

c1 = counter()
c2 = counter()
print(c1(), c1(), c1(5), c2())

def make_adders():
    return [lambda x, i=i: x + i for i in range(4)]

print([add(10) for add in make_adders()])

def late_binding():
    fs = []
    for i in range(3):
        fs.append(lambda: i)
    return [f() for f in fs]

print(late_binding())

g = 1
def set_global():
    global g
    g = 42

set_global()
print(g)

def outer():
    x = "outer"
    def middle():
        def inner():
            return x
        return inner()
    return middle()

print(outer())

# a cell shared by two closures
def pair():
    v = []
    def push(x):
        v.append(x)
    def get():
        return v
    return push, get

push, get = pair()
push(1)
push(2)
print(get())

# class bodies do not close over their names
def scope_test():
    y = 5
    class K:
        y = 10
        z = y + 1
    return y, K.y, K.z

print(scope_test())
