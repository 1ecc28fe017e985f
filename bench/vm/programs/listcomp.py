# list comprehensions: filters, nesting, over ranges and lists
def run():
    total = 0
    for rep in range(500):
        base = [i * 3 + rep for i in range(1000)]
        evens = [x for x in base if x & 1 == 0]
        pairs = [(x, y) for x in range(20) for y in range(x, 20)]
        total += len(evens) + sum([x // 2 for x in evens]) + len(pairs)
        total += sum([a * b for a, b in pairs if a != b])
        total += len({x % 97 for x in base})
        total += len({x: x + 1 for x in evens[:100]})
    return total

print(run())
