# Filters for noisy sensor readings, as a library to compile on the computer
# with ovc-cross and keep on the drive as /lib/filters.ovc (see the README):
# the board then imports it without compiling it.


class MovingAverage:
    """The mean of the last `size` readings."""

    def __init__(self, size):
        self.size = size
        self.window = []
        self.total = 0.0

    def add(self, reading):
        self.window.append(reading)
        self.total += reading
        if len(self.window) > self.size:
            self.total -= self.window.pop(0)
        return self.total / len(self.window)


class Median:
    """The median of the last `size` readings: one wild reading does not move it."""

    def __init__(self, size):
        self.size = size
        self.window = []

    def add(self, reading):
        self.window.append(reading)
        if len(self.window) > self.size:
            self.window.pop(0)
        ordered = sorted(self.window)
        middle = len(ordered) // 2
        if len(ordered) % 2:
            return ordered[middle]
        return (ordered[middle - 1] + ordered[middle]) / 2


def crossings(readings, level, hysteresis):
    """The indexes where the readings rise above level + hysteresis or fall
    below level - hysteresis, with the new state."""
    above = None
    for i, r in enumerate(readings):
        if above is not True and r > level + hysteresis:
            above = True
            yield i, "high"
        elif above is not False and r < level - hysteresis:
            above = False
            yield i, "low"
