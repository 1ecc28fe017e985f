# Large dicts of keys made at run time keep the order and contents that
# probing gives them, through stores, lookups, deletions, pops and growth.
def lcg(x):
    return (x * 1103515245 + 12345) & 0x3FFFFFFF


def check(seed, n_ops, kinds):
    d = {}
    x = seed
    digest = 0
    for op in range(n_ops):
        x = lcg(x)
        kind = kinds[x % len(kinds)]
        if kind == "s":
            k = "k%d" % (x % 700)
        elif kind == "i":
            k = x % 900
        else:
            k = ("key_" + str(x % 300))[:-1]
        x = lcg(x)
        action = x % 10
        if action < 6:
            d[k] = op
        elif action < 8:
            digest = (digest * 31 + (d.get(k, -1) & 0xFFFF)) & 0xFFFFFFF
            digest = (digest * 31 + (k in d)) & 0xFFFFFFF
        elif action < 9:
            d.pop(k, None)
        elif d:
            d.popitem()
        if op % 1500 == 0:
            print(len(d), list(d)[:6], list(d)[-3:])
    print(seed, kinds, len(d), digest)
    print(list(d.items())[:10])
    print(sum(hash(k) for k in d) & 0xFFFFFFF)


check(1, 3000, "s")
check(2, 3000, "si")
check(3, 3000, "sx")
check(4, 2000, "i")
# A float key that equals an integer key, and another float key: such keys
# are looked up by probing and the table goes on as before.
d = {"a%d" % i: i for i in range(200)}
d[3] = "three"
print(d[3.0], 3.0 in d, d.get("a150"), len(d))
d[2.5] = "t"
for i in range(200, 260):
    d["a%d" % i] = i
print(d[2.5], d["a255"], list(d)[195:205])
del d[3.0]
print(3 in d, len(d), list(d)[-3:])
