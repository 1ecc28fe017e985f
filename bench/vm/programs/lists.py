# list building, indexing, slicing and sorting
def run():
    data = []
    for i in range(20000):
        data.append((i * 7919) % 10007)
    total = 0
    for i in range(len(data)):
        total += data[i]
    data.sort()
    total += sum(data[::100])
    squares = [x * x for x in data[:5000]]
    return total + len(squares) + squares[-1]

print(run())
