# closures, keyword arguments and default values
def make(k):
    def f(x, scale=2, *, bias=0):
        return x * scale + k + bias
    return f

def run():
    f = make(3)
    total = 0
    for i in range(200000):
        total += f(i, bias=1) + f(i, 3)
    return total

print(run())
