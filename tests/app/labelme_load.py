"""Loads a labelme document with labelme's own loader, as labelme opens one, and prints what
it read as JSON: the picture's path and the size of the picture it found beside the document,
and each shape's type and points. Exits 77 when labelme is not installed."""
import json
import os
import sys

try:
    from labelme import utils
    from labelme.label_file import LabelFile
except ImportError as error:
    print(f"labelme is not installed (Debian package labelme): {error}")
    # The test command installs labelme: there its absence is a failure, not a skip.
    sys.exit(1 if os.environ.get("POLYMARK_REQUIRE_TOOLS") == "1" else 77)

document = LabelFile(sys.argv[1])
height, width = utils.img_data_to_arr(document.imageData).shape[:2]
print(json.dumps({
    "imagePath": document.imagePath,
    "size": [width, height],
    "shapes": [{"type": s["shape_type"], "points": s["points"]} for s in document.shapes],
}))
