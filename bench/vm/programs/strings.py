# string building, joining, splitting and searching
def run():
    parts = []
    for i in range(5000):
        parts.append(str(i))
    text = ",".join(parts)
    pieces = text.split(",")
    count = 0
    for p in pieces:
        if p.startswith("1"):
            count += 1
    return count + len(text) + text.find("4999")

print(run())
