# sorting with and without key functions
def run():
    total = 0
    for rep in range(30):
        data = [(i * 2654435761 + rep) % 100003 for i in range(3000)]
        a = sorted(data)
        b = sorted(data, key=lambda v: -v)
        data.sort(reverse=True)
        total += a[0] + a[-1] + b[0] + data[100]
    return total

print(run())
