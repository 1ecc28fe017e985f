# try/except/else/finally, raise from, re-raise, nesting and exceptions
# crossing several frames
def div(a, b):
    return a // b

def outer(a, b):
    try:
        return div(a, b)
    finally:
        print("finally in outer")

try:
    outer(1, 0)
except ZeroDivisionError:
    print("caught ZeroDivisionError from two frames down")

for v in (1, 0, "x"):
    try:
        r = 10 // v
    except ZeroDivisionError:
        print("zero")
    except TypeError as e:
        print("type error")
    else:
        print("else", r)
    finally:
        print("finally", repr(v))

def finally_return():
    try:
        return "try"
    finally:
        print("cleanup runs before the return")

print(finally_return())

def finally_overrides():
    try:
        raise ValueError
    finally:
        return "finally wins"

print(finally_overrides())

try:
    try:
        raise KeyError("k")
    except KeyError:
        raise
except KeyError as e:
    print("re-raised", repr(e))

try:
    try:
        {}["missing"]
    except KeyError as e:
        raise RuntimeError("wrapped") from e
except RuntimeError as e:
    print(e, type(e.__cause__).__name__)

try:
    raise ValueError
except (TypeError, ValueError) as e:
    print("tuple match", type(e).__name__)

class Base(Exception):
    pass

class Derived(Base):
    pass

try:
    raise Derived("d")
except Base as e:
    print("caught by base", e)

# the exception name is unbound after the handler
try:
    raise ValueError
except ValueError as err:
    pass
try:
    err
except NameError:
    print("err is gone")

# loops with break and continue through finally
for i in range(3):
    try:
        if i == 1:
            continue
        if i == 2:
            break
        print("body", i)
    finally:
        print("finally", i)

def gen_cleanup():
    try:
        yield 1
        yield 2
    finally:
        print("generator cleanup")

gc_gen = gen_cleanup()
for v in gc_gen:
    print(v)
    break
gc_gen.close()

e = ValueError("msg", 1)
print(e.args, str(e), repr(e))
print(str(KeyError("k")), repr(StopIteration(5).value))
try:
    raise StopIteration
except StopIteration as e:
    print("value", e.value)
try:
    assert 1 == 2, "assert message"
except AssertionError as e:
    print("AssertionError", e)
try:
    undefined_name
except NameError as e:
    print("NameError", e)
try:
    [1][5]
except IndexError as e:
    print("IndexError", e)
