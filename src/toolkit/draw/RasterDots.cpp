// Many round dots at once: the dot mode of the overlay.

#include "Raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Many dots spread over a big view would each wait for their rows' memory. Put in order of
// tiles of 16 x 16 pixels first, row of tiles after row of tiles, the dots of a tile find its
// memory in cache and the stamping sweeps the view once. The dots all have one colour, so the
// order they are stamped in changes no pixel.
constexpr std::size_t kManyDots = 4096;
constexpr int kTileShift = 4;

// Where a dot's centre lies, shifted by the origin, for its footprint to fit the clip whole
// ([FitX, FitX + FitWidth] and so on) or to reach into it ([TouchX, TouchX + TouchWidth)).
// Each range test is one unsigned comparison of the distance from the range's start.
struct TReach {
    std::int64_t FitX = 0;
    std::int64_t FitY = 0;
    std::uint64_t FitWidth = 0;
    std::uint64_t FitHeight = 0;
    std::int64_t TouchX = 0;
    std::int64_t TouchY = 0;
    std::uint64_t TouchWidth = 0;
    std::uint64_t TouchHeight = 0;
};

TReach ReachOf(const TRaster& raster, const TPenShape& pen) {
    int reachLeft = 0;
    int reachRight = 0;
    for (const TPenShape::TSpan& span : pen.Spans) {
        reachLeft = std::min(reachLeft, span.From);
        reachRight = std::max(reachRight, span.To);
    }
    const std::int64_t rows = static_cast<std::int64_t>(pen.Spans.size());
    const std::int64_t fitLeft = std::int64_t(raster.Left) - reachLeft;
    const std::int64_t fitRight = std::int64_t(raster.Right) - reachRight;
    const std::int64_t fitTop = std::int64_t(raster.Top) + pen.Up;
    const std::int64_t fitBottom = std::int64_t(raster.Bottom) + pen.Up - rows;
    const bool canFit = fitLeft <= fitRight && fitTop <= fitBottom; // a pen wider than the clip
    constexpr std::int64_t kNever = std::int64_t{1} << 62;          // beyond any shifted coordinate
    TReach reach;
    reach.FitX = canFit ? fitLeft : kNever;
    reach.FitY = canFit ? fitTop : kNever;
    reach.FitWidth = static_cast<std::uint64_t>(canFit ? fitRight - fitLeft : 0);
    reach.FitHeight = static_cast<std::uint64_t>(canFit ? fitBottom - fitTop : 0);
    reach.TouchX = std::int64_t(raster.Left) - reachRight + 1;
    reach.TouchY = std::int64_t(raster.Top) + pen.Up - rows + 1;
    reach.TouchWidth =
        static_cast<std::uint64_t>(std::int64_t(raster.Right) - reachLeft - reach.TouchX);
    reach.TouchHeight =
        static_cast<std::uint64_t>(std::int64_t(raster.Bottom) + pen.Up - reach.TouchY);
    return reach;
}

// The offsets of the top rows of the dots whose footprint fits the clip whole, into `list`,
// with the tile each lies in; the dots the clip cuts are stamped here, clipped. Returns how
// many fit.
std::size_t CollectFitting(const TRaster& raster, const TPenShape& pen, const TReach& reach,
                           std::size_t tilesAcross, const TPoint* points, std::size_t count,
                           std::uint32_t pixel, std::ptrdiff_t* list, std::uint32_t* bandList) {
    // Dots land anywhere, so whether one fits the clip is a coin toss the processor would
    // keep guessing wrong: the tests are computed as numbers, each dot's offset is written
    // to the list of fitting dots and the list only grows when it fits. Locals, not the
    // raster's fields: the stores into the lists could alias those.
    const std::ptrdiff_t stride = raster.Stride;
    const int up = pen.Up;
    const std::int64_t originX = raster.OriginX;
    const std::int64_t originY = raster.OriginY;
    const std::int64_t top = raster.Top;
    const std::int64_t left = raster.Left;
    const TReach r = reach;
    std::size_t fits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = points[i].X + originX;
        const std::int64_t y = points[i].Y + originY;
        const unsigned whole = unsigned(static_cast<std::uint64_t>(x - r.FitX) <= r.FitWidth) &
                               unsigned(static_cast<std::uint64_t>(y - r.FitY) <= r.FitHeight);
        // A dot on the same point as the one before adds nothing; traced outlines with more
        // vertices than pixels are mostly such dots.
        const unsigned again = unsigned(i > 0 && points[i] == points[i - 1]);
        list[fits] = (y - up) * stride + x;
        bandList[fits] = static_cast<std::uint32_t>(((y - up - top) >> kTileShift) * tilesAcross +
                                                    ((x - left) >> kTileShift));
        fits += whole & ~again;
        // A footprint cut by the clip is rare, and left to the clipping stamp.
        if ((whole == 0) & (static_cast<std::uint64_t>(x - r.TouchX) < r.TouchWidth) &
            (static_cast<std::uint64_t>(y - r.TouchY) < r.TouchHeight)) {
            StampPen(raster, pen, x, y, pixel);
        }
    }
    return fits;
}

// The fitting dots in order of their tiles, into `sorted`. Counted here, not as they are
// collected: there the dots that miss would all add to one counter, each waiting for the one
// before.
void SortIntoTiles(const std::ptrdiff_t* list, const std::uint32_t* bandList, std::size_t fits,
                   std::size_t bands, std::vector<std::size_t>& start,
                   std::vector<std::ptrdiff_t>& sorted) {
    start.assign(bands + 1, 0);
    std::size_t* bandStart = start.data();
    for (std::size_t i = 0; i < fits; ++i) {
        ++bandStart[bandList[i] + 1];
    }
    for (std::size_t band = 1; band <= bands; ++band) {
        bandStart[band] += bandStart[band - 1];
    }
    if (sorted.size() < fits) {
        sorted.resize(fits);
    }
    for (std::size_t i = 0; i < fits; ++i) {
        sorted[bandStart[bandList[i]]++] = list[i];
    }
}

// The pen's whole footprint at each of the dots' top-row offsets.
void StampWhole(const TRaster& raster, const TPenShape& pen, const std::ptrdiff_t* list,
                std::size_t fits, std::uint32_t pixel) {
    const std::ptrdiff_t stride = raster.Stride;
    // The footprint as offsets from the dot's top row, in locals: read through the pen, every
    // pixel stored would make the compiler read the span's ends again, as a store of a pixel
    // might change them.
    constexpr std::size_t kLocalRows = 16;
    if (pen.Spans.size() > kLocalRows) {
        for (std::size_t i = 0; i < fits; ++i) {
            std::uint32_t* row = raster.Bits + list[i];
            for (const TPenShape::TSpan& span : pen.Spans) {
                std::fill(row + span.From, row + span.To, pixel);
                row += stride;
            }
        }
        return;
    }
    std::array<std::ptrdiff_t, kLocalRows> from{};
    std::array<int, kLocalRows> length{};
    for (std::size_t k = 0; k < pen.Spans.size(); ++k) {
        from[k] = std::ptrdiff_t(k) * stride + pen.Spans[k].From;
        length[k] = pen.Spans[k].To - pen.Spans[k].From;
    }
    const std::size_t footprintRows = pen.Spans.size();
    std::uint32_t* const bits = raster.Bits;
    // A row of up to eight pixels takes two stores of two or four pixels that overlap in
    // the middle, instead of a store per pixel: a dot is a handful of stores.
    std::array<std::uint32_t, 8> eight;
    eight.fill(pixel);
    const auto fillShort = [&eight](std::uint32_t* run, int n) {
        if (n >= 4) {
            std::memcpy(run, eight.data(), 16);
            std::memcpy(run + n - 4, eight.data(), 16);
        } else if (n >= 2) {
            std::memcpy(run, eight.data(), 8);
            std::memcpy(run + n - 2, eight.data(), 8);
        } else if (n == 1) {
            *run = eight[0];
        }
    };
    for (std::size_t i = 0; i < fits; ++i) {
        std::uint32_t* const dot = bits + list[i];
        for (std::size_t k = 0; k < footprintRows; ++k) {
            if (length[k] <= 8) {
                fillShort(dot + from[k], length[k]);
            } else {
                std::fill(dot + from[k], dot + from[k] + length[k], pixel);
            }
        }
    }
}

} // namespace

void StampPens(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel) {
    if (raster.Empty() || pen.Spans.empty()) {
        return;
    }
    const std::size_t tilesAcross =
        static_cast<std::size_t>(((raster.Right - raster.Left) >> kTileShift) + 1);
    const std::size_t bands =
        tilesAcross * static_cast<std::size_t>(((raster.Bottom - raster.Top) >> kTileShift) + 1);
    // Kept from one paint to the next, so that a repaint need not allocate.
    thread_local std::vector<std::ptrdiff_t> keptFitting;
    thread_local std::vector<std::uint32_t> keptBandOf;
    thread_local std::vector<std::size_t> keptStart;
    thread_local std::vector<std::ptrdiff_t> keptSorted;
    if (keptFitting.size() < count) {
        keptFitting.resize(count);
    }
    if (keptBandOf.size() < count) {
        keptBandOf.resize(count);
    }
    const std::size_t fits = CollectFitting(raster, pen, ReachOf(raster, pen), tilesAcross, points,
                                            count, pixel, keptFitting.data(), keptBandOf.data());
    const std::ptrdiff_t* list = keptFitting.data();
    if (count >= kManyDots && count >= 4 * bands) {
        SortIntoTiles(list, keptBandOf.data(), fits, bands, keptStart, keptSorted);
        list = keptSorted.data();
    }
    StampWhole(raster, pen, list, fits, pixel);
}
