# string building: join, slicing, formatting with %, format() and f-strings
def run():
    total = 0
    for rep in range(900):
        rows = []
        for i in range(60):
            name = "item%03d" % i
            rows.append("{}={:>6}|{}".format(name, i * rep, name[-4:] + name[1:3]))
            rows.append(f"{rep}:{i:04d}:{name.upper()}")
        text = "\n".join(rows)
        lines = text.splitlines()
        total += len(text) + len(lines)
        for line in lines[::7]:
            total += len(line[2:-2].strip()) + line.count("0")
        total += len(" ".join(reversed(lines[:10])).replace("item", "x"))
    return total

print(run())
