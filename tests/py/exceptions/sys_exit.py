# sys.exit with a status ends the program with that status, output intact
import sys
print("leaving")
try:
    sys.exit(3)
finally:
    print("finally still runs")
