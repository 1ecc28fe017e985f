# products of two 1,000-digit integers
def run():
    a = 7 ** 1183
    b = 3 ** 2095 + 1
    acc = 0
    for i in range(3000):
        acc ^= (a * b) & 0xFFFFFFFF
        a += 1
    return len(str(a)), len(str(b)), acc

print(run())
