# dictionary stores and lookups with integer and string keys
def run():
    d = {}
    for i in range(2000):
        d[i] = i * 2
    keys = ["k%d" % i for i in range(200)]
    s = {}
    for k in keys:
        s[k] = len(k)
    total = 0
    for _ in range(30):
        for i in range(2000):
            total += d[i]
        for k in keys:
            total += s[k]
    return total

print(run())
