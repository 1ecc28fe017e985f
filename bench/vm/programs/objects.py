# an object-heavy simulation: classes with methods, attribute loads and
# stores, a linked work queue and polymorphic calls
class Packet:
    def __init__(self, link, ident, kind):
        self.link = link
        self.ident = ident
        self.kind = kind
        self.count = 0
        self.data = [0, 0, 0, 0]

    def append_to(self, queue):
        self.link = None
        if queue is None:
            return self
        p = queue
        while p.link is not None:
            p = p.link
        p.link = self
        return queue


class Task:
    def __init__(self, ident, priority, queue):
        self.ident = ident
        self.priority = priority
        self.queue = queue
        self.done = 0

    def run(self, packet):
        self.done += 1
        return packet


class Worker(Task):
    def __init__(self, ident, priority, queue):
        Task.__init__(self, ident, priority, queue)
        self.dest = 1
        self.count = 0

    def run(self, packet):
        self.done += 1
        if packet is None:
            return None
        self.dest = 3 - self.dest
        packet.ident = self.dest
        packet.count = 0
        for i in range(4):
            self.count += 1
            if self.count > 26:
                self.count = 1
            packet.data[i] = self.count
        return packet


class Handler(Task):
    def __init__(self, ident, priority, queue):
        Task.__init__(self, ident, priority, queue)
        self.total = 0

    def run(self, packet):
        self.done += 1
        if packet is not None:
            self.total += packet.data[packet.count & 3] + packet.ident
            packet.count += 1
        return packet


def run():
    tasks = [Worker(0, 10, None), Handler(1, 20, None), Handler(2, 30, None), Task(3, 5, None)]
    queue = None
    for i in range(40):
        queue = Packet(None, i, i % 3).append_to(queue)
    steps = 0
    while steps < 60000:
        p = queue
        queue = p.link
        for t in tasks:
            p = t.run(p)
        queue = p.append_to(queue)
        steps += 1
    return steps, sum(t.done for t in tasks), tasks[1].total + tasks[2].total

print(run())
