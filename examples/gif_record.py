# Records an animation drawn into a bitmap as an animated GIF on the drive,
# then plays the file back and checks each frame against what was drawn.
#   build/tazmel --run examples/gif_record.py   (the file is /anim.gif)
import bitmaptools
import displayio
import gifio

W, H, FRAMES = 64, 48, 12
RGB565 = displayio.Colorspace.RGB565
frame = displayio.Bitmap(W, H, 65536)

def draw(i):
    # A blue sky, green ground, and a yellow square that hops along: colours
    # the fixed palette holds exactly.
    bitmaptools.fill_region(frame, 0, 0, W, H, 0x001F)
    bitmaptools.fill_region(frame, 0, 36, W, H, 0x07E0)
    x = i * 4
    y = 28 - (i % 4) * 6
    bitmaptools.fill_region(frame, x, y, x + 8, y + 8, 0xFFE0)

with gifio.GifWriter("/anim.gif", W, H, RGB565, loop=True) as gif:
    for i in range(FRAMES):
        draw(i)
        gif.add_frame(frame, 0.08)

with open("/anim.gif", "rb") as f:
    size = len(f.read())
print("recorded /anim.gif:", FRAMES, "frames,", size, "bytes")

# Playback: each frame must come back as drawn.
player = gifio.OnDiskGif("/anim.gif")
print("playing", player.width, "x", player.height, player.frame_count, "frames", round(player.duration, 2), "s")
same = 0
for i in range(player.frame_count):
    delay = player.next_frame()
    draw(i)
    if all(player.bitmap[p] == frame[p] for p in range(W * H)):
        same += 1
print(same, "of", player.frame_count, "frames as drawn; delay", delay)
player.deinit()
