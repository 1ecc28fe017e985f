# list building, indexing, slicing and sorting
def run():
    total = 0
    for rep in range(200):
        data = []
        for i in range(2000):
            data.append((i * 7919 + rep) % 10007)
        for i in range(len(data)):
            total += data[i]
        data.sort()
        total += sum(data[::100])
        squares = [x * x for x in data[:1000]]
        total += len(squares) + squares[-1]
    return total

print(run())
