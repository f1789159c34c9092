// Many round dots at once: the dot mode of the overlay.

#include "Raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

void StampPens(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel) {
    if (raster.Empty() || pen.Spans.empty()) {
        return;
    }
    int reachLeft = 0;
    int reachRight = 0;
    for (const TPenShape::TSpan& span : pen.Spans) {
        reachLeft = std::min(reachLeft, span.From);
        reachRight = std::max(reachRight, span.To);
    }
    const std::int64_t rows = static_cast<std::int64_t>(pen.Spans.size());
    // Where a footprint's centre may lie for the footprint to fit the clip whole.
    const std::int64_t fitLeft = std::int64_t(raster.Left) - reachLeft;
    const std::int64_t fitRight = std::int64_t(raster.Right) - reachRight;
    const std::int64_t fitTop = std::int64_t(raster.Top) + pen.Up;
    const std::int64_t fitBottom = std::int64_t(raster.Bottom) + pen.Up - rows;
    // Dots land anywhere, so whether one fits the clip is a coin toss the processor would
    // keep guessing wrong: the tests are computed as numbers, each dot's offset is written
    // to the list of fitting dots and the list only grows when it fits.
    const std::ptrdiff_t stride = raster.Stride;
    const int up = pen.Up;
    const auto offset = [stride, up](std::int64_t x, std::int64_t y) {
        return (y - up) * stride + x;
    };
    // Many dots spread over a big view would each wait for their rows' memory. Put in order
    // of tiles of 16 x 16 pixels first, row of tiles after row of tiles, the dots of a tile
    // find its memory in cache and the stamping sweeps the view once. The dots all have one
    // colour, so the order they are stamped in changes no pixel.
    constexpr std::size_t kManyDots = 4096;
    constexpr int kTileShift = 4;
    const std::size_t tilesAcross =
        static_cast<std::size_t>(((raster.Right - raster.Left) >> kTileShift) + 1);
    const std::size_t bands =
        tilesAcross * static_cast<std::size_t>(((raster.Bottom - raster.Top) >> kTileShift) + 1);
    const bool inBands = count >= kManyDots && count >= 4 * bands;

    // Kept from one paint to the next, so that a repaint need not allocate.
    thread_local std::vector<std::ptrdiff_t> keptFitting;
    std::vector<std::ptrdiff_t>& fitting = keptFitting;
    thread_local std::vector<std::uint32_t> keptBandOf;
    std::vector<std::uint32_t>& bandOf = keptBandOf;
    thread_local std::vector<std::size_t> keptStart;
    std::vector<std::size_t>& start = keptStart;
    thread_local std::vector<std::ptrdiff_t> keptSorted;
    std::vector<std::ptrdiff_t>& sorted = keptSorted;
    if (fitting.size() < count) {
        fitting.resize(count);
    }
    if (bandOf.size() < count) {
        bandOf.resize(count);
    }
    // Locals, not the raster's fields: the stores into the lists could alias those. Each
    // range test is one unsigned comparison of the distance from the range's start.
    const std::int64_t originX = raster.OriginX;
    const std::int64_t originY = raster.OriginY;
    const std::int64_t top = raster.Top;
    const std::int64_t left = raster.Left;
    const bool canFit = fitLeft <= fitRight && fitTop <= fitBottom; // a pen wider than the clip
    constexpr std::int64_t kNever = std::int64_t{1} << 62;          // beyond any shifted coordinate
    const std::int64_t fitX = canFit ? fitLeft : kNever;
    const std::int64_t fitY = canFit ? fitTop : kNever;
    const auto fitWidth = static_cast<std::uint64_t>(canFit ? fitRight - fitLeft : 0);
    const auto fitHeight = static_cast<std::uint64_t>(canFit ? fitBottom - fitTop : 0);
    // Centres whose footprint reaches into the clip: [touchX, touchX + touchWidth) and so on.
    const std::int64_t touchX = std::int64_t(raster.Left) - reachRight + 1;
    const std::int64_t touchY = top + up - rows + 1;
    const auto touchWidth =
        static_cast<std::uint64_t>(std::int64_t(raster.Right) - reachLeft - touchX);
    const auto touchHeight = static_cast<std::uint64_t>(std::int64_t(raster.Bottom) + up - touchY);
    std::ptrdiff_t* list = fitting.data();
    std::uint32_t* bandList = bandOf.data();
    std::size_t fits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = points[i].X + originX;
        const std::int64_t y = points[i].Y + originY;
        const unsigned whole = unsigned(static_cast<std::uint64_t>(x - fitX) <= fitWidth) &
                               unsigned(static_cast<std::uint64_t>(y - fitY) <= fitHeight);
        // A dot on the same point as the one before adds nothing; traced outlines with more
        // vertices than pixels are mostly such dots.
        const unsigned again = unsigned(i > 0 && points[i] == points[i - 1]);
        list[fits] = offset(x, y);
        bandList[fits] = static_cast<std::uint32_t>(((y - up - top) >> kTileShift) * tilesAcross +
                                                    ((x - left) >> kTileShift));
        fits += whole & ~again;
        // A footprint cut by the clip is rare, and left to the clipping stamp.
        if ((whole == 0) & (static_cast<std::uint64_t>(x - touchX) < touchWidth) &
            (static_cast<std::uint64_t>(y - touchY) < touchHeight)) {
            StampPen(raster, pen, x, y, pixel);
        }
    }
    if (inBands) {
        // Counted here, not above: there the dots that miss would all add to one counter,
        // each waiting for the one before.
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
        list = sorted.data();
    }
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
