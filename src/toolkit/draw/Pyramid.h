#pragma once

#include "RasterScale.h"
#include "ViewCache.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// A picture reduced for zoomed-out views: level k is the picture reduced 2^k times (sizes
// rounded up), each pixel the average of the picture pixels it stands for, as DrawAveraged
// reads it. A level is made, straight from the picture, the first time a view needs it,
// and kept for later draws of the same picture. All of them together take at most a third
// of the picture's own bytes: a level that would pass that, or more than its owner allows
// now, is not made, and the views that want it are drawn from a finer one, slower.
// 8-bit pictures keep 8-bit levels.
class TPyramid {
public:
    // Draws a zoomed-out view (zoom below 1) of the picture into the raster as DrawAveraged
    // does, from the level the zoom asks for, through the paint area's cache of what it
    // showed last.
    void Draw(TViewCache& cache, const TRaster& raster, const TView& view, const TPlane& picture,
              std::int64_t key, std::uint64_t pictureBytes);

    // The most memory a level made from now on may take: what the picture's owner can spare
    // for it. No limit but the third until it says.
    void Allow(std::uint64_t bytes) { Spare = bytes; }
    // The same, asked of `spare` each time a level is about to be made, and only then: what
    // the machine can spare changes while the program runs, and a repaint makes no level.
    void AllowWhatIsSpare(std::uint64_t (*spare)() noexcept) { SpareNow = spare; }

    // The level `wanted`, made now if need be, or else the coarsest finer one there is, as
    // `level`; returns its number, 0 for the picture itself. `key` names the picture's pixels (a
    // QImage's cacheKey): levels made from other pixels are dropped first.
    int Level(const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes, int wanted,
              TPlane& level);

    // The bytes all levels take.
    std::uint64_t Bytes() const;
    void Clear();

private:
    friend struct TPyramidForTesting;

    struct TLevel {
        QImage Storage;                        // a large level's pixels
        std::unique_ptr<std::uint8_t[]> Small; // a small one's
        std::uint64_t Bytes = 0;
        TPlane Plane;             // no Bits while not made
        bool Refused = false;     // tried, and not made: no memory for it, or no smaller
        std::uint64_t Serial = 0; // names its pixels among all levels ever made
    };

    void Make(const TPlane& picture, std::uint64_t pictureBytes, int k);

    std::int64_t Key = 0;
    int Width = 0;
    int Height = 0;
    bool Wide = true;
    std::uint64_t Spare = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t (*SpareNow)() noexcept = nullptr;
    std::vector<TLevel> Levels;
};

// What only tests and the benchmark ask of a pyramid.
struct TPyramidForTesting {
    // How many levels there are now.
    static int Built(const TPyramid& pyramid) {
        return static_cast<int>(
            std::count_if(pyramid.Levels.begin(), pyramid.Levels.end(),
                          [](const TPyramid::TLevel& l) { return l.Plane.Bits != nullptr; }));
    }
};

// The level whose pixels are just no larger than an area pixel at `zoom` (below 1): the
// largest k with 2^-k >= zoom.
int LevelForZoom(double zoom);
