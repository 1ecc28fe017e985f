# decimal text of a 5,000-digit integer
import sys

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)


def run():
    n = 7 ** 5916
    total = 0
    for i in range(200):
        s = str(n + i)
        total += len(s) + int(s[-3:])
    return total

print(run())
