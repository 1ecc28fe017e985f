# The console on a bus display: laid out when the display is made, again
# when it turns, stopped by release_displays; the console group is the
# display's root until a program shows its own.
import board
import busdisplay
import displayio
import fourwire

splash = displayio.TAZMEL_TERMINAL


def layout():
    scroll, status = splash[0], splash[2]
    print(splash.scale, scroll.width, scroll.height, scroll.x, scroll.y, status.width, status.x, status.y)


bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=240, height=135)
print(display.root_group is splash)
layout()
display.rotation = 90
print(display.width, display.height)
layout()
display.rotation = 180
layout()
own = displayio.Group()
display.root_group = own
print(display.root_group is own)
displayio.release_displays()
print(splash[0].width, splash[0].height)
