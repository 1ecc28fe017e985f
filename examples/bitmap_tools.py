# Drawing into a bitmap with bitmaptools: a filled sky and ground, a sun
# outline flood-filled, a polygon roof, a copy of a small sprite with its
# background colour left out, and a dithered grey ramp. The picture is
# printed as text, one character per pixel.
import array
import bitmaptools
import displayio

W, H = 48, 24
picture = displayio.Bitmap(W, H, 8)
bitmaptools.fill_region(picture, 0, 0, W, 16, 1)        # sky
bitmaptools.fill_region(picture, 0, 16, None, None, 2)  # ground to the edges
bitmaptools.draw_circle(picture, 38, 5, 4, 3)           # the sun's outline...
bitmaptools.boundary_fill(picture, 38, 5, 3)            # ...filled
xs = array.array("h", [6, 14, 22, 22, 6])
ys = array.array("h", [12, 6, 12, 19, 19])
bitmaptools.draw_polygon(picture, xs, ys, 4)            # a house
bitmaptools.boundary_fill(picture, 14, 14, 5)            # walls above the ground
bitmaptools.boundary_fill(picture, 14, 17, 5)            # and below its line

bird = displayio.Bitmap(5, 2, 8)
for x, y in ((0, 0), (1, 1), (2, 0), (3, 1), (4, 0)):
    bird[x, y] = 6
bitmaptools.blit(picture, bird, 26, 3, skip_source_index=0)

ramp = displayio.Bitmap(W, 3, 256)
for x in range(W):
    for y in range(3):
        ramp[x, y] = x * 255 // (W - 1)
dots = displayio.Bitmap(W, 3, 2)
bitmaptools.dither(dots, ramp, displayio.Colorspace.L8, bitmaptools.DitherAlgorithm.FloydStenberg)

chars = " .,o#=v"
for y in range(H):
    print("".join(chars[picture[x, y]] for x in range(W)))
for y in range(3):
    print("".join("#" if dots[x, y] else "." for x in range(W)))
