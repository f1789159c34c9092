#pragma once

#include "toolkit/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A view of 32-bit opaque pixels with a clip rectangle, and the primitives the canvas is
// built from. Clip and 64-bit coordinates are in the view's own pixels, clip being
// [Left, Right) x [Top, Bottom); a TPoint is shifted by the origin first. The arithmetic is
// 64-bit throughout, so that vertices far outside the view cannot overflow it.
struct TRaster {
    std::uint32_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0; // pixels from one row to the next
    // Where a point's (0, 0) lies in the view: primitives that take TPoint add it first.
    std::int64_t OriginX = 0;
    std::int64_t OriginY = 0;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Empty() const { return Bits == nullptr || Left >= Right || Top >= Bottom; }
    std::uint32_t* Row(int y) const { return Bits + y * Stride; }
};

// Fills pixels [x0, x1) of row y, clipped.
void FillSpan(const TRaster& raster, std::int64_t y, std::int64_t x0, std::int64_t x1,
              std::uint32_t pixel);

// The round footprint of a pen: for each row from -Up to +Down around the pen's point, the
// columns [point + Spans[i].From, point + Spans[i].To) it covers. A 5-pixel pen covers rows of
// 3, 5, 5, 5, 3 pixels centred on the point; even widths lean up and to the left.
struct TPenShape {
    struct TSpan {
        int From;
        int To;
    };
    int Up = 0;
    std::vector<TSpan> Spans;

    static const TPenShape& ForWidth(int width);
};

// Stamps the pen's footprint centred on (x, y).
void StampPen(const TRaster& raster, const TPenShape& pen, std::int64_t x, std::int64_t y,
              std::uint32_t pixel);

// A line from a to b with round caps: the pen's footprint stamped at every point of the
// line's pixel path, b included. Only the part that can touch the clip is walked.
void StrokeLine(const TRaster& raster, const TPenShape& pen, TPoint a, TPoint b,
                std::uint32_t pixel);

// The pen's footprint centred on every point, as a zero-length StrokeLine at each would
// draw it; a point whose footprint misses the clip costs a few comparisons.
void StampPens(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel);

// Whether StampPens draws these dots from a grid of their centres, a row of the clip at a
// time, rather than dot by dot: where about one dot for every 64 pixels of the clip lands on
// or near it. The pixels are the same either way.
bool StampsPensByGrid(const TRaster& raster, const TPenShape& pen, const TPoint* points,
                      std::size_t count);

// The closed outline through the points, last joined to first: the pixels of StrokeLine
// along every edge in turn, written as runs per row instead of footprint by footprint. Two
// points make a single edge; fewer draw nothing.
void StrokeClosed(const TRaster& raster, const TPenShape& pen, const TPoint* points,
                  std::size_t count, std::uint32_t pixel);

// A one-pixel line from a to b, b excluded, as thin platform lines are drawn.
void ThinLine(const TRaster& raster, TPoint a, TPoint b, std::uint32_t pixel);

// Fills the interior of the closed polygon by the even-odd rule: a pixel is filled when its
// centre lies inside. Time is O(edges log edges + rows x active edges + filled pixels), plus
// the crossings between neighbouring rows or a pass along each row where those are many.
// Below full opacity the pixel is laid over what is there, so that it shows through.
void FillPolygonEvenOdd(const TRaster& raster, const TPoint* points, std::size_t count,
                        std::uint32_t pixel, std::uint8_t opacity = 255);
