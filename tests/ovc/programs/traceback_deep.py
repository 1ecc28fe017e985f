# an uncaught exception raised several calls deep while the module is
# imported: the traceback names this file and every line
def level3(x):
    return {"a": 1}[x]


def level2(x):
    return level3(x) + 1


def level1(x):
    try:
        return level2(x)
    finally:
        print("unwinding level1")


print(level1("a"))
print(level1("missing"))
print("not reached")
