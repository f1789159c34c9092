#pragma once

#include "Raster.h"
#include "View.h"

#include <cstddef>
#include <cstdint>

// Pixels to draw scaled from: 32-bit pixels (four channels, alpha ignored) or 8-bit ones,
// each row `Stride` bytes after the one before. An 8-bit plane is read through `Pixel`
// (256 entries) where drawn as it is, and through `Grey` (256 grey levels) where averaged;
// a null `Grey` means the bytes are grey levels already.
struct TPlane {
    const std::uint8_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
    bool Wide = true; // 32-bit pixels; false: 8-bit
    const std::uint32_t* Pixel = nullptr;
    const std::uint8_t* Grey = nullptr;

    bool Empty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }
    const std::uint8_t* Row(int y) const { return Bits + y * Stride; }
};

// The area pixels of [from, to) along one axis (columns, or rows when `rows`) whose centre
// lies on the picture, `extent` long that way: [first, last), empty when first == last.
void ShownSpan(const TView& view, bool rows, int extent, int from, int to, int& first, int& last);

// Each area pixel in the clip whose centre lies on the picture shows the picture pixel
// there, TView::PicturePixel's; the rest of the clip is left as it is. Zoomed in, a
// picture pixel is a sharp square of area pixels, and a click lands on the pixel drawn.
void DrawNearest(const TRaster& raster, const TView& view, const TPlane& picture);

// Each area pixel in the clip whose centre lies on the picture shows the average of the
// picture under it, weighted by how much of each picture pixel it covers; the rest of the
// clip is left as it is. `level` is the picture reduced 2^shift times, rounding up, each
// of its pixels the average of the picture pixels it stands for (the last row and column
// may stand for fewer); the picture itself is level 0. From the level whose pixels are
// just no larger than the area's, an area pixel covers at most three of them each way.
void DrawAveraged(const TRaster& raster, const TView& view, const TPlane& level, int shift,
                  int pictureWidth, int pictureHeight);
