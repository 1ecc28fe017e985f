@decorator
@orvane.bytecode
def f(a, b=1, *args, c, d=2, **kwargs) -> int:
    """doc"""
    x = 1
    def g():
        nonlocal x
        x += 1
        return lambda y=x: y * 2
    yield from g()
    return (yield x)

class C(Base, metaclass=Meta):
    attr: int = 5
    def method(self, *, k):
        super().method(k)
        return super()

async def co():
    await thing()
    async for x in aiter():
        print(x)
    async with lock as l:
        pass
