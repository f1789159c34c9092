#pragma once

#include "RasterScale.h"

#include <QRect>
#include <cstdint>
#include <vector>

// The pixels a paint area last showed of a zoomed-out view, kept by the area's canvas: a
// repaint of the same view copies them, and a view moved from it by whole area pixels at the
// same zoom, as a pan moves it, keeps what both show and draws only what is new. One per
// paint area, so that drawing the same picture elsewhere takes nothing from it.
class TViewCache {
public:
    // What a view is drawn from: `Level`, the picture reduced 2^Shift times as DrawAveraged
    // reads it, of a picture of that size. `Key` and `Serial` name the level's pixels (the
    // picture's cacheKey, and which of its levels): pixels kept from others are never shown.
    struct TSource {
        TPlane Level;
        int Shift = 0;
        int PictureWidth = 0;
        int PictureHeight = 0;
        std::int64_t Key = 0;
        std::uint64_t Serial = 0;
    };

    // Draws the view of the source into the raster as DrawAveraged does, from what is kept
    // where it can, and keeps what the raster shows of the picture.
    void Draw(const TRaster& raster, const TView& view, const TSource& source);
    void Clear();
    // The bytes the kept pixels take.
    std::uint64_t Bytes() const { return Pixels.capacity() * 4; }

private:
    bool Shows(const TView& view, const TSource& source) const;
    void CopyOut(const TRaster& raster, QRect area) const;
    // Keeps the pixels of `area` the last view showed too, `moved` area pixels away; returns
    // the part of `area` they cover.
    QRect KeepMoved(QRect area, QPoint moved);
    void DrawBands(QRect area, QRect same, const TView& view, const TSource& source);

    TView View;
    std::int64_t Key = 0;
    std::uint64_t Serial = 0;
    int Shift = -1;
    QRect Area; // in the paint area's pixels; empty when nothing is kept
    std::vector<std::uint32_t> Pixels;
};
