# while and for loops with small-integer arithmetic
def run():
    total = 0
    i = 0
    while i < 1000000:
        total += i & 7
        i += 1
    for j in range(1000000):
        total ^= j
    return total

print(run())
