# if/elif/else, while and for with break, continue and else clauses
def classify(n):
    if n < 0:
        return "negative"
    elif n == 0:
        return "zero"
    elif n < 10:
        return "small"
    else:
        return "large"

for n in (-5, 0, 7, 10, 123):
    print(n, classify(n))

i = 0
total = 0
while i < 10:
    i += 1
    if i % 2:
        continue
    total += i
else:
    print("while else ran, total", total)

for x in range(5):
    if x == 3:
        print("break at", x)
        break
else:
    print("not reached")

for x in []:
    pass
else:
    print("empty for runs else")

# nested loops with break in the inner one
found = []
for a in range(1, 6):
    for b in range(1, 6):
        if a * b == 6:
            found.append((a, b))
            break
print(found)

# conditional expressions and chained comparisons
for v in (1, 5, 9):
    print(v, "mid" if 3 < v < 7 else "edge", 0 < v <= 5 < 10)

# truthiness of values
for v in (0, 1, "", "a", [], [0], (), None, 0.0, 2.5):
    print(repr(v), bool(v), not v)

# and/or return operands
print(0 or "x", 3 and 4, [] and 1, None or 0 or "last")

# counting loops over range() accept and refuse what range() does, with
# literal, variable and computed bounds, inside a function and outside
def count(start, end):
    seen = []
    for i in range(start, end):
        seen.append(i)
    for j in range(end):
        seen.append(-j)
    return seen

print(count(2, 4), count(True, 2))
for args in ((0, 2.0), ("1", 3), (0, None), (1.5, 3)):
    try:
        count(*args)
    except TypeError as e:
        print("TypeError", e)
n = 3
for i in range(n - 1, n + 1):
    print(i)
for i in range(0, 5, 2):
    print(i)
else:
    print("done", i)
