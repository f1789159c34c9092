"""Opens each JPEG file given as labelme opens a picture (PIL, then labelme's own
apply_exif_orientation) and writes its upright pixels beside it as <file>.rgb, 8-bit R, G, B
row by row; prints one line per file: its upright width and height. Exits 77 when labelme is
not installed."""
import os
import sys

try:
    import PIL.Image
    from labelme import utils
except ImportError as error:
    print(f"labelme is not installed (Debian package labelme): {error}")
    # The test command installs labelme: there its absence is a failure, not a skip.
    sys.exit(1 if os.environ.get("POLYMARK_REQUIRE_TOOLS") == "1" else 77)

for path in sys.argv[1:]:
    upright = utils.apply_exif_orientation(PIL.Image.open(path)).convert("RGB")
    with open(path + ".rgb", "wb") as out:
        out.write(upright.tobytes())
    print(upright.width, upright.height)
