# sys.exit with a status too big for the low-byte rule is a failure (1),
# never a truncation to 0 that would read as success.
import sys
print("exiting")
sys.exit(2**100)
