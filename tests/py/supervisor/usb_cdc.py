# usb_cdc in a program: the console's Serial object, its stream methods and
# properties, the flags that take effect at the next USB bring-up, and a
# cleared console flag that silences console output at once.
import usb_cdc

c = usb_cdc.console
print(type(c) is usb_cdc.Serial, c is usb_cdc.console, usb_cdc.data)
print(c.timeout, c.write_timeout, c.in_waiting, c.out_waiting, c.connected)
for value in (0.25, 0, -3, None, 2):
    c.timeout = value
    c.write_timeout = value
    print(value, c.timeout, c.write_timeout)
for bad in (float("nan"), 1e30, "x"):
    try:
        c.timeout = bad
    except Exception as e:
        print(type(e).__name__, e)

# Nothing waits on the console: reads give what came within the timeout.
c.timeout = 0
print(c.read(5), c.readline(), c.readinto(bytearray(4)), c.read(0))
n = c.write(b"written raw\n")
m = c.write(bytearray(b"ab\n"))
print(n, m)
print(c.flush(), c.reset_output_buffer(), c.reset_input_buffer())
print("%s\n" % "to the console", file=c)

try:
    usb_cdc.Serial()
except TypeError as e:
    print("TypeError", e)
try:
    usb_cdc.nothing
except AttributeError as e:
    print("AttributeError", e)
try:
    usb_cdc.enable(True)
except TypeError as e:
    print("TypeError", e)

usb_cdc.disable()
print("not shown: the console channel is off")
usb_cdc.enable(console=True)
print("shown again", usb_cdc.console is c)
# The data channel comes with the next USB bring-up, not now.
print(usb_cdc.enable(console=True, data=True), usb_cdc.data)
