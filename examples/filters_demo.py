# Smooths a run of temperature readings with the filters library. Compile
# examples/filters.py with ovc-cross and copy filters.ovc to /lib on the
# drive first (see the README); then this program imports the compiled file.
import filters

readings = [20.0, 20.5, 35.0, 21.0, 20.8, 21.2, 5.0, 21.1, 22.9, 23.4, 23.1, 19.0]
average = filters.MovingAverage(4)
median = filters.Median(3)
for r in readings:
    print(r, round(average.add(r), 3), median.add(r))
print(list(filters.crossings(readings, 21.0, 1.0)))
print(filters.__file__)
