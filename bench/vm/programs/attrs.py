# attribute loads and stores, method calls on instances
class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def step(self, dx):
        self.x += dx
        self.y -= dx
        return self.x + self.y

def run():
    p = Point(1, 2)
    acc = 0
    for i in range(400000):
        acc += p.step(i & 3)
    return acc

print(run())
