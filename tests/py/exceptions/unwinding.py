# Leaving blocks every way there is: break, continue and return through
# finally handlers, with blocks and except handlers, from inside loops that
# sit inside handlers, and the same in generators and coroutines.

log = []


class CM:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow

    def __enter__(self):
        log.append("enter " + self.name)
        return self

    def __exit__(self, t, v, tb):
        log.append("exit " + self.name + " " + (t.__name__ if t else "-"))
        return self.swallow


def show(title, value):
    print(title, value, log)
    log.clear()


def break_through_finally():
    for i in range(5):
        try:
            if i == 2:
                break
        finally:
            log.append("fin %d" % i)
    return i


def continue_through_with():
    total = 0
    for i in [1, 2, 3, 4]:
        with CM("c%d" % i):
            if i % 2:
                continue
            total += i
    return total


def return_through_two_finally():
    try:
        try:
            return "inner"
        finally:
            log.append("f1")
    finally:
        log.append("f2")


def return_from_loop_in_finally():
    try:
        log.append("body")
    finally:
        for x in ["a", "b"]:
            return x


def return_from_loop_in_nested_finally():
    try:
        try:
            pass
        finally:
            for x in (1, 2):
                return x * 10
    finally:
        log.append("outer")


def break_in_finally():
    for i in range(3):
        try:
            raise ValueError(i)
        finally:
            break
    return i


def return_overrides_exception():
    try:
        raise KeyError("lost")
    finally:
        return "finally wins"


def with_swallows():
    with CM("s", swallow=True):
        raise ValueError("swallowed")
    return "after"


def with_in_except_in_loop():
    out = []
    for i in range(4):
        try:
            if i == 1:
                raise ValueError
            out.append(i)
        except ValueError:
            with CM("h"):
                continue
        else:
            if i == 3:
                break
    return out


def nested_with_return():
    with CM("a"), CM("b"):
        for y in "xy":
            with CM(y):
                return y


def except_as_then_return():
    try:
        raise TypeError("t")
    except TypeError as e:
        for k in [e]:
            return type(k).__name__


def gen():
    try:
        for i in range(10):
            try:
                yield i
            finally:
                log.append("g%d" % i)
    finally:
        log.append("gen done")


show("break", break_through_finally())
show("continue", continue_through_with())
show("return", return_through_two_finally())
show("loop in finally", return_from_loop_in_finally())
show("loop in nested finally", return_from_loop_in_nested_finally())
show("break in finally", break_in_finally())
show("override", return_overrides_exception())
show("swallow", with_swallows())
show("except with", with_in_except_in_loop())
show("nested with", nested_with_return())
show("except as", except_as_then_return())
g = gen()
show("gen", [next(g), next(g)])
g.close()
show("closed", None)
show("gen list", [x for x in gen() if x < 3][:2])


class ACM:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow

    async def __aenter__(self):
        log.append("aenter " + self.name)
        return self

    async def __aexit__(self, t, v, tb):
        log.append("aexit " + self.name + " " + (t.__name__ if t else "-"))
        return self.swallow


async def async_paths():
    out = []
    async with ACM("plain"):
        out.append(1)
    async with ACM("swallow", True):
        raise ValueError("x")
    try:
        async with ACM("raise"):
            raise KeyError("k")
    except KeyError:
        out.append("caught")
    for i in range(3):
        async with ACM("loop%d" % i):
            if i == 0:
                continue
            if i == 1:
                break
    try:
        async with ACM("outer"), ACM("inner", True):
            raise IndexError("both")
        out.append("inner swallowed")
    finally:
        out.append("fin")
    try:
        async with BadExit("bad"):
            raise ValueError("first")
    except RuntimeError as e:
        out.append(str(e))
    for i in range(3):
        try:
            async with ACM("t%d" % i):
                break
        finally:
            out.append("tf%d" % i)
    async with ACM("ret"):
        return out


class BadExit(ACM):
    async def __aexit__(self, t, v, tb):
        log.append("bad exit")
        raise RuntimeError("from exit")


def run(coro):
    try:
        coro.send(None)
    except StopIteration as e:
        return e.value
    raise RuntimeError("coroutine did not finish")


show("async", run(async_paths()))
