#!/usr/bin/env python3
"""Looks for a picture on a screenshot, inside a window's rectangle.

    find_picture.py SCREEN.ppm PICTURE.ppm X Y WIDTH HEIGHT

Both images are binary PPM files (P6, 8 bits). Prints where the picture's top-left corner is,
relative to the window, and exits 0 when nearly every pixel of the picture is found there;
exits 3 when it is not (yet) on the screen, so that a caller can look again.
"""
import sys

def read_ppm(name):
    with open(name, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]

sw, sh, screen = read_ppm(sys.argv[1])
pw, ph, picture = read_ppm(sys.argv[2])
wx, wy, ww, wh = map(int, sys.argv[3:7])
tolerance = 4  # the program's decoder and djpeg share libjpeg, but need not round alike

def close(a, b):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))

def screen_px(x, y):
    i = (y * sw + x) * 3
    return screen[i:i + 3]

def picture_px(x, y):
    i = (y * pw + x) * 3
    return picture[i:i + 3]

probes = [(x, y) for y in range(0, ph, ph // 8) for x in range(0, pw, pw // 8)]
for y in range(max(wy, 0), min(wy + wh, sh) - ph + 1):
    for x in range(max(wx, 0), min(wx + ww, sw) - pw + 1):
        if not all(close(screen_px(x + px, y + py), picture_px(px, py)) for px, py in probes):
            continue
        matching = sum(close(screen_px(x + px, y + py), picture_px(px, py))
                       for py in range(ph) for px in range(pw))
        if matching >= 0.999 * pw * ph:
            print(f"{x - wx},{y - wy} ({matching} of {pw * ph} pixels)")
            sys.exit(0)
sys.exit(3)
