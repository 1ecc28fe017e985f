import a.b as c
from .. import x, y as z
from m import *
X = const(3)
_Y = const(4)
x = y = z = X + _Y
a, *b, c = range(10)
del a, b[1], c.d
assert x, "message"
global g
if x and not y or z:
    pass
elif x < y <= z != w:
    x += 1
else:
    x **= 2
while True:
    break
else:
    continue
for i in range(0, 10, -2):
    print(i)
for k, v in d.items():
    print(k, v, sep=", ", *rest, **kw)
with open("f") as f, g:
    f.write(b"\x00\xff")
try:
    raise ValueError("e") from None
except (TypeError, ValueError) as e:
    print(e)
except:
    raise
else:
    pass
finally:
    x = None
