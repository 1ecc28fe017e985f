# time and random: conversions at the edges, sleeping, and the errors.
import random
import time

print(time.localtime(946684800))
print(time.mktime((2000, 1, 1, 0, 0, 0, 0, 0, 0)), time.mktime((2000, 1, 32, 0, 0, 0, 0, 0, 0)),
      time.mktime((2000, 13, 1, 0, 0, 0, 0, 0, 0)))
# 2100 is no leap year: February 28 is followed by March 1.
print(tuple(time.localtime(4107542400 - 1))[:3], tuple(time.localtime(4107542400))[:3])
# A float is cut to an int (2**30 is exact in the board's floats).
print(time.localtime(float(2 ** 30)) == time.localtime(2 ** 30), tuple(time.localtime(float(2 ** 30)))[:6])
t = time.struct_time((2000, 1, 1, 0, 0, 0, 5, 1, -1))
print(t.tm_year, t.tm_wday, t[7], t == (2000, 1, 1, 0, 0, 0, 5, 1, -1), isinstance(t, tuple), len(t))
print(time.struct_time([2001, 2, 3, 4, 5, 6, 0, 34, 0]).tm_mday)
print(time.mktime(time.localtime(1234567890)))
t0 = time.monotonic()
time.sleep(0.0004)
time.sleep(0)
time.sleep(0.05)
print(0.04 < time.monotonic() - t0 < 1)
print(type(time.monotonic_ns()), time.monotonic_ns() > 0)

def err(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

err(lambda: time.sleep(float("nan")))
err(lambda: time.sleep(float("inf")))
err(lambda: time.sleep(1e30))
err(lambda: time.sleep(-1))
err(lambda: time.sleep("1"))
err(lambda: time.time())
err(lambda: time.localtime())
err(lambda: time.localtime(None))
err(lambda: time.localtime(946684799))
err(lambda: time.localtime(2 ** 70))
err(lambda: time.mktime((1999, 1, 1, 0, 0, 0, 0, 0, 0)))
err(lambda: time.mktime((2000, 1, 1)))
err(lambda: time.mktime([2000, 1, 1, 0, 0, 0, 0, 0, 0]))
err(lambda: time.struct_time((1, 2)))
err(lambda: time.struct_time(5))
err(lambda: setattr(t, "tm_year", 5))

random.seed(1)
a = [random.getrandbits(32) for _ in range(5)]
random.seed(1)
print(a == [random.getrandbits(32) for _ in range(5)])
print(all(0 <= random.randrange(3, 9, 2) - 3 <= 4 and random.randrange(3, 9, 2) % 2 == 1 for _ in range(50)))
print(all(7 <= random.randint(7, 9) <= 9 for _ in range(50)), random.getrandbits(0))
print(all(0.0 <= random.random() < 1.0 for _ in range(50)), all(2 <= random.uniform(2, 3) <= 3 for _ in range(20)))
print(random.choice((42,)), random.randrange(-3, -2), random.randrange(10, 0, -5) in (10, 5))
err(lambda: random.getrandbits(33))
err(lambda: random.getrandbits(-1))
err(lambda: random.randrange(5, 5))
err(lambda: random.randrange(0))
err(lambda: random.randrange(0, 10, 0))
err(lambda: random.randrange(0, 10, -1))
err(lambda: random.randint(3, 2))
err(lambda: random.choice([]))
err(lambda: random.choice(5))
