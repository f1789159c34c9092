"""Where labelme itself draws a document's points: each point is painted as labelme's canvas
paints a vertex, at a zoom of 16 over a white picture the document's size, and read back from
the pixels: the centre of the vertex's mark and the box the picture's pixel under it fills,
both in picture coordinates (a pixel p spans p to p + 1 when the mark is where the point is).

    labelme_coordinates.py DOCUMENT   prints, as JSON, each shape's points with "mark" (the
                                      mark's centre) and "pixel" (the box of the pixel
                                      floor(x), floor(y) as the canvas draws it)
    labelme_coordinates.py --finding  checks what labelme's points mean: 61 lies on the edge
                                      between pixels 60 and 61, 61.5 in pixel 61's centre

Exits 77 when labelme is not installed."""
import json
import math
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qtpy import QtCore, QtGui, QtWidgets
    from labelme import utils
    from labelme.label_file import LabelFile
    from labelme.shape import Shape
    from labelme.widgets.canvas import Canvas
except ImportError as error:
    print(f"labelme is not installed (Debian package labelme): {error}")
    # The test command installs labelme: there its absence is a failure, not a skip.
    sys.exit(1 if os.environ.get("POLYMARK_REQUIRE_TOOLS") == "1" else 77)

ZOOM = 16
application = QtWidgets.QApplication.instance() or QtWidgets.QApplication([])


def rendered(width, height, around, shape=None, dark=None):
    """The canvas at ZOOM over a white picture (with the pixel `dark` black), with the shape:
    the part of it within two picture pixels of the point `around`, and where that part lies
    on the canvas."""
    image = QtGui.QImage(width, height, QtGui.QImage.Format_RGB32)
    image.fill(QtGui.QColor(255, 255, 255))
    if dark:
        image.setPixelColor(dark[0], dark[1], QtGui.QColor(0, 0, 0))
    canvas = Canvas(crosshair={mode: False for mode in
                               ("polygon", "rectangle", "circle", "line", "point", "linestrip")})
    canvas.loadPixmap(QtGui.QPixmap.fromImage(image))
    canvas.scale = ZOOM
    canvas.resize(width * ZOOM, height * ZOOM)
    if shape:
        canvas.loadShapes([shape])
    window = QtCore.QRect(math.floor(around[0] * ZOOM) - 2 * ZOOM,
                          math.floor(around[1] * ZOOM) - 2 * ZOOM, 4 * ZOOM, 4 * ZOOM)
    part = canvas.grab(window).toImage().convertToFormat(QtGui.QImage.Format_RGB32)
    return part, window.x(), window.y()


def found(rendering, wanted):
    """The canvas pixels of the rendering for which wanted(colour) holds."""
    image, left, top = rendering
    return [(left + x, top + y) for y in range(image.height()) for x in range(image.width())
            if wanted(image.pixelColor(x, y))]


def mark(width, height, point):
    """The centre of the mark labelme paints for the vertex, in picture coordinates."""
    shape = Shape(label="p", shape_type="point")
    shape.addPoint(QtCore.QPointF(point[0], point[1]))
    shape.close()
    # The mark is labelme's green over the white picture.
    pixels = found(rendered(width, height, point, shape),
                   lambda c: c.green() > 128 and c.red() < 192 and c.blue() < 192)
    if not pixels:
        return None
    # The mark is round and symmetric about its centre: the middle of its extent.
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    return [(min(xs) + max(xs) + 1) / 2 / ZOOM, (min(ys) + max(ys) + 1) / 2 / ZOOM]


def pixel_box(width, height, pixel):
    """The box the canvas fills with the picture's pixel, in picture coordinates."""
    # The canvas smooths the picture as it zooms: the pixel fades into its white neighbours,
    # and is half way at its edges.
    pixels = found(rendered(width, height, pixel, dark=pixel), lambda c: c.red() < 128)
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    return [min(xs) / ZOOM, min(ys) / ZOOM, (max(xs) + 1) / ZOOM, (max(ys) + 1) / ZOOM]


def measured(shapes, width, height):
    result = []
    for shape in shapes:
        points = []
        for x, y in shape["points"]:
            pixel = (math.floor(x), math.floor(y))
            inside = 0 <= pixel[0] < width and 0 <= pixel[1] < height
            points.append({
                "point": [x, y],
                "mark": mark(width, height, (x, y)),
                "pixel": pixel_box(width, height, pixel) if inside else None,
            })
        result.append({"type": shape["shape_type"], "points": points})
    return result


def finding():
    """labelme's meaning of 61 and 61.5, measured; exits 1 where it is not what we write."""
    shapes = [{"points": [[61, 40], [61.5, 40.5]], "shape_type": "line"}]
    whole, half = measured(shapes, 64, 48)[0]["points"]
    box = whole["pixel"]
    print(f"pixel (61, 40) is drawn over x {box[0]}..{box[2]}, y {box[1]}..{box[3]}")
    print(f"a point written as (61, 40) is drawn at {whole['mark']}")
    print(f"a point written as (61.5, 40.5) is drawn at {half['mark']}")
    ok = (box == [61.0, 40.0, 62.0, 41.0] and whole["mark"] == [61.0, 40.0]
          and half["mark"] == [61.5, 40.5])
    print("labelme: 61 is the edge between pixels 60 and 61, 61.5 is pixel 61's centre"
          if ok else "labelme does not draw points where polymark expects")
    return 0 if ok else 1


if len(sys.argv) == 2 and sys.argv[1] == "--finding":
    sys.exit(finding())
# The document as labelme opens it, its picture from imageData or beside it.
document = LabelFile(sys.argv[1])
height, width = utils.img_data_to_arr(document.imageData).shape[:2]
print(json.dumps(measured(document.shapes, width, height)))
