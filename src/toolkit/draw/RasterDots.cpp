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

// From a dot on the grid for every 64 pixels of the clip, a bit for each dot's centre and a
// pass over the clip's rows (TDenseDots) costs less than stamping the dots one by one, sorted
// or not: measured with random dots and with dots along an outline, on a 1920 x 1080 clip,
// where the two cost the same from about 30 000 and 45 000 dots.
constexpr std::size_t kPixelsPerDenseDot = 64;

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

// Dots so many that their footprints cover much of the view: a bit for each dot's centre
// in a grid over the clip and a margin of 64 columns and the pen's rows around it, then for
// each row of the clip the union of the footprints that reach it, made from the grid's rows
// by shifts of whole 64-bit words, and last the pixels under that union set. The work is a
// bit per dot and a few word operations per 64 pixels, whatever the order of the dots.
class TDenseDots {
public:
    // Whether the pen's footprint reaches no further than the margin, in rows a 64-bit word
    // can name.
    static bool Fits(const TPenShape& pen) {
        return pen.Spans.size() <= 64 &&
               std::all_of(pen.Spans.begin(), pen.Spans.end(), [](const TPenShape::TSpan& span) {
                   return span.From > -kMargin && span.To < kMargin && span.From < span.To;
               });
    }

    // Whether about `least` of the dots or more land on the grid, judged from a sample spread
    // evenly over them: the grid's cost goes with the clip's area, the other way's with the
    // dots that reach the clip.
    static bool EnoughOnGrid(const TRaster& raster, const TPenShape& pen, const TPoint* points,
                             std::size_t count, std::size_t least) {
        const TPlace place = PlaceOf(raster, pen);
        constexpr std::size_t kSample = 512;
        const std::size_t sample = std::min(count, kSample);
        std::size_t on = 0;
        for (std::size_t j = 0; j < sample; ++j) {
            on += place.Holds(points[j * count / sample]) ? 1 : 0;
        }
        return on * count >= least * sample;
    }

    void Stamp(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel) {
        const TPlace place = PlaceOf(raster, pen);
        Grid.assign(std::size_t(place.Rows) * place.Words + kSpare, 0);
        Mark(place, points, count);
        Prepare(pen);
        Unions.resize(Sets.size() * place.Words);
        Covered.resize(place.Words);
        const std::size_t width = static_cast<std::size_t>(raster.Right - raster.Left);
        const std::uint64_t lastWord =
            width % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (width % 64)) - 1;
        const std::size_t clipWords = place.Words - 2;
        for (int y = raster.Top; y < raster.Bottom; ++y) {
            // Footprint row k of a dot lies k rows below its top row, so this row takes it
            // from the dots centred rows - 1 - k grid rows below its own.
            const std::size_t row = static_cast<std::size_t>(y - raster.Top);
            UniteRows(Grid.data() + (row + pen.Spans.size() - 1) * place.Words, place.Words);
            Spread(clipWords);
            Covered[clipWords] &= lastWord;
            SetCovered(raster.Row(y) + raster.Left, Covered.data(), width, pixel);
        }
    }

private:
    static constexpr int kMargin = 64;
    static constexpr std::size_t kSpare = 8; // where the dots off the grid set their bits

    // Where the grid lies: a dot's centre, shifted by the origin, is on column X + OriginX
    // and row Y + OriginY of it when those are below Columns and Rows. Its first column is 64
    // left of the clip's, and its row 0 holds the dots whose last footprint row is the
    // clip's top one.
    struct TPlace {
        std::int64_t OriginX = 0;
        std::int64_t OriginY = 0;
        std::uint64_t Columns = 0;
        std::uint64_t Rows = 0;
        std::size_t Words = 0; // in a row: the margin's either side, the clip's between

        bool Holds(const TPoint& p) const {
            return static_cast<std::uint64_t>(p.X + OriginX) < Columns &&
                   static_cast<std::uint64_t>(p.Y + OriginY) < Rows;
        }
    };

    static TPlace PlaceOf(const TRaster& raster, const TPenShape& pen) {
        const int rows = static_cast<int>(pen.Spans.size());
        const std::size_t width = static_cast<std::size_t>(raster.Right - raster.Left);
        const std::size_t height = static_cast<std::size_t>(raster.Bottom - raster.Top);
        TPlace place;
        place.Words = (width + 63) / 64 + 2;
        place.OriginX = raster.OriginX - (std::int64_t(raster.Left) - kMargin);
        place.OriginY = raster.OriginY - (std::int64_t(raster.Top) + pen.Up - rows + 1);
        place.Columns = std::uint64_t(place.Words) * 64;
        place.Rows = height + std::uint64_t(rows) - 1;
        return place;
    }

    void Mark(const TPlace& place, const TPoint* points, std::size_t count) {
        const std::size_t done = MarkFours(place, points, count);
        MarkOneByOne(place, points + done, count - done, done);
    }

    // Whether a dot lies on the grid is a coin toss the processor would keep guessing wrong,
    // so it is worked out as a mask, not branched on: a dot off the grid sets its bit in one
    // of the spare words after the grid, which nothing reads, eight of them so that a run of
    // such dots does not wait on a single word. `first` is the index of points[0] among all
    // the dots.
    void MarkOneByOne(const TPlace& place, const TPoint* points, std::size_t count,
                      std::size_t first) {
        const std::int64_t originX = place.OriginX;
        const std::int64_t originY = place.OriginY;
        const std::uint64_t columns = place.Columns;
        const std::uint64_t rows = place.Rows;
        const std::uint64_t words = place.Words;
        const std::uint64_t spare = Grid.size() - kSpare;
        std::uint64_t* const grid = Grid.data();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t x = static_cast<std::uint64_t>(points[i].X + originX);
            const std::uint64_t y = static_cast<std::uint64_t>(points[i].Y + originY);
            const std::uint64_t on = std::uint64_t(x < columns) & std::uint64_t(y < rows);
            const std::uint64_t keep = 0 - on;
            const std::uint64_t at =
                ((y * words + x / 64) & keep) | ((spare + (first + i) % kSpare) & ~keep);
            grid[at] |= std::uint64_t{1} << (x % 64);
        }
    }

#if defined(__GNUC__) && !defined(POLYMARK_PLAIN_KERNELS)
    // The same, four dots at a time in 32-bit lanes, as far as whole fours go; returns how
    // many dots it marked. Taken only where the grid's rows and columns are 32-bit
    // coordinates and its words 32-bit indices: then a coordinate's distance from the grid's
    // start, wrapped to 32 bits, is below the grid's size exactly when the 64-bit one is.
    std::size_t MarkFours(const TPlace& place, const TPoint* points, std::size_t count) {
        using TLanes = std::uint32_t __attribute__((vector_size(16)));
        using TSigned = std::int32_t __attribute__((vector_size(16)));
        // The grid starts at coordinate -origin.
        const auto inside32 = [](std::int64_t origin, std::uint64_t size) {
            return origin <= -std::int64_t{std::numeric_limits<std::int32_t>::min()} &&
                   origin >= std::int64_t(size) - 1 - std::numeric_limits<std::int32_t>::max();
        };
        if (!inside32(place.OriginX, place.Columns) || !inside32(place.OriginY, place.Rows) ||
            Grid.size() > std::numeric_limits<std::uint32_t>::max()) {
            return 0;
        }
        const std::uint32_t left = static_cast<std::uint32_t>(-place.OriginX);
        const std::uint32_t top = static_cast<std::uint32_t>(-place.OriginY);
        const std::uint32_t columns = static_cast<std::uint32_t>(place.Columns);
        const std::uint32_t rows = static_cast<std::uint32_t>(place.Rows);
        const std::uint32_t words = static_cast<std::uint32_t>(place.Words);
        const std::uint32_t spare = static_cast<std::uint32_t>(Grid.size() - kSpare);
        std::uint64_t* const grid = Grid.data();
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            TSigned two;
            TSigned more;
            std::memcpy(&two, points + i, sizeof two);
            std::memcpy(&more, points + i + 2, sizeof more);
            const TLanes x = TLanes(__builtin_shufflevector(two, more, 0, 2, 4, 6)) - left;
            const TLanes y = TLanes(__builtin_shufflevector(two, more, 1, 3, 5, 7)) - top;
            const TLanes on = TLanes((x < columns) & (y < rows));
            const std::uint32_t spares = spare + std::uint32_t(i % kSpare);
            const TLanes offGrid = {spares, spares + 1, spares + 2, spares + 3};
            const TLanes at = ((y * words + (x >> 6)) & on) | (offGrid & ~on);
            const TLanes bit = x & 63;
            std::array<std::uint32_t, 4> words4;
            std::array<std::uint32_t, 4> bits4;
            std::memcpy(words4.data(), &at, sizeof at);
            std::memcpy(bits4.data(), &bit, sizeof bit);
            for (std::size_t k = 0; k < 4; ++k) {
                grid[words4[k]] |= std::uint64_t{1} << bits4[k];
            }
        }
        return i;
    }
#else
    std::size_t MarkFours(const TPlace&, const TPoint*, std::size_t) {
        return 0;
    }
#endif

    // For each distance from a dot's column, the footprint rows that reach it, a bit for
    // each; the distinct such sets of rows, and which set each distance takes.
    void Prepare(const TPenShape& pen) {
        Sets.clear();
        SetAt.fill(-1);
        Farthest = 0;
        for (int by = 1 - kMargin; by < kMargin; ++by) {
            const std::uint64_t reaching = Reaching(pen, by);
            if (reaching == 0) {
                continue;
            }
            if (std::find(Sets.begin(), Sets.end(), reaching) == Sets.end()) {
                Sets.push_back(reaching);
            }
            Farthest = std::max(Farthest, by < 0 ? -by : by);
        }
        // A round pen's sets nest: each is made from the largest set before it that it holds.
        std::sort(Sets.begin(), Sets.end(), [](std::uint64_t a, std::uint64_t b) {
            return std::popcount(a) < std::popcount(b);
        });
        Within.assign(Sets.size(), -1);
        for (std::size_t set = 0; set < Sets.size(); ++set) {
            for (std::size_t inner = 0; inner < set; ++inner) {
                if ((Sets[inner] & ~Sets[set]) == 0) {
                    Within[set] = static_cast<int>(inner);
                }
            }
        }
        for (int by = 1 - kMargin; by < kMargin; ++by) {
            if (const std::uint64_t reaching = Reaching(pen, by); reaching != 0) {
                SetAt[std::size_t(kMargin + by)] =
                    static_cast<int>(std::find(Sets.begin(), Sets.end(), reaching) - Sets.begin());
            }
        }
    }

    static std::uint64_t Reaching(const TPenShape& pen, int by) {
        std::uint64_t reaching = 0;
        for (std::size_t k = 0; k < pen.Spans.size(); ++k) {
            if (pen.Spans[k].From <= by && by < pen.Spans[k].To) {
                reaching |= std::uint64_t{1} << k;
            }
        }
        return reaching;
    }

    // Unions[set]: the centres of the grid rows of each set of footprint rows, taken from
    // `below`, the row of the dots whose footprint row 0 is the clip row, and those above it.
    void UniteRows(const std::uint64_t* below, std::size_t words) {
        for (std::size_t set = 0; set < Sets.size(); ++set) {
            std::uint64_t* const to = Unions.data() + set * words;
            std::uint64_t rest = Sets[set];
            if (const int within = Within[set]; within >= 0) {
                const std::uint64_t* const from = Union(within, words);
                std::copy(from, from + words, to);
                rest &= ~Sets[std::size_t(within)];
            } else {
                std::fill(to, to + words, 0);
            }
            for (; rest != 0; rest &= rest - 1) {
                OrInto(to, below - std::size_t(std::countr_zero(rest)) * words, words);
            }
        }
    }

    // Covered: each distance's set of centres moved by that distance, together.
    void Spread(std::size_t clipWords) {
        const std::size_t words = clipWords + 2;
        std::uint64_t* const covered = Covered.data();
        std::fill(covered, covered + words, 0);
        for (int by = 0; by <= Farthest; ++by) {
            const int left = SetAt[std::size_t(kMargin - by)];
            const int right = SetAt[std::size_t(kMargin + by)];
            if (by == 0) {
                if (left >= 0) {
                    OrInto(covered, Union(left, words), words);
                }
            } else if (left == right && left >= 0) {
                OrBothWays(covered, Union(left, words), by, clipWords);
            } else {
                if (left >= 0) {
                    OrMovedLeft(covered, Union(left, words), by, clipWords);
                }
                if (right >= 0) {
                    OrMovedRight(covered, Union(right, words), by, clipWords);
                }
            }
        }
    }

    const std::uint64_t* Union(int set, std::size_t words) const {
        return Unions.data() + std::size_t(set) * words;
    }

    static void OrInto(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                       std::size_t n) {
        for (std::size_t w = 0; w < n; ++w) {
            to[w] |= from[w];
        }
    }

    // to[1 .. clipWords] |= from moved `by` columns to the left (and, both ways, to the
    // right too), 0 < by < 64: each word takes in bits of the word beside it.
    static void OrMovedLeft(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                            int by, std::size_t clipWords) {
        for (std::size_t w = 1; w <= clipWords; ++w) {
            to[w] |= (from[w] >> by) | (from[w + 1] << (64 - by));
        }
    }
    static void OrMovedRight(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                             int by, std::size_t clipWords) {
        for (std::size_t w = 1; w <= clipWords; ++w) {
            to[w] |= (from[w] << by) | (from[w - 1] >> (64 - by));
        }
    }
    static void OrBothWays(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                           int by, std::size_t clipWords) {
        for (std::size_t w = 1; w <= clipWords; ++w) {
            to[w] |= (from[w] >> by) | (from[w + 1] << (64 - by)) | (from[w] << by) |
                     (from[w - 1] >> (64 - by));
        }
    }

    // The pixels of one clip row `width` wide under the covered columns (words 1 on) set.
    // Nothing past the row's end is read or written: the last word may cover less than 64.
    static void SetCovered(std::uint32_t* row, const std::uint64_t* covered, std::size_t width,
                           std::uint32_t pixel) {
        for (std::size_t start = 0; start < width; start += 64) {
            const std::uint64_t bits = covered[1 + start / 64];
            const int n = static_cast<int>(std::min<std::size_t>(64, width - start));
            if (bits == 0) {
                continue;
            }
            if (bits == ~std::uint64_t{0}) {
                std::fill(row + start, row + start + 64, pixel);
                continue;
            }
            SetUnder(row + start, bits, n, pixel);
        }
    }

    // The first n of 64 pixels, each set where its bit is.
    static void SetUnder(std::uint32_t* run, std::uint64_t covered, int n, std::uint32_t pixel);

    std::vector<std::uint64_t> Grid;
    std::vector<std::uint64_t> Sets;
    std::vector<int> Within; // for each set, the largest set before it that it holds, or -1
    std::array<int, 2 * kMargin> SetAt{};
    int Farthest = 0;
    std::vector<std::uint64_t> Unions;
    std::vector<std::uint64_t> Covered;
};

#if defined(__GNUC__) && !defined(POLYMARK_PLAIN_KERNELS)
// Four pixels at a time in a vector the compiler maps onto the machine's (SSE2 on x86-64),
// each lane kept or replaced as its bit says: no branch on the bits.
using TFour = std::uint32_t __attribute__((vector_size(16)));

constexpr std::array<TFour, 16> FourLanes() {
    std::array<TFour, 16> lanes{};
    for (unsigned n = 0; n < 16; ++n) {
        lanes[n] =
            TFour{(n & 1) ? ~0u : 0u, (n & 2) ? ~0u : 0u, (n & 4) ? ~0u : 0u, (n & 8) ? ~0u : 0u};
    }
    return lanes;
}

void TDenseDots::SetUnder(std::uint32_t* run, std::uint64_t covered, int n, std::uint32_t pixel) {
    static constexpr std::array<TFour, 16> kLanes = FourLanes();
    const TFour ink = {pixel, pixel, pixel, pixel};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const TFour lanes = kLanes[(covered >> i) & 15];
        TFour four;
        std::memcpy(&four, run + i, sizeof four);
        four = (four & ~lanes) | (ink & lanes);
        std::memcpy(run + i, &four, sizeof four);
    }
    for (; i < n; ++i) {
        run[i] = ((covered >> i) & 1) != 0 ? pixel : run[i];
    }
}
#else
void TDenseDots::SetUnder(std::uint32_t* run, std::uint64_t covered, int n, std::uint32_t pixel) {
    for (int i = 0; i < n; ++i) {
        run[i] = ((covered >> i) & 1) != 0 ? pixel : run[i];
    }
}
#endif

} // namespace

bool StampsPensByGrid(const TRaster& raster, const TPenShape& pen, const TPoint* points,
                      std::size_t count) {
    if (raster.Empty() || pen.Spans.empty()) {
        return false;
    }
    const std::size_t area = static_cast<std::size_t>(raster.Right - raster.Left) *
                             static_cast<std::size_t>(raster.Bottom - raster.Top);
    const std::size_t least = area / kPixelsPerDenseDot;
    return count >= std::max(kManyDots, least) && TDenseDots::Fits(pen) &&
           TDenseDots::EnoughOnGrid(raster, pen, points, count, least);
}

void StampPens(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel) {
    if (raster.Empty() || pen.Spans.empty()) {
        return;
    }
    if (StampsPensByGrid(raster, pen, points, count)) {
        thread_local TDenseDots dots; // its memory kept from one paint to the next
        dots.Stamp(raster, pen, points, count, pixel);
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
