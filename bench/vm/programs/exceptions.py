# exceptions raised and caught in a loop, in the same and in called functions
class AppError(Exception):
    pass


def check(i):
    if i % 3 == 0:
        raise AppError(i)
    if i % 3 == 1:
        raise KeyError(i)
    return i


def run():
    caught = 0
    d = {}
    for i in range(60000):
        try:
            check(i)
        except AppError as e:
            caught += e.args[0] & 1
        except KeyError:
            caught += 2
        try:
            d[i]
        except KeyError:
            caught += 1
        finally:
            caught += 1
    return caught

print(run())
