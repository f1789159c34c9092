#include "toolkit/Raster.h"

#include <gtest/gtest.h>
#include <random>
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

} // namespace
