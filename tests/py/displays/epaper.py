# epaperdisplay.EPaperDisplay: construction checks (sequences whose length
# bytes run past their end are refused), the display slot, pacing of
# refreshes, and the properties.
import board, displayio, fourwire, epaperdisplay


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21, baudrate=4000000)
kw = dict(width=128, height=296, ram_width=128, ram_height=296, write_black_ram_command=0x24,
          refresh_display_command=0x20, set_column_window_command=0x44, set_row_window_command=0x45,
          address_little_endian=True, busy_pin=board.GP22, refresh_time=0.1, seconds_per_frame=0.5)
start = bytes([0x12, 0x80, 0x0A, 0x11, 0x01, 0x03])
stop = bytes([0x10, 0x01, 0x01])
# A length byte that claims more data than the sequence holds.
err(epaperdisplay.EPaperDisplay, bus, bytes([0x12, 0x05, 0x01]), stop, **kw)
err(epaperdisplay.EPaperDisplay, bus, start, bytes([0x10, 0x81, 0x01]), **kw)
err(epaperdisplay.EPaperDisplay, bus, start, stop, **dict(kw, refresh_display_command=bytes([0x22, 0x02, 0xF7])))
err(epaperdisplay.EPaperDisplay, bus, start, stop, **dict(kw, refresh_display_command="x"))
# With two-byte headers the same bytes read differently: 24 00 02 AA BB is one entry.
err(epaperdisplay.EPaperDisplay, bus, bytes([0x24, 0x00, 0x02, 0xAA]), stop, **dict(kw, two_byte_sequence_length=True))
err(epaperdisplay.EPaperDisplay, bus, start, stop, **dict(kw, rotation=45))
err(epaperdisplay.EPaperDisplay, 5, start, stop, **kw)
err(epaperdisplay.EPaperDisplay, bus, start, stop, **dict(kw, busy_pin=5))
d = epaperdisplay.EPaperDisplay(bus, bytes([0x24, 0x00, 0x02, 0xAA, 0xBB]), bytes([0x10, 0x00, 0x01, 0x01]),
                                **dict(kw, two_byte_sequence_length=True))
print(d.width, d.height, d.rotation, d.bus is bus, d.busy, d.time_to_refresh)
err(epaperdisplay.EPaperDisplay, bus, start, stop, **kw)
err(d.show, displayio.Group())
print(d.root_group is displayio.TAZMEL_TERMINAL)
g = displayio.Group()
d.root_group = g
print(d.root_group is g)
d.refresh()
err(d.refresh)
print(0.5 < d.time_to_refresh <= 0.6)
err(d.update_refresh_mode, bytes([0x01, 0x00, 0x7f]))
d.update_refresh_mode(bytes([0x12, 0x80, 0x00, 0x0A]), 2.5)
print(2.5 < d.time_to_refresh <= 2.6)
d.rotation = 90
print(d.width, d.height, d.rotation)
displayio.release_displays()
print(epaperdisplay.__name__)

# A time whose __float__ changes a sequence after its check: the sequence is
# checked and copied as it is once every argument is read.
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21, baudrate=4000000)
seq = bytearray(start)


class Spoiling:
    def __float__(self):
        seq.extend(bytes([0x22, 0x05]) + bytes(300))
        seq[-301:] = b""
        return 0.1


err(epaperdisplay.EPaperDisplay, bus, seq, stop, **dict(kw, refresh_time=Spoiling()))
d = epaperdisplay.EPaperDisplay(bus, start, stop, **kw)
seq = bytearray(start)
err(d.update_refresh_mode, seq, Spoiling())
displayio.release_displays()
