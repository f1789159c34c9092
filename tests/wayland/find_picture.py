#!/usr/bin/env python3
"""Looks for a picture on a screenshot, pixel for pixel.

    find_picture.py [--explain] SCREEN.ppm PICTURE.ppm

Both are binary PPM files (P6, 8 bits). Prints where the picture's top-left pixel lies on the
screen and exits 0 when every pixel of the picture is there exactly; otherwise says what it
found instead and exits 3: where the first row is but other pixels differ, or, with
--explain (slower), the closest place of all and how many pixels differ there. The
compositor chooses where the window goes, so the whole screen is searched.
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
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{name}: not an 8-bit binary PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    rows = [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    return width, height, rows


def differing(screen, picture, x, y, pw):
    """Pixels of the picture that differ from the screen with the picture's corner at x, y,
    and the largest difference in any channel."""
    count, largest = 0, 0
    for py, row in enumerate(picture):
        shown = screen[y + py][x * 3:(x + pw) * 3]
        if shown == row:
            continue
        for i in range(0, len(row), 3):
            step = max(abs(a - b) for a, b in zip(row[i:i + 3], shown[i:i + 3]))
            if step:
                count += 1
                largest = max(largest, step)
    return count, largest


def main():
    args = sys.argv[1:]
    explain = "--explain" in args
    if explain:
        args.remove("--explain")
    sw, sh, screen = read_ppm(args[0])
    pw, ph, picture = read_ppm(args[1])
    if pw > sw or ph > sh:
        sys.exit(f"the picture ({pw}x{ph}) is larger than the screen ({sw}x{sh})")

    # Where a row of the screen holds the picture's first row exactly.
    for y in range(sh - ph + 1):
        start = 0
        while (found := screen[y].find(picture[0], start)) >= 0:
            start = found + 1
            if found % 3 != 0 or found // 3 > sw - pw:
                continue
            x = found // 3
            count, largest = differing(screen, picture, x, y, pw)
            if count == 0:
                print(f"at {x},{y}: all {pw * ph} pixels as decoded")
                return 0
            print(f"at {x},{y} the first row is there, but {count} of {pw * ph} pixels "
                  f"differ, by up to {largest}")
            return 3

    if not explain:
        print("the picture's first row is nowhere on the screen")
        return 3
    # Not there exactly: say how close the nearest match is, from a grid of probes taken in
    # turn until one is off.
    step_x, step_y = max(1, pw // 8), max(1, ph // 8)
    probes = [(px, py) for py in range(ph // 2, ph, step_y) for px in range(0, pw, step_x)]
    probes += [(px, py) for py in range(0, ph // 2, step_y) for px in range(0, pw, step_x)]
    best = (-1, 0, 0)
    for y in range(sh - ph + 1):
        for x in range(sw - pw + 1):
            near = 0
            for px, py in probes:
                a = picture[py][px * 3:px * 3 + 3]
                b = screen[y + py][(x + px) * 3:(x + px) * 3 + 3]
                if max(abs(i - j) for i, j in zip(a, b)) > 16:
                    break
                near += 1
            if near > best[0]:
                best = (near, x, y)
    near, x, y = best
    if near * 2 < len(probes):
        print(f"the picture is nowhere on the screen (at best {near} of {len(probes)} probes "
              f"near, at {x},{y})")
    else:
        count, largest = differing(screen, picture, x, y, pw)
        print(f"the picture is not shown exactly: closest at {x},{y}, where {count} of "
              f"{pw * ph} pixels differ, by up to {largest}")
    return 3


if __name__ == "__main__":
    sys.exit(main())
