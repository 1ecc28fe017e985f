# The console group laid out for displays of several sizes (the terminal
# restarted by supervisor.reset_terminal, no display needed), and the scale
# setting, whose values outside 1-127 are ignored.
import displayio, supervisor, os
splash = displayio.TAZMEL_TERMINAL
def show(w, h):
    supervisor.reset_terminal(w, h)
    scroll, logo, status = splash[0], splash[1], splash[2]
    print(w, h, "scale", splash.scale, "status", status.width, status.x, status.y,
          "scroll", scroll.width, scroll.height, scroll.x, scroll.y, "logo", logo.x, logo.y, logo.width, logo.tile_width)
for w, h in [(320, 240), (240, 135), (800, 480), (128, 64), (12, 20), (0, 0)]:
    show(w, h)
print(len(splash))
try:
    splash.append(displayio.Group())
except Exception as e:
    print(type(e).__name__, e)
for value in ["3", "0", "-2", "500", '"big"']:
    with open("/settings.toml", "w") as f:
        f.write("TAZMEL_TERMINAL_SCALE = %s\n" % value)
    print(value, end=" ")
    show(320, 240)
os.remove("/settings.toml")
# The console's palettes and bitmaps belong to the firmware: a program may
# recolour them for a while, but every start of the terminal (the end of each
# run, here reset_terminal) puts the colours back, and the built-in font and
# the logo cannot be released.
supervisor.reset_terminal(320, 240)
text, logo = splash[0].pixel_shader, splash[1].pixel_shader
text[1] = 0x000000
logo.make_opaque(0)
logo[3] = 0x123456
supervisor.reset_terminal(320, 240)
print(hex(text[0]), hex(text[1]), logo.is_transparent(0), hex(logo[3]))
for bitmap in (splash[0].bitmap, splash[1].bitmap):
    try:
        bitmap.deinit()
    except Exception as e:
        print(type(e).__name__, e)
print(splash[0].bitmap.width, splash[1].bitmap.width)
