#!/usr/bin/python3
# The figures of int_bench measured on CPython's integers the same way: the
# best time per operation over 40 rounds of about 5 ms each, in microseconds.
import random
import sys
import timeit

sys.set_int_max_str_digits(0)
rng = random.Random(1)


def decimal(n):
    return str(rng.randrange(1, 10)) + "".join(str(rng.randrange(10)) for _ in range(n - 1))


def best_us(stmt, env):
    timer = timeit.Timer(stmt, globals=env)
    reps = 1
    while timer.timeit(reps) < 0.005:
        reps *= 2
    return min(timer.repeat(40, reps)) / reps * 1e6


a, b = int(decimal(1000)), int(decimal(1000))
s = decimal(5000)
x, y = int(s), int(decimal(2500))
env = {"a": a, "b": b, "x": x, "y": y, "s": s}
print("CPython %s" % sys.version.split()[0])
print("a * b, 1000 x 1000 decimal digits: %.2f us" % best_us("a * b", env))
print("str(x), 5000 decimal digits: %.2f us" % best_us("str(x)", env))
print("hex(x), 5000 decimal digits: %.2f us" % best_us("hex(x)", env))
print("int(s), 5000 decimal digits: %.2f us" % best_us("int(s)", env))
print("divmod(x, y), 5000 by 2500 decimal digits: %.2f us" % best_us("divmod(x, y)", env))
print("x + y, 5000 and 2500 decimal digits: %.2f us" % best_us("x + y", env))
print("x + 1, 5000 decimal digits and a small int: %.2f us" % best_us("x + 1", env))
