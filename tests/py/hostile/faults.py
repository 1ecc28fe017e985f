# Small faults found by hostile programs: chained raises of user exception
# classes, isinstance with nested tuples, true division of big integers.


class AppError(Exception):
    pass


def chain(exc_type, cause):
    try:
        try:
            raise KeyError("inner")
        except KeyError:
            raise exc_type("outer") from cause
    except exc_type as e:
        return e


for exc_type in (ValueError, AppError):
    for cause in (TypeError("why"), None):
        e = chain(exc_type, cause)
        print(exc_type.__name__, repr(cause), e.__suppress_context__, repr(e.__cause__), repr(e.__context__))

# Assigning the links of a user exception reaches what printing reads.
e = AppError("x")
e.__cause__ = ValueError("set by hand")
print(e.__suppress_context__, repr(e.__cause__))
e.__suppress_context__ = False
print(e.__suppress_context__)
try:
    e.__cause__ = 5
except TypeError as t:
    print("TypeError", t)

# isinstance and issubclass take a class or a flat tuple of classes.
for args in ((1, (str, (int,))), (1, (int, 5)), (1, 5), (True, (bool,)), (1, ())):
    try:
        print(args, isinstance(*args))
    except TypeError as t:
        print(args, "TypeError", t)
for args in ((bool, (str, (int,))), (bool, (int, str))):
    try:
        print(args, issubclass(*args))
    except TypeError as t:
        print(args, "TypeError", t)

# True division of integers beyond the float range.
print(10**50 / 10**49, (1 << 1000) / (1 << 999), -(10**60) / 10**59, 10**40 / -(10**39))
print(10**50 / 10**20, 1 / 10**50, (2**200 + 1) / 2**200)
print((10**100 * 3) / 10**100, 2**1000 / 3**600, -(2**130) / -(2**3), 2**130 / 2**129)
for num, den in ((10**60, 10**10), (10**400, 1), (-(10**400), 3), (10**50, 7), (10**45, -(10**10))):
    try:
        print(num / den)
    except OverflowError as t:
        print("OverflowError", t)
try:
    print(10**60 / 0)
except ZeroDivisionError as t:
    print("ZeroDivisionError", t)
