# Pins and digital I/O: names and printing, directions, pulls, drive modes,
# and levels seen through a wire and a button.
import board
import digitalio
import microcontroller

print(board.GP26, board.A0, microcontroller.pin.P_26, microcontroller.pin.P_29, board.LED, board.LED0)
print(board.board_id, board.GP0 is microcontroller.pin.P_00, board.GP26_A0 is board.A0)
print(type(board.GP0), microcontroller.Pin is type(board.GP0))
for name in ("GP23", "GP24", "GP29"):
    print(name, hasattr(board, name))

out = digitalio.DigitalInOut(board.GP2)
print(out.direction, out.pull)
inp = digitalio.DigitalInOut(board.GP3)
out.switch_to_output(value=True)
print(out.value, out.drive_mode, inp.value)
out.value = False
print(out.value, inp.value)
out.value = 1
print(inp.value)
# Direction.OUTPUT always drives low, push-pull.
out.direction = digitalio.Direction.OUTPUT
print(out.value, inp.value, out.drive_mode)
# Open drain: released high, the input's pull decides.
out.switch_to_output(value=True, drive_mode=digitalio.DriveMode.OPEN_DRAIN)
inp.switch_to_input(pull=digitalio.Pull.UP)
print(out.drive_mode, inp.pull, inp.value)
inp.pull = digitalio.Pull.DOWN
print(inp.pull, inp.value)
out.value = False
inp.pull = digitalio.Pull.UP
print(inp.value)
out.switch_to_output(drive_mode=3)
print(out.drive_mode)
# The same pin twice: no pin is ever in use.
again = digitalio.DigitalInOut(board.GP2)
print(again.direction)

# A pressed button pulls its pin low against the pull-up.
btn = digitalio.DigitalInOut(board.GP6)
btn.switch_to_input(pull=digitalio.Pull.UP)
print("button", btn.value)

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

err(lambda: setattr(inp, "value", True))
err(lambda: inp.drive_mode)
err(lambda: setattr(out, "pull", digitalio.Pull.UP))
err(lambda: out.pull)
err(lambda: setattr(inp, "pull", 1))
err(lambda: setattr(out, "direction", 5))
err(lambda: digitalio.DigitalInOut(5))
err(lambda: digitalio.DigitalInOut())
err(lambda: digitalio.DigitalInOut(board.GP2, board.GP3))
err(lambda: digitalio.Direction())
err(lambda: microcontroller.Pin())

with digitalio.DigitalInOut(board.GP7) as d:
    d.switch_to_output()
err(lambda: d.value)
d.deinit()
try:
    with digitalio.DigitalInOut(board.GP8) as d2:
        raise KeyError("inside")
except KeyError:
    pass
err(lambda: d2.direction)
print(digitalio.Direction.INPUT, digitalio.Direction.OUTPUT, digitalio.DriveMode.PUSH_PULL,
      digitalio.DriveMode.OPEN_DRAIN, digitalio.Pull.UP, digitalio.Pull.DOWN)
print(digitalio.Pull.UP is digitalio.Pull.UP, digitalio.Pull.UP == digitalio.Pull.DOWN)
