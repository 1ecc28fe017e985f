# an uncaught exception prints its traceback and ends the program with status 1
def inner():
    raise ValueError("out of range")

def middle():
    inner()

print("before")
middle()
print("not reached")
