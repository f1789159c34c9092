#pragma once

#include "RasterScale.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// A picture reduced for zoomed-out views: level k is the picture reduced 2^k times (sizes
// rounded up), each pixel the average of the picture pixels it stands for, as DrawAveraged
// reads it. A level is made, straight from the picture, the first time a view needs it,
// and kept for later draws of the same picture. All of them together take at most a third
// of the picture's own bytes: a level that would pass that, or that the machine cannot
// spare now, is not made, and the views that want it are drawn from a finer one, slower.
// 8-bit pictures keep 8-bit levels. It also keeps the pixels of the last zoomed-out view
// drawn, the size of the part of the paint area that showed the picture.
class TPyramid {
public:
    // Draws a zoomed-out view (zoom below 1) of the picture into the raster as DrawAveraged
    // does, from the level the zoom asks for. A repaint of the same view copies the pixels
    // kept from the last draw; a view moved from it by whole area pixels at the same zoom,
    // as a pan moves it, keeps what both show and draws only what is new.
    void Draw(const TRaster& raster, const TView& view, const TPlane& picture, std::int64_t key,
              std::uint64_t pictureBytes);

    // The level `wanted`, made now if need be, or else the coarsest finer one there is, as
    // `level`; returns its number, 0 for the picture itself. `key` names the picture's pixels (a
    // QImage's cacheKey): levels made from other pixels are dropped first.
    int Level(const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes, int wanted,
              TPlane& level);

    // How many levels there are now.
    int Built() const {
        return static_cast<int>(std::count_if(
            Levels.begin(), Levels.end(), [](const TLevel& l) { return l.Plane.Bits != nullptr; }));
    }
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
        TPlane Plane;         // no Bits while not made
        bool Refused = false; // tried, and not made: no memory for it, or no smaller
    };

    void Make(const TPlane& picture, std::uint64_t pictureBytes, int k);

    std::int64_t Key = 0;
    int Width = 0;
    int Height = 0;
    bool Wide = true;
    std::vector<TLevel> Levels;
    TShown Shown;
};

// The level whose pixels are just no larger than an area pixel at `zoom` (below 1): the
// largest k with 2^-k >= zoom.
int LevelForZoom(double zoom);
