#include "overlay/PolygonExport.h"

#include "FakeOption.h"
#include "Pixels.h"
#include "RequiredTools.h"
#include "RsvgRender.h"
#include "overlay/OverlayPainter.h"
#include "toolkit/draw/Canvas.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace pixels;

namespace {

TPolygonPoints Points(std::initializer_list<TPoint> vertices) {
    TPolygonPoints points;
    for (TPoint p : vertices) {
        points.Append(p);
    }
    return points;
}

TEST(PolygonExportTest, TextIsOneVertexALineInOrder) {
    EXPECT_EQ(VerticesText(TPolygonPoints()), QString());
    EXPECT_EQ(VerticesText(Points({{10, 20}, {-3, 7}, {10, 20}})),
              QStringLiteral("10,20\n-3,7\n10,20\n"));
    TPolygonPoints takenBack = Points({{1, 2}, {3, 4}});
    takenBack.Undo();
    EXPECT_EQ(VerticesText(takenBack), QStringLiteral("1,2\n"));
}

// The SVG as rsvg-convert renders it, on a transparent ground; a null image when it cannot.
// Where the rendering shows mostly the colour: at least half covered, in that colour.
TPixelSet Covered(const QImage& image, QRgb colour) {
    TPixelSet found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const auto near = [](int a, int b) { return std::abs(a - b) < 64; };
            if (qAlpha(p) >= 128 && near(qRed(p), qRed(colour)) &&
                near(qGreen(p), qGreen(colour)) && near(qBlue(p), qBlue(colour))) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// How much of the pixel the colour covers, 0 to 1, where the SVG draws only red and yellow
// over a transparent ground: red and yellow differ in green alone.
double Amount(QRgb pixel, QRgb colour) {
    const double alpha = qAlpha(pixel) / 255.0;
    const double yellow = qGreen(pixel) / 255.0;
    return alpha * (colour == kYellow ? yellow : 1.0 - yellow);
}

// Pixels whose share of the colour is at least the given share.
TPixelSet AtLeast(const QImage& image, QRgb colour, double share) {
    TPixelSet found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (Amount(image.pixel(x, y), colour) >= share) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

TPixelSet Minus(const TPixelSet& a, const TPixelSet& b) {
    TPixelSet rest;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.end()));
    return rest;
}

// The pixels of a that lie more than one pixel from every pixel of b.
TPixelSet FarFrom(const TPixelSet& a, const TPixelSet& b) {
    TPixelSet far;
    for (const auto& [x, y] : a) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy) {
            for (int dx = -1; dx <= 1 && !near; ++dx) {
                near = b.count({x + dx, y + dy}) > 0;
            }
        }
        if (!near) {
            far.insert({x, y});
        }
    }
    return far;
}

// The SVG draws what the canvas draws. An antialiasing renderer covers a pixel partly where
// the shape's edge crosses it, and our aliased raster takes or leaves such a pixel whole (by
// its centre, or by the line's pixel path, at most half a pixel off the true line): so the
// two may disagree on the pixels the edge crosses, never on one more than a pixel from it,
// and never on one the rendering covers whole or leaves untouched.
TEST(PolygonExportTest, SvgDrawsWhatTheCanvasDrawsAtOneHundredPercent) {
    constexpr int kWidth = 90;
    constexpr int kHeight = 70;
    const TPolygonPoints star =
        Points({{45, 3}, {72, 66}, {5, 26}, {85, 26}, {18, 66}}); // its centre is enclosed twice
    struct TCase {
        const char* Name;
        TPolygonPoints Vertices;
        bool Connected;
        bool Fill;
    } const cases[] = {
        {"dots", Points({{10, 10}, {60, 12}, {0, 0}, {89, 69}, {40, 50}}), false, false},
        {"outline", Points({{10, 10}, {80, 15}, {50, 60}, {12, 48}}), true, false},
        {"a line of two", Points({{10, 60}, {80, 7}}), true, false},
        {"filled star", star, true, true},
        {"star outline", star, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOption show{true, true};
        TFakeOption connected{c.Connected, true};
        TFakeOption fill{c.Fill, c.Connected};
        const TDisplayOptions options{show, connected, fill};

        QImage ours = Filled(kWidth, kHeight, 0xFF000000u);
        TCanvas canvas;
        canvas.Bind(ours, {0, 0}, ours.rect());
        PaintOverlay(canvas, nullptr, c.Vertices, options);
        canvas.Release();

        std::string why;
        const std::optional<QImage> rendered =
            RenderedByRsvg(OverlaySvg(c.Vertices, options, {kWidth, kHeight}), why);
        if (!rendered) {
            POLYMARK_TOOL_MISSING(why);
        }
        ASSERT_FALSE(rendered->isNull());
        const QImage& svg = *rendered;
        ASSERT_EQ(svg.size(), ours.size());
        for (const QRgb colour : {kRed, kYellow}) {
            SCOPED_TRACE(colour == kRed ? "red" : "yellow");
            const TPixelSet mine = Where(ours, colour);
            const TPixelSet theirs = Covered(svg, colour);
            EXPECT_EQ(mine.empty(), colour == kYellow && !c.Fill);
            EXPECT_EQ(theirs.empty(), mine.empty());
            EXPECT_EQ(FarFrom(mine, theirs), TPixelSet())
                << "ours:\n"
                << Picture(mine, kWidth, kHeight) << "SVG's:\n"
                << Picture(theirs, kWidth, kHeight);
            EXPECT_EQ(FarFrom(theirs, mine), TPixelSet())
                << "ours:\n"
                << Picture(mine, kWidth, kHeight) << "SVG's:\n"
                << Picture(theirs, kWidth, kHeight);
            // A whole pixel is one the renderer covers to within its rounding, 1/255 a channel.
            EXPECT_EQ(Minus(AtLeast(svg, colour, 1.0 - 3.0 / 255), mine), TPixelSet());
            EXPECT_EQ(Minus(mine, AtLeast(svg, colour, 3.0 / 255)), TPixelSet())
                << "ours:\n"
                << Picture(mine, kWidth, kHeight) << "SVG's:\n"
                << Picture(AtLeast(svg, colour, 3.0 / 255), kWidth, kHeight);
        }
    }
}

TEST(PolygonExportTest, SvgIsThePicturesSizeAndDrawsNothingWithoutVertices) {
    TFakeOption show{true, true};
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "dots");
        TFakeOption connect{connected, true};
        TFakeOption fill{connected, connected};
        const QByteArray svg = OverlaySvg(TPolygonPoints(), {show, connect, fill}, {123, 45});
        EXPECT_TRUE(svg.contains(R"(width="123px" height="45px" viewBox="0 0 123 45")"))
            << svg.data();
        std::string why;
        const std::optional<QImage> rendered = RenderedByRsvg(svg, why);
        if (!rendered) {
            POLYMARK_TOOL_MISSING(why);
        }
        ASSERT_FALSE(rendered->isNull());
        const QImage& image = *rendered;
        EXPECT_EQ(image.size(), QSize(123, 45));
        bool blank = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                blank = blank && qAlpha(image.pixel(x, y)) == 0;
            }
        }
        EXPECT_TRUE(blank);
    }
}

} // namespace
