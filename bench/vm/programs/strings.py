# string building, joining, splitting and searching
def run():
    count = 0
    for rep in range(400):
        parts = []
        for i in range(500):
            parts.append(str(i + rep))
        text = ",".join(parts)
        pieces = text.split(",")
        for p in pieces:
            if p.startswith("1"):
                count += 1
        count += len(text) + text.find("999")
        count += len("%d-%s" % (rep, pieces[rep]))
    return count

print(run())
