# float arithmetic in a loop: a polynomial over a grid of binary fractions
# (exact in single and double precision, so both interpreters agree)
def run():
    inside = 0
    total = 0.0
    for i in range(960):
        y = -2.5 + (i % 320) * 0.015625
        for j in range(320):
            x = -2.5 + j * 0.015625
            v = x * x * 0.5 + y * y * 1.5 - x * y * 0.25
            if v < 1.0:
                inside += 1
                total += v / 2.0
    return inside, int(total)

print(run())
