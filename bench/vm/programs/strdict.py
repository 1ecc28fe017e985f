# a dict of 500 string keys made at run time: stores, lookups, membership
def run():
    keys = ["name_%d" % i for i in range(500)]
    d = {}
    for k in keys:
        d[k] = 0
    total = 0
    for rep in range(1500):
        for k in keys:
            d[k] = d[k] + (rep & 7)
        for i in range(0, 500, 3):
            total += d[keys[i]] & 0xFF
        if ("name_%d" % rep) in d:
            total += 1
    return len(d), total

print(run())
