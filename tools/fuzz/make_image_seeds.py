#!/usr/bin/env python3
"""Writes seed inputs for the image decoders' fuzz targets: small GIF files
(PIL's, with several frames, local tables, transparency, interlacing and
disposals, and files in the recorder's uncompressed-code form) or small
JPEG files (PIL's, at several qualities and samplings, grey, with restart
intervals, and a progressive one), each behind the harness's control byte.

usage: make_image_seeds.py gif|jpeg FOLDER
"""
import io
import os
import sys

from PIL import Image


def picture(w, h, seed):
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 13 + seed * 40) % 256, (y * 29 + seed * 7) % 256, ((x ^ y) * 9) % 256)
    return im


def gif_seeds():
    out = []
    frames = [picture(12, 9, i).quantize(colors=16 + i) for i in range(3)]
    b = io.BytesIO()
    frames[0].save(b, "GIF", save_all=True, append_images=frames[1:], duration=[30, 60, 90], loop=0,
                   disposal=[1, 2, 0], transparency=3, optimize=False)
    out.append(b.getvalue())
    b = io.BytesIO()
    picture(17, 11, 4).quantize(colors=200).save(b, "GIF", interlace=True)
    out.append(b.getvalue())
    b = io.BytesIO()
    picture(8, 8, 2).convert("1").save(b, "GIF")
    out.append(b.getvalue())
    # The recorder's form: 8-bit codes with a clear code opening each run.
    w, h = 6, 4
    gif = bytearray(b"GIF89a" + bytes((w, 0, h, 0, 0xF6, 0, 0)))
    gif += bytes((i * 2) % 256 for i in range(384))
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(2):
        gif += b"\x21\xf9\x04\x04\x05\x00\x00\x00"
        gif += b"\x2c\x00\x00\x00\x00" + bytes((w, 0, h, 0, 0)) + b"\x07"
        gif += bytes((w * h + 1, 0x80)) + bytes((i * 5 + f) % 128 for i in range(w * h)) + b"\x01\x81\x00"
    gif += b"\x3b"
    out.append(bytes(gif))
    return out


def jpeg_seeds():
    out = []
    for i, (w, h, q, sub) in enumerate(((16, 16, 90, 0), (24, 17, 50, 1), (33, 20, 75, 2), (9, 9, 95, 2))):
        b = io.BytesIO()
        picture(w, h, i).save(b, "JPEG", quality=q, subsampling=sub)
        out.append(b.getvalue())
    b = io.BytesIO()
    picture(20, 12, 5).convert("L").save(b, "JPEG", quality=80)
    out.append(b.getvalue())
    b = io.BytesIO()
    picture(16, 16, 6).save(b, "JPEG", quality=70, progressive=True)
    out.append(b.getvalue())
    return out


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    seeds = gif_seeds() if kind == "gif" else jpeg_seeds()
    n = 0
    for data in seeds:
        # Control bytes: plain; another palette form or scale; a failing read.
        for ctl in (0x00, 0x21, 0x83):
            with open(os.path.join(folder, "seed%02d" % n), "wb") as f:
                f.write(bytes((ctl,)) + data)
            n += 1


if __name__ == "__main__":
    main()
