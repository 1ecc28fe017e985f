# async functions driven by hand: await, async with, async for, exceptions
# through coroutines, and StopIteration values
class Later:
    def __init__(self, value):
        self.value = value

    def __await__(self):
        got = yield ("waiting", self.value)
        return self.value * 2 if got is None else got


class Resource:
    def __init__(self, log):
        self.log = log

    async def __aenter__(self):
        self.log.append("enter")
        return self

    async def __aexit__(self, t, v, tb):
        self.log.append("exit " + (t.__name__ if t else "-"))
        return t is KeyError


class Ticker:
    def __init__(self, n):
        self.n = n

    def __aiter__(self):
        return self

    async def __anext__(self):
        if self.n == 0:
            raise StopAsyncIteration
        self.n -= 1
        return await Later(self.n)


async def work(log):
    a = await Later(5)
    async with Resource(log) as r:
        log.append("inside")
        raise KeyError("swallowed")
    seen = []
    async for v in Ticker(3):
        seen.append(v)
    return a, seen, r is not None


def run(coro):
    steps = []
    try:
        while True:
            steps.append(coro.send(None))
    except StopIteration as e:
        return e.value, steps


log = []
print(run(work(log)))
print(log)


async def failing():
    await Later(1)
    raise ValueError("inside a coroutine")


try:
    run(failing())
except ValueError as e:
    print("ValueError", e)
