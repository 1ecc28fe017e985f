# dictionary stores and lookups with integer and string keys, set work
def run():
    d = {}
    for i in range(1000):
        d[i] = i * 2
    keys = ["k%d" % i for i in range(100)]
    s = {}
    for k in keys:
        s[k] = len(k)
    seen = set()
    total = 0
    for rep in range(1000):
        for i in range(1000):
            total += d[i]
        for k in keys:
            total += s[k]
        seen.add(rep % 17)
        total += len(seen)
    return total

print(run())
