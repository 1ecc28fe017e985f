# rotaryio: the encoder's count follows the knob's timeline; divisors,
# positions and the errors.
import board
import rotaryio
import time

def until(t):
    while time.monotonic() < t:
        time.sleep(0.01)

enc = rotaryio.IncrementalEncoder(board.GP10, board.GP11)
print(enc.position, enc.divisor)
until(0.35)
print("after three clockwise", enc.position)
until(0.55)
print("after one back", enc.position)
enc.position = 10
enc.divisor = 1
until(0.75)
# Two detents are eight quarter steps: with divisor 1, eight counts.
print("divisor 1", enc.position)

def err(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

for d in (0, 128, 256, -4):
    err(lambda: setattr(enc, "divisor", d))
    err(lambda: rotaryio.IncrementalEncoder(board.GP12, board.GP13, divisor=d))
print(enc.divisor)
err(lambda: rotaryio.IncrementalEncoder(board.GP12, 5))
err(lambda: rotaryio.IncrementalEncoder(board.GP12))
enc.deinit()
enc.deinit()
err(lambda: enc.position)
err(lambda: setattr(enc, "divisor", 2))
with rotaryio.IncrementalEncoder(board.GP12, board.GP13, divisor=2) as e2:
    print(e2.divisor, e2.position)
err(lambda: e2.position)
