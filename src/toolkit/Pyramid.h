#pragma once

#include "RasterScale.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

// A picture's halvings for zoomed-out views: level k is the picture reduced 2^k times
// (sizes rounded up), each pixel the average of the picture pixels it stands for, as
// DrawAveraged reads it. Levels are built the first time a view needs them, each from the
// one before, and kept for later draws of the same picture. All of them together take at
// most a third of the picture's own bytes: a level that would pass that is not built, and
// the coarsest one built serves the views below it. 8-bit pictures keep 8-bit levels.
// It also keeps the pixels of the last zoomed-out view drawn, the size of the part of the
// paint area that showed the picture.
class TPyramid {
public:
    // Draws a zoomed-out view (zoom below 1) of the picture into the raster as DrawAveraged
    // does, from the level the zoom asks for. A repaint of the same view copies the pixels
    // kept from the last draw; a view moved from it by whole area pixels at the same zoom,
    // as a pan moves it, keeps what both show and draws only what is new.
    void Draw(const TRaster& raster, const TView& view, const TPlane& picture, std::int64_t key,
              std::uint64_t pictureBytes);

    // The coarsest level no coarser than `wanted` that exists or can now be built, as `level`;
    // returns its number, 0 for the picture itself. `key` names the picture's pixels (a
    // QImage's cacheKey): levels made from other pixels are dropped first.
    int Level(const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes, int wanted,
              TPlane& level);

    int Built() const { return static_cast<int>(Levels.size()); }
    // The bytes all levels take.
    std::uint64_t Bytes() const;
    // The bytes the last view's pixels take.
    std::uint64_t ViewBytes() const { return Shown.Pixels.capacity() * 4; }
    void Clear();

private:
    struct TShown {
        TView View;
        int Shift = -1;
        QRect Area; // in the paint area's pixels; empty when nothing is kept
        std::vector<std::uint32_t> Pixels;
    };

    struct TLevel {
        QImage Storage;                        // a large level's pixels
        std::unique_ptr<std::uint8_t[]> Small; // a small one's
        std::uint64_t Bytes = 0;
        TPlane Plane;
    };

    std::int64_t Key = 0;
    int Width = 0;
    int Height = 0;
    bool Full = false; // the next level would not fit, or its memory could not be had
    std::vector<TLevel> Levels;
    TShown Shown;
};

// The level whose pixels are just no larger than an area pixel at `zoom` (below 1): the
// largest k with 2^-k >= zoom.
int LevelForZoom(double zoom);
