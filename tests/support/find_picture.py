#!/usr/bin/env python3
"""Looks for a picture on a screenshot.

    find_picture.py [--within X Y WIDTH HEIGHT] [--tolerance N] [--share S] [--explain]
                    SCREEN.ppm PICTURE.ppm

Both are binary PPM files (P6, 8 bits). A pixel matches when no channel differs from the
picture's by more than --tolerance (0: exactly); the picture is found where at least --share
of its pixels match (1: every one). --within searches only that rectangle of the screen (a
window's), else the whole screen.

Exits 0 when the picture is found, and prints where its top-left pixel is (relative to the
rectangle with --within); exits 3 when it is not (yet) there, so that a caller can look again,
and says what it found instead: the closest place whose quick probes held and how far off it
is, or, with --explain (slower), the closest place of all. Any other exit status is the search
itself failing.
"""
import argparse
import sys

NOT_THERE = 3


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


def step(a, b):
    """The largest difference in any channel between two pixels."""
    return max(abs(i - j) for i, j in zip(a, b))


def off_pixels(screen, picture, x, y, pw, tolerance):
    """Pixels of the picture that differ from the screen by more than the tolerance with the
    picture's corner at x, y, and the largest difference in any channel."""
    count, largest = 0, 0
    for py, row in enumerate(picture):
        shown = screen[y + py][x * 3:(x + pw) * 3]
        if shown == row:
            continue
        for i in range(0, len(row), 3):
            d = step(row[i:i + 3], shown[i:i + 3])
            largest = max(largest, d)
            if d > tolerance:
                count += 1
    return count, largest


def probe_grid(pw, ph):
    return [(px, py) for py in range(0, ph, max(1, ph // 8)) for px in range(0, pw, max(1, pw // 8))]


def candidates(screen, picture, area, pw, ph, tolerance, share):
    """Corners in the area worth counting every pixel at. When every pixel must be exact the
    first row must be too, and bytes.find finds it fast; otherwise a grid of probe pixels must
    all match."""
    x0, y0, x1, y1 = area
    if tolerance == 0 and share >= 1:
        for y in range(y0, y1 - ph + 1):
            start = x0 * 3
            while (found := screen[y].find(picture[0], start, x1 * 3)) >= 0:
                start = found + 1
                if found % 3 == 0:
                    yield found // 3, y
        return
    probes = [(px, py, picture[py][px * 3:px * 3 + 3]) for px, py in probe_grid(pw, ph)]
    for y in range(y0, y1 - ph + 1):
        for x in range(x0, x1 - pw + 1):
            if all(step(screen[y + py][(x + px) * 3:(x + px) * 3 + 3], want) <= tolerance
                   for px, py, want in probes):
                yield x, y


def closest(screen, picture, area, pw, ph):
    """The corner where most of a grid of probes, taken in turn until one is off by more than
    16, are near the picture's: for saying how near a picture that is not found comes."""
    x0, y0, x1, y1 = area
    step_x, step_y = max(1, pw // 8), max(1, ph // 8)
    probes = [(px, py) for py in range(ph // 2, ph, step_y) for px in range(0, pw, step_x)]
    probes += [(px, py) for py in range(0, ph // 2, step_y) for px in range(0, pw, step_x)]
    best = (-1, x0, y0)
    for y in range(y0, y1 - ph + 1):
        for x in range(x0, x1 - pw + 1):
            near = 0
            for px, py in probes:
                if step(picture[py][px * 3:px * 3 + 3],
                        screen[y + py][(x + px) * 3:(x + px) * 3 + 3]) > 16:
                    break
                near += 1
            if near > best[0]:
                best = (near, x, y)
    return best, len(probes)


def main():
    parser = argparse.ArgumentParser(description="Looks for a picture on a screenshot.")
    parser.add_argument("--within", nargs=4, type=int, metavar=("X", "Y", "WIDTH", "HEIGHT"))
    parser.add_argument("--tolerance", type=int, default=0)
    parser.add_argument("--share", type=float, default=1.0)
    parser.add_argument("--explain", action="store_true")
    parser.add_argument("screen")
    parser.add_argument("picture")
    args = parser.parse_args()

    sw, sh, screen = read_ppm(args.screen)
    pw, ph, picture = read_ppm(args.picture)
    if pw > sw or ph > sh:
        sys.exit(f"the picture ({pw}x{ph}) is larger than the screen ({sw}x{sh})")
    if args.within:
        wx, wy, ww, wh = args.within
        where = "in the rectangle"
    else:
        wx, wy, ww, wh = 0, 0, sw, sh
        where = "on the screen"
    area = (max(wx, 0), max(wy, 0), min(wx + ww, sw), min(wy + wh, sh))
    total = pw * ph
    if area[2] - area[0] < pw or area[3] - area[1] < ph:
        print(f"the rectangle {ww}x{wh}+{wx}+{wy} cannot hold the picture ({pw}x{ph})")
        return NOT_THERE
    tolerance = f" within {args.tolerance}" if args.tolerance else " exactly"

    nearest = None
    for x, y in candidates(screen, picture, area, pw, ph, args.tolerance, args.share):
        count, largest = off_pixels(screen, picture, x, y, pw, args.tolerance)
        if total - count >= args.share * total:
            print(f"at {x - wx},{y - wy}: {total - count} of {total} pixels{tolerance}")
            return 0
        if nearest is None or count < nearest[0]:
            nearest = (count, largest, x, y)
    if nearest:
        count, largest, x, y = nearest
        print(f"the picture is not shown{tolerance}: closest at {x - wx},{y - wy}, where {count} "
              f"of {total} pixels differ, by up to {largest}")
        return NOT_THERE
    quick = "first row is" if args.tolerance == 0 and args.share >= 1 else "probe pixels are"
    if not args.explain:
        print(f"the picture's {quick} nowhere {where}")
        return NOT_THERE
    (near, x, y), probes = closest(screen, picture, area, pw, ph)
    if near * 2 < probes:
        print(f"the picture is nowhere {where} (at best {near} of {probes} probes near, "
              f"at {x - wx},{y - wy})")
    else:
        count, largest = off_pixels(screen, picture, x, y, pw, args.tolerance)
        print(f"the picture is not shown{tolerance}: closest at {x - wx},{y - wy}, where {count} "
              f"of {total} pixels differ, by up to {largest}")
    return NOT_THERE


if __name__ == "__main__":
    sys.exit(main())
