# A push button on GP14 (to ground, with the pin's pull-up): the LED is lit
# while it is held, and each change is printed with the time it was seen.
import board
import digitalio
import time

button = digitalio.DigitalInOut(board.GP14)
button.switch_to_input(pull=digitalio.Pull.UP)
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output()

was_pressed = False
while True:
    pressed = not button.value
    if pressed != was_pressed:
        was_pressed = pressed
        led.value = pressed
        print("%s at %.3f" % ("pressed" if pressed else "released", time.monotonic()))
    time.sleep(0.001)
