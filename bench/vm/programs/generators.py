# generator resumption and generator expressions
def gen(n):
    for i in range(n):
        yield i * 2

def run():
    total = 0
    for v in gen(500000):
        total += v
    total += sum(x & 15 for x in range(250000))
    return total

print(run())
