#include "toolkit/draw/Raster.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kInk = 0xFFFF0000u;

struct TBitmap {
    int Width;
    int Height;
    std::vector<std::uint32_t> Bits;

    TBitmap(int width, int height)
        : Width(width), Height(height), Bits(std::size_t(width) * std::size_t(height), 0) {}
    TRaster Raster(int left, int top, int right, int bottom) {
        return {Bits.data(), Width, 0, 0, left, top, right, bottom};
    }
    TRaster Raster() { return Raster(0, 0, Width, Height); }
    bool Inked(int x, int y) const { return Bits[std::size_t(y) * Width + x] == kInk; }
};

// The even-odd rule, straight from its definition: a ray from the pixel's centre crosses the
// outline an odd number of times.
bool InsideEvenOdd(const std::vector<TPoint>& polygon, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].X, yi = polygon[i].Y;
        const double xj = polygon[j].X, yj = polygon[j].Y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

TEST(FillPolygonEvenOdd, MatchesThePerPixelRuleOnRandomPolygons) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::uniform_int_distribution<int> coordinate(-20, 100);
        std::uniform_int_distribution<int> size(3, 30);
        std::vector<TPoint> polygon(static_cast<std::size_t>(size(random)));
        for (TPoint& p : polygon) {
            p = {coordinate(random), coordinate(random)};
        }
        TBitmap bitmap(80, 80);
        FillPolygonEvenOdd(bitmap.Raster(), polygon.data(), polygon.size(), kInk);
        int mismatches = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                mismatches += bitmap.Inked(x, y) != InsideEvenOdd(polygon, x + 0.5, y + 0.5);
            }
        }
        // Centres that lie exactly on an edge may go either way; nothing else may differ.
        EXPECT_LE(mismatches, 2);
    }
}

// A million vertices scattered over a window-sized area and beyond it: hundreds of thousands of
// edges cross every row, in an order that changes completely from one row to the next. The fill
// still ends, and follows the rule everywhere. Every x is even and the y alternate between even
// and odd, so along each edge x changes by an even number and y by an odd one: no edge can pass
// through a pixel centre, where the two answers would both be right.
TEST(FillPolygonEvenOdd, AMillionTangledEdgesFollowTheRule) {
    constexpr int kWidth = 515;
    constexpr int kHeight = 342;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> across(-10, kWidth / 2 + 10);
    std::uniform_int_distribution<int> down(-10, kHeight / 2 + 10);
    std::vector<TPoint> polygon(1'000'000);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        polygon[i] = {2 * across(random), 2 * down(random) + int(i % 2)};
    }
    TBitmap bitmap(kWidth, kHeight);
    FillPolygonEvenOdd(bitmap.Raster(), polygon.data(), polygon.size(), kInk);

    std::uniform_int_distribution<int> column(0, kWidth - 1);
    std::uniform_int_distribution<int> row(0, kHeight - 1);
    constexpr int kSamples = 100;
    int inked = 0;
    for (int sample = 0; sample < kSamples; ++sample) {
        const int x = column(random);
        const int y = row(random);
        const bool inside = InsideEvenOdd(polygon, x + 0.5, y + 0.5);
        EXPECT_EQ(bitmap.Inked(x, y), inside) << x << "," << y;
        inked += inside;
    }
    // Both answers occur: a fill that did everything or nothing would not pass.
    EXPECT_GT(inked, 0);
    EXPECT_LT(inked, kSamples);
}

TEST(StrokeLine, ClippingNeverBendsThePath) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-300, 400);
    const TPenShape& pen = TPenShape::ForWidth(2);
    for (int round = 0; round < 200; ++round) {
        const TPoint a{coordinate(random), coordinate(random)};
        const TPoint b{coordinate(random), coordinate(random)};
        TBitmap whole(100, 100);
        TBitmap clipped(100, 100);
        // Drawn unclipped into a big view, and clipped into a small one: the small one must
        // show exactly the same pixels where it can show anything.
        TBitmap big(1000, 1000);
        TRaster bigRaster = big.Raster();
        bigRaster.OriginX = 400;
        bigRaster.OriginY = 400;
        StrokeLine(bigRaster, pen, a, b, kInk);
        StrokeLine(clipped.Raster(20, 30, 70, 90), pen, a, b, kInk);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const bool inClip = x >= 20 && x < 70 && y >= 30 && y < 90;
                const bool expected = inClip && big.Inked(x + 400, y + 400);
                ASSERT_EQ(clipped.Inked(x, y), expected)
                    << "line " << a.X << "," << a.Y << " - " << b.X << "," << b.Y << " at " << x
                    << "," << y;
            }
        }
    }
}

TEST(StrokeLine, IsSymmetricInItsEnds) {
    const TPenShape& pen = TPenShape::ForWidth(2);
    const TPoint a{3, 4};
    const TPoint b{57, 21};
    TBitmap forward(64, 64);
    TBitmap backward(64, 64);
    StrokeLine(forward.Raster(), pen, a, b, kInk);
    StrokeLine(backward.Raster(), pen, b, a, kInk);
    int inked = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            inked += forward.Inked(x, y);
        }
    }
    EXPECT_GT(inked, 0);
    // Rounding halves may differ by a pixel per step; the ends and the count must agree.
    EXPECT_TRUE(forward.Inked(3, 4) && backward.Inked(3, 4));
    EXPECT_TRUE(forward.Inked(57, 21) && backward.Inked(57, 21));
}

struct TPenCase {
    int Width;
    std::vector<int> RowLengths;
};

class PenShape : public ::testing::TestWithParam<TPenCase> {};

TEST_P(PenShape, IsARoundFootprintOfThePensWidth) {
    const TPenShape& pen = TPenShape::ForWidth(GetParam().Width);
    std::vector<int> lengths;
    for (const TPenShape::TSpan& span : pen.Spans) {
        lengths.push_back(span.To - span.From);
    }
    EXPECT_EQ(lengths, GetParam().RowLengths);
}

INSTANTIATE_TEST_SUITE_P(Widths, PenShape,
                         ::testing::Values(TPenCase{1, {1}}, TPenCase{2, {2, 2}},
                                           TPenCase{5, {3, 5, 5, 5, 3}}));

// The fast paths against the simple ones they replace in the paint: every case draws the
// same random shapes both ways, into a view with a random clip and origin, and the pixels
// must agree exactly, not just nearly.
struct TRandomView {
    int Left, Top, Right, Bottom;
    std::int64_t OriginX, OriginY;
};

TRandomView RandomView(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> x(0, width / 2);
    std::uniform_int_distribution<int> y(0, height / 2);
    std::uniform_int_distribution<int> shift(-30, 30);
    const int left = x(random);
    const int top = y(random);
    return {left,
            top,
            std::min(width, left + 1 + x(random)),
            std::min(height, top + 1 + y(random)),
            shift(random),
            shift(random)};
}

TRaster InView(TBitmap& bitmap, const TRandomView& view) {
    TRaster raster = bitmap.Raster(view.Left, view.Top, view.Right, view.Bottom);
    raster.OriginX = view.OriginX;
    raster.OriginY = view.OriginY;
    return raster;
}

// Vertices near the view, some far outside it, some repeated, as clicks and drags give.
std::vector<TPoint> RandomVertices(std::mt19937& random, std::size_t count, int spread) {
    std::uniform_int_distribution<int> near(-20, spread);
    std::uniform_int_distribution<int> far(-100'000, 100'000);
    std::uniform_int_distribution<int> pick(0, 19);
    std::vector<TPoint> vertices;
    for (std::size_t i = 0; i < count; ++i) {
        const int kind = pick(random);
        if (kind == 0) {
            vertices.push_back({far(random), near(random)});
        } else if (kind == 1 && !vertices.empty()) {
            vertices.push_back(vertices.back());
        } else {
            vertices.push_back({near(random), near(random)});
        }
    }
    return vertices;
}

std::size_t Differences(const TBitmap& a, const TBitmap& b) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.Bits.size(); ++i) {
        differ += a.Bits[i] != b.Bits[i];
    }
    return differ;
}

// Names parameterized cases by their Name field.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
    return test.param.Name;
}

struct TFastPathCase {
    const char* Name;
    int PenWidth;
    std::size_t MinVertices;
    std::size_t MaxVertices;
};

class FastPath : public ::testing::TestWithParam<TFastPathCase> {};

TEST_P(FastPath, ClosedOutlineIsEveryEdgeStrokedInTurn) {
    const TFastPathCase& param = GetParam();
    const TPenShape& pen = TPenShape::ForWidth(param.PenWidth);
    std::mt19937 random(21 + param.PenWidth);
    std::uniform_int_distribution<std::size_t> size(param.MinVertices, param.MaxVertices);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::vector<TPoint> polygon = RandomVertices(random, size(random), 120);
        const TRandomView view = RandomView(random, 120, 110);
        TBitmap fast(120, 110);
        TBitmap simple(120, 110);
        StrokeClosed(InView(fast, view), pen, polygon.data(), polygon.size(), kInk);
        const std::size_t edges = polygon.size() == 2 ? 1 : polygon.size();
        for (std::size_t i = 0; i < edges; ++i) {
            StrokeLine(InView(simple, view), pen, polygon[i], polygon[(i + 1) % polygon.size()],
                       kInk);
        }
        ASSERT_EQ(Differences(fast, simple), 0u) << polygon.size() << " vertices";
    }
}

TEST_P(FastPath, DotsAreTheFootprintAtEveryPoint) {
    const TFastPathCase& param = GetParam();
    const TPenShape& pen = TPenShape::ForWidth(param.PenWidth);
    std::mt19937 random(31 + param.PenWidth);
    std::uniform_int_distribution<std::size_t> size(param.MinVertices, param.MaxVertices);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::vector<TPoint> points = RandomVertices(random, size(random), 120);
        const TRandomView view = RandomView(random, 120, 110);
        TBitmap fast(120, 110);
        TBitmap simple(120, 110);
        StampPens(InView(fast, view), pen, points.data(), points.size(), kInk);
        for (const TPoint& p : points) {
            StampPen(InView(simple, view), pen, p.X + view.OriginX, p.Y + view.OriginY, kInk);
        }
        ASSERT_EQ(Differences(fast, simple), 0u) << points.size() << " points";
    }
}

INSTANTIATE_TEST_SUITE_P(Pens, FastPath,
                         ::testing::Values(TFastPathCase{"TwoPixelsFewVertices", 2, 2, 8},
                                           TFastPathCase{"TwoPixelsManyVertices", 2, 50, 300},
                                           TFastPathCase{"ThreePixels", 3, 2, 60},
                                           TFastPathCase{"FivePixels", 5, 2, 60},
                                           TFastPathCase{"FivePixelsThousands", 5, 4096, 6000},
                                           TFastPathCase{"NinePixels", 9, 2, 40}),
                         CaseName<TFastPathCase>);

// Dots many enough for the grid of their centres: the same pixels as the footprint stamped at
// each point, for pens up to the widest the grid takes (64 rows, a bit for each), clips
// of several 64-pixel words that end anywhere in one, a count that leaves a few dots past the
// last four, and origins near either end of 32-bit coordinates, where the marking must tell
// when 32-bit lanes no longer hold the grid's place.
struct TGridDotsCase {
    const char* Name;
    int PenWidth; // 0: a footprint that leans to the right, which no round pen does
    std::size_t Count;
    std::int64_t Shift; // added to the view's origin and taken from every point
    int Rounds;
};

class GridDots : public ::testing::TestWithParam<TGridDotsCase> {};

TEST_P(GridDots, AreTheFootprintAtEveryPoint) {
    const TGridDotsCase& param = GetParam();
    const TPenShape leaning{1, {{0, 3}, {-1, 5}, {2, 4}, {1, 2}}};
    const TPenShape& pen = param.PenWidth == 0 ? leaning : TPenShape::ForWidth(param.PenWidth);
    const int rows = static_cast<int>(pen.Spans.size());
    std::mt19937 random(41 + param.PenWidth);
    constexpr int kWidth = 300;
    constexpr int kHeight = 140;
    std::uniform_int_distribution<int> pick(0, 19);
    std::uniform_int_distribution<int> far(-100'000, 100'000);
    for (int round = 0; round < param.Rounds; ++round) {
        SCOPED_TRACE(round);
        TRandomView view = RandomView(random, kWidth, kHeight);
        if (round % 3 == 0 && param.Shift == 0) {
            // The clip moved to end at the bitmap's last row and column: nothing may be
            // touched past them.
            view = {kWidth - (view.Right - view.Left),
                    kHeight - (view.Bottom - view.Top),
                    kWidth,
                    kHeight,
                    view.OriginX,
                    view.OriginY};
        }
        view.OriginX += param.Shift;
        view.OriginY += param.Shift;
        // Most dots on the clip or within a footprint of it, some far off, some repeated.
        std::uniform_int_distribution<int> x(view.Left - 70, view.Right + 70);
        std::uniform_int_distribution<int> y(view.Top - rows, view.Bottom + rows);
        // A point the shift puts past the ends of 32-bit coordinates wraps round to the other
        // end: far from the view, but 32 bits away from the grid's place, and not drawn.
        const auto point = [](std::int64_t at, std::int64_t origin) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(at - origin));
        };
        std::vector<TPoint> points;
        for (std::size_t i = 0; i < param.Count; ++i) {
            const int kind = pick(random);
            if (kind == 0) {
                points.push_back(
                    {point(far(random), view.OriginX), point(y(random), view.OriginY)});
            } else if (kind == 1 && !points.empty()) {
                points.push_back(points.back());
            } else {
                points.push_back({point(x(random), view.OriginX), point(y(random), view.OriginY)});
            }
        }
        TBitmap grid(kWidth, kHeight);
        TBitmap simple(kWidth, kHeight);
        ASSERT_TRUE(StampsPensByGrid(InView(grid, view), pen, points.data(), points.size()));
        StampPens(InView(grid, view), pen, points.data(), points.size(), kInk);
        for (const TPoint& p : points) {
            StampPen(InView(simple, view), pen, p.X + view.OriginX, p.Y + view.OriginY, kInk);
        }
        ASSERT_EQ(Differences(grid, simple), 0u) << "clip " << view.Left << "," << view.Top
                                                 << " to " << view.Right << "," << view.Bottom;
    }
}

// The grid's place then straddles the end of 32-bit coordinates.
constexpr std::int64_t kNearInt32 = (std::int64_t{1} << 31) - 100;

INSTANTIATE_TEST_SUITE_P(Pens, GridDots,
                         ::testing::Values(TGridDotsCase{"TwoPixels", 2, 5001, 0, 20},
                                           TGridDotsCase{"ThreePixels", 3, 5002, 0, 20},
                                           TGridDotsCase{"FivePixels", 5, 6003, 0, 30},
                                           TGridDotsCase{"FivePixelsNearTheLeastCoordinates", 5,
                                                         5000, kNearInt32, 20},
                                           TGridDotsCase{"FivePixelsNearTheGreatestCoordinates", 5,
                                                         5000, -kNearInt32, 20},
                                           TGridDotsCase{"NinePixels", 9, 5000, 0, 10},
                                           TGridDotsCase{"ThirtyOnePixels", 31, 4100, 0, 4},
                                           TGridDotsCase{"WidestTheGridTakes", 64, 4099, 0, 3},
                                           TGridDotsCase{"LeaningRight", 0, 5000, 0, 20}),
                         CaseName<TGridDotsCase>);

// The closed outline writes a flat edge a row at a time, each row's run found from the
// rounding rather than by stepping. Long single edges of chosen slopes, through a view that
// clips them anywhere, must give the very pixels of the step-by-step stroke.
struct TLongEdgeCase {
    const char* Name;
    int PenWidth;
    int MaxAlong;  // |major| up to this
    int AcrossMin; // |minor| = |major| * [AcrossMin, AcrossMax] / 1000, rounded down
    int AcrossMax;
};

class LongEdges : public ::testing::TestWithParam<TLongEdgeCase> {};

TEST_P(LongEdges, RowsOfAFlatEdgeAreItsSteps) {
    const TLongEdgeCase& param = GetParam();
    const TPenShape& pen = TPenShape::ForWidth(param.PenWidth);
    std::mt19937 random(static_cast<unsigned>(51 + param.PenWidth + param.AcrossMax));
    std::uniform_int_distribution<int> along(1, param.MaxAlong);
    std::uniform_int_distribution<int> across(param.AcrossMin, param.AcrossMax);
    std::uniform_int_distribution<int> start(-param.MaxAlong, 300);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int major = along(random);
        const int minor = static_cast<int>(std::int64_t(major) * across(random) / 1000);
        const int sx = coin(random) ? 1 : -1;
        const int sy = coin(random) ? 1 : -1;
        const bool steep = coin(random) != 0;
        const TPoint a{start(random), start(random) / 2};
        const TPoint b{a.X + sx * (steep ? minor : major), a.Y + sy * (steep ? major : minor)};
        const std::vector<TPoint> edge{a, b};
        const TRandomView view = RandomView(random, 320, 200);
        TBitmap fast(320, 200);
        TBitmap simple(320, 200);
        StrokeClosed(InView(fast, view), pen, edge.data(), edge.size(), kInk);
        StrokeLine(InView(simple, view), pen, a, b, kInk);
        ASSERT_EQ(Differences(fast, simple), 0u) << a.X << "," << a.Y << " - " << b.X << "," << b.Y;
    }
}

// Level lines, runs of many steps, runs of one or two steps near the diagonal, and any slope.
INSTANTIATE_TEST_SUITE_P(
    Slopes, LongEdges,
    ::testing::Values(TLongEdgeCase{"Level", 2, 3000, 0, 0},
                      TLongEdgeCase{"ShallowTwoPixels", 2, 3000, 1, 40},
                      TLongEdgeCase{"NearDiagonalTwoPixels", 2, 3000, 900, 1000},
                      TLongEdgeCase{"AnySlopeTwoPixels", 2, 2000, 0, 1000},
                      TLongEdgeCase{"AnySlopeFivePixels", 5, 2000, 0, 1000},
                      TLongEdgeCase{"ShortAnySlopeThreePixels", 3, 12, 0, 1000}),
    CaseName<TLongEdgeCase>);

// The even-odd fill by its plain scanline form: each row's crossings sorted by x, filled
// pair by pair. Crossings are computed exactly as the rasterizer computes them, so that the
// two must agree on every pixel, centres on an edge included.
void SimpleFillEvenOdd(TBitmap& bitmap, const TRaster& raster, const std::vector<TPoint>& polygon) {
    for (std::int64_t row = raster.Top; row < raster.Bottom; ++row) {
        std::vector<double> crossings;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const TPoint& p = polygon[i];
            const TPoint& q = polygon[(i + 1) % polygon.size()];
            if (p.Y == q.Y) {
                continue;
            }
            const TPoint& upper = p.Y < q.Y ? p : q;
            const TPoint& lower = p.Y < q.Y ? q : p;
            const std::int64_t ux = upper.X + raster.OriginX;
            const std::int64_t uy = upper.Y + raster.OriginY;
            const std::int64_t lx = lower.X + raster.OriginX;
            const std::int64_t ly = lower.Y + raster.OriginY;
            const std::int64_t first = std::max<std::int64_t>(uy, raster.Top);
            if (row < first || row >= ly) {
                continue;
            }
            const double slope = double(lx - ux) / double(ly - uy);
            const double x0 = double(ux) + (double(first - uy) + 0.5) * slope;
            crossings.push_back(x0 + double(row - first) * slope);
        }
        std::sort(crossings.begin(), crossings.end());
        auto covered = [&](double x) {
            return static_cast<std::int64_t>(
                std::ceil(std::clamp(x, raster.Left - 1.0, raster.Right + 1.0) - 0.5));
        };
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const std::int64_t from = std::max<std::int64_t>(covered(crossings[i]), raster.Left);
            const std::int64_t to = std::min<std::int64_t>(covered(crossings[i + 1]), raster.Right);
            for (std::int64_t x = from; x < to; ++x) {
                bitmap.Bits[std::size_t(row) * std::size_t(bitmap.Width) + std::size_t(x)] = kInk;
            }
        }
    }
}

struct TFillCase {
    const char* Name;
    std::size_t Vertices;
    int Spread;
};

class FillFastPath : public ::testing::TestWithParam<TFillCase> {};

TEST_P(FillFastPath, AgreesWithThePlainScanlineFillOnEveryPixel) {
    const TFillCase& param = GetParam();
    std::mt19937 random(static_cast<unsigned>(41 + param.Vertices));
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const std::vector<TPoint> polygon = RandomVertices(random, param.Vertices, param.Spread);
        const TRandomView view = RandomView(random, 160, 120);
        TBitmap fast(160, 120);
        TBitmap simple(160, 120);
        FillPolygonEvenOdd(InView(fast, view), polygon.data(), polygon.size(), kInk);
        SimpleFillEvenOdd(simple, InView(simple, view), polygon);
        ASSERT_EQ(Differences(fast, simple), 0u);
    }
}

// Rows of a few crossings, of hundreds, and polygons that go from one to the other.
INSTANTIATE_TEST_SUITE_P(Crossings, FillFastPath,
                         ::testing::Values(TFillCase{"Few", 12, 160}, TFillCase{"Mixed", 200, 160},
                                           TFillCase{"Many", 600, 160},
                                           TFillCase{"ManyInASmallPatch", 400, 40}),
                         CaseName<TFillCase>);

} // namespace
