#!/usr/bin/python3
# The figures of mpz_bench measured on CPython's integers the same way: the
# best time per call over 40 rounds of about 5 ms each, in microseconds.
import random
import sys
import timeit

sys.set_int_max_str_digits(0)
rng = random.Random(1)


def decimal(n):
    return int(str(rng.randrange(1, 10)) + "".join(str(rng.randrange(10)) for _ in range(n - 1)))


def best_us(stmt, env):
    timer = timeit.Timer(stmt, globals=env)
    reps = 1
    while timer.timeit(reps) < 0.005:
        reps *= 2
    return min(timer.repeat(40, reps)) / reps * 1e6


a, b = decimal(1000), decimal(1000)
x, y = decimal(5000), decimal(2500)
env = {"a": a, "b": b, "x": x, "y": y, "s": str(x)}
print("CPython %s" % sys.version.split()[0])
print("mul 1000 x 1000 decimal digits: %.2f us" % best_us("a * b", env))
print("str of 5000 decimal digits: %.2f us" % best_us("str(x)", env))
print("hex of 5000 decimal digits: %.2f us" % best_us("hex(x)", env))
print("int() of 5000 decimal digits: %.2f us" % best_us("int(s)", env))
print("divmod 5000 by 2500 decimal digits: %.2f us" % best_us("divmod(x, y)", env))
