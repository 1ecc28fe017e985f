# User special methods that change a container while a native operation on
# it runs (a lookup probing its table, an update, a comparison, a walk): the
# operation finishes on the container as it now is, or raises, and nothing
# it held on to is used after it moved. Run in the build that collects before
# every allocation, a freed table is reused at once.

armed = {}


def arm(action, on="eq"):
    """The next Key.__eq__ (or __hash__) called runs action, once."""
    armed[on] = action


def fire(on):
    act = armed.pop(on, None)
    if act:
        act()


class Key:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        fire("hash")
        return self.n % 3  # few buckets: probes meet other keys

    def __eq__(self, other):
        fire("eq")
        return isinstance(other, Key) and self.n == other.n

    def __lt__(self, other):
        return self.n < other.n

    def __repr__(self):
        return "K%d" % self.n


def filled(d, n=12):
    for i in range(n):
        d[Key(i)] = i
    return d


def grow(d):
    for i in range(100, 160):
        d[Key(i)] = i


def keys(n=12):
    return {Key(i) for i in range(n)}


cases = []


def case(f):
    cases.append(f)
    return f


@case
def dict_get_clears():
    d = filled({})
    arm(lambda: d.clear())
    return d.get(Key(5)), len(d)


@case
def dict_store_clears():
    d = filled({})
    arm(lambda: d.clear())
    d[Key(7)] = "x"
    return sorted(d.values(), key=str)


@case
def dict_store_grows():
    d = filled({})
    arm(lambda: grow(d))
    d[Key(4)] = "x"
    return len(d), d[Key(4)]


@case
def dict_delete_clears():
    d = filled({})
    arm(lambda: d.clear())
    try:
        del d[Key(8)]
    except KeyError:
        return "KeyError", len(d)
    return len(d)


@case
def dict_hash_clears():
    d = filled({})
    arm(lambda: d.clear(), "hash")
    d[Key(2)] = 1
    return len(d)


@case
def dict_pop_regrows():
    d = filled({})
    arm(lambda: (d.clear(), grow(d)))
    return d.pop(Key(10), None), len(d)


@case
def dict_setdefault_clears():
    d = filled({})
    arm(lambda: d.clear())
    d.setdefault(Key(3), "v")
    return list(d.values())


@case
def dict_contains_clears():
    d = filled({})
    arm(lambda: d.clear())
    return Key(6) in d, len(d)


@case
def dict_update_grows_source():
    src = filled({})
    dst = filled({}, 3)
    arm(lambda: grow(src))
    dst.update(src)
    return len(dst) >= 12


@case
def dict_update_clears_target():
    dst = filled({})
    src = {Key(1): "a", Key(30): "b"}
    arm(lambda: dst.clear())
    dst.update(src)
    return len(dst)


@case
def dict_equal_clears_other():
    a = filled({})
    b = filled({})
    a[Key(11)] = Key(0)
    b[Key(11)] = Key(0)
    arm(lambda: b.clear())
    return a == b


@case
def dict_repr_clears():
    d = {}

    class R:
        def __repr__(self):
            d.clear()
            return "R"

    d[1] = R()
    d[2] = R()
    return repr(d)


@case
def ordered_dict_lookup_clears():
    from collections import OrderedDict

    d = filled(OrderedDict())
    arm(lambda: d.clear())
    d[Key(9)] = "x"
    return list(d.values())


@case
def ordered_dict_lookup_pops():
    from collections import OrderedDict

    d = filled(OrderedDict())
    arm(lambda: [d.popitem() for _ in range(6)])
    return d.get(Key(11)), len(d)


@case
def ordered_dict_equal_clears():
    from collections import OrderedDict

    a = filled(OrderedDict())
    b = filled(OrderedDict())
    arm(lambda: b.clear())
    return a == b


@case
def dict_comprehension_key_clears_source():
    d = filled({})
    arm(lambda: d.clear())
    return len({k: v for k, v in d.items()})


@case
def set_add_clears():
    s = keys()
    arm(lambda: s.clear())
    s.add(Key(4))
    return len(s)


@case
def set_add_grows():
    s = keys()
    arm(lambda: s.update(Key(i) for i in range(100, 160)))
    s.add(Key(4))
    return len(s)


@case
def set_hash_clears():
    s = keys()
    arm(lambda: s.clear(), "hash")
    s.add(Key(5))
    return len(s)


@case
def set_discard_refills():
    s = keys()
    arm(lambda: (s.clear(), s.update(Key(i) for i in range(200, 203))))
    s.discard(Key(7))
    return len(s)


@case
def set_contains_clears():
    s = keys()
    arm(lambda: s.clear())
    return Key(9) in s, len(s)


@case
def set_intersection_update_clears():
    s = keys()
    arm(lambda: s.clear())
    s.intersection_update([Key(1), Key(2), Key(3)])
    return len(s)


@case
def set_difference_clears_other():
    s = keys()
    t = {Key(1), Key(2)}
    arm(lambda: t.clear())
    return len(s - t) >= 10


@case
def set_subset_clears():
    s = keys()
    t = keys()
    arm(lambda: t.clear())
    return s <= t, s == t


@case
def set_symmetric_difference_clears():
    s = keys()
    t = {Key(3), Key(40)}
    arm(lambda: s.clear())
    s ^= t
    return len(s)


@case
def frozenset_build_clears_source():
    src = [Key(i) for i in range(12)] * 2
    arm(lambda: src.clear())
    return len(frozenset(src)) >= 1


@case
def globals_key_clears_namespace():
    ns = {"a": 1}
    ns[Key(0)] = 2
    arm(lambda: ns.clear())
    try:
        exec("a", ns)
    except NameError:
        return "NameError"
    return "found"


@case
def list_index_clears():
    l = [Key(i) for i in range(12)]
    arm(lambda: l.clear())
    try:
        return l.index(Key(8))
    except ValueError:
        return "ValueError"


@case
def list_sort_key_clears():
    l = [Key(i) for i in range(12)]
    try:
        l.sort(key=lambda k: (l.clear(), k.n)[1])
    except ValueError as e:
        return "ValueError"
    return len(l)


@case
def min_max_over_view_clears():
    d = filled({})
    a = max(d.keys(), key=lambda k: (d.clear(), k.n)[1])
    d = filled({})
    b = min(d.values(), key=lambda v: (grow(d), v)[1])
    return a, b


@case
def sorted_view_clears():
    d = filled({})
    return len(sorted(d.items(), key=lambda kv: (d.clear(), kv[1])[1]))


@case
def deque_extend_from_itself():
    from collections import deque

    q = deque((), 8)

    def gen():
        for i in range(20):
            q.append(i)
            yield i

    q.extend(gen())
    return list(q)


@case
def bytearray_extend_mutating():
    b = bytearray(b"abc")

    def gen():
        for i in range(40):
            b.extend(b"xy")
            yield 65

    b.extend(gen())
    return len(b)


for f in cases:
    try:
        print(f.__name__, f())
    except Exception as e:
        print(f.__name__, "raised", type(e).__name__)
