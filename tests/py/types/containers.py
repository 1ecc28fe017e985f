# lists, tuples, dicts and sets as programs use them
l = [5, 3, 8]
l.append(1)
l.extend([9, 0])
l.insert(1, 7)
print(l, len(l), l.pop(), l.pop(0), l.index(8), l.count(3))
l.sort()
print(l, l[::-1], l[1:3], l[-2:], 3 in l, 42 in l)
l.remove(3)
del l[0]
l[0] = "x"
print(l, l * 2, [1] + [2])
nested = [[0] * 3 for _ in range(2)]
nested[0][1] = 5
print(nested)
t = (1, "two", 3.5)
print(t, t[1], len(t), t + (4,), t.index("two"), (1,) * 3)
d = {"a": 1}
d["b"] = 2
d.update(c=3)
print(sorted(d.keys()), sorted(d.values()), d.get("z", "no"), d.pop("a"), "a" in d, len(d))
print(sorted(d.items()), d.setdefault("e", 5), d["e"])
try:
    d["missing"]
except KeyError as e:
    print("KeyError", e)
s = {1, 2, 3}
s.add(4)
s.discard(1)
print(sorted(s), 2 in s, sorted(s | {9}), sorted(s & {2, 3, 7}), sorted(s - {2}))
print(sorted(set("hello")), frozenset([1, 2]) == frozenset([2, 1]))
print(list(range(3, 10, 2)), list(range(5, 0, -2)), len(range(100)), range(10)[3])
print(sorted({3: "c", 1: "a"}.items()), dict(zip("ab", [1, 2])) == {"a": 1, "b": 2})
from collections import OrderedDict, namedtuple, deque
od = OrderedDict()
od["z"] = 1
od["a"] = 2
print(list(od.keys()))
P = namedtuple("P", ["x", "y"])
p = P(1, y=2)
print(p, p.x + p.y, p[0])
q = deque((), 3)
for i in range(5):
    q.append(i)
print(list(q) if hasattr(q, "__iter__") else [q.popleft(), q.popleft(), q.popleft()])
