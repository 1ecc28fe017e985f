# list, dict, set comprehensions and generator expressions
print([x * x for x in range(8) if x % 2 == 0])
print([(x, y) for x in range(3) for y in range(x)])
d = {k: k * 2 for k in "abc"}
print(sorted(d.items()))
s = {x % 3 for x in range(10)}
print(sorted(s))
print(sum(x for x in range(101)))
print(list(c.upper() for c in "tazmel"))
matrix = [[1, 2, 3], [4, 5, 6]]
print([[row[i] for row in matrix] for i in range(3)])
# the loop variable does not leak
i = "kept"
_ = [i for i in range(3)]
print(i)
