#include "toolkit/draw/Canvas.h"

#include "Pixels.h"
#include "toolkit/draw/Graphic.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace pixels;

namespace {

// A canvas bound to a grey image the size of the paint area.
class CanvasTest : public ::testing::Test {
protected:
    // Grey is neither the pen's nor the brush's colour, so a pixel still grey was not drawn on.
    QImage Image = Filled(40, 40, kGrey);
    TCanvas Canvas;

    void SetUp() override {
        Canvas.Bind(Image, {0, 0}, Image.rect());
        Canvas.Pen.Color = clRed;
        Canvas.Brush.Color = clYellow;
    }
    void Polygon(const std::vector<TPoint>& points) {
        Canvas.Polygon(points.data(), points.size());
    }
    // A line of no length: a wide pen leaves a round dot, a thin one nothing.
    void Dot(int x, int y) {
        Canvas.MoveTo(x, y);
        Canvas.LineTo(x, y);
    }
};

TEST_F(CanvasTest, WidePenZeroLengthLineIsARoundDotCentredOnThePoint) {
    Canvas.Pen.Width = 5;
    Dot(20, 10);
    TPixelSet expected;
    // Half widths by row, from dy = -2 to 2, so the index is dy + 2. A half width of 1 covers dx
    // from -1 to 1, which is 3 pixels; the rows add up to 3 + 5 + 5 + 5 + 3 = 21.
    const int halfWidths[] = {1, 2, 2, 2, 1}; // rows of 3, 5, 5, 5, 3
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -halfWidths[dy + 2]; dx <= halfWidths[dy + 2]; ++dx) {
            expected.insert({20 + dx, 10 + dy});
        }
    }
    const TPixelSet red = Where(Image, kRed);
    EXPECT_EQ(red.size(), 21u);
    EXPECT_EQ(red, expected) << Picture(red, 40, 20);
    EXPECT_EQ(Canvas.PenPos(), (TPoint{20, 10}));
}

TEST_F(CanvasTest, ThinPenZeroLengthLineDrawsNothing) {
    Canvas.Pen.Width = 1;
    Dot(20, 10);
    EXPECT_EQ(Count(Image, kRed), 0);
}

TEST_F(CanvasTest, ThinLineLeavesOutItsEndPoint) {
    Canvas.Pen.Width = 1;
    Canvas.MoveTo(5, 5);
    Canvas.LineTo(10, 5);
    TPixelSet expected;
    // From 5 to 10 the pixels 5 to 9 are drawn, so lines joined end to end do not draw the shared
    // point twice.
    for (int x = 5; x < 10; ++x) {
        expected.insert({x, 5});
    }
    EXPECT_EQ(Where(Image, kRed), expected);
}

TEST_F(CanvasTest, PolygonOfFewerThanTwoPointsDrawsNothing) {
    Canvas.Pen.Width = 2;
    Polygon({});
    Polygon({{20, 20}});
    EXPECT_EQ(Count(Image, kRed) + Count(Image, kYellow), 0);
}

TEST_F(CanvasTest, PolygonOfTwoPointsIsATwoPixelLineWithNothingFilled) {
    Canvas.Pen.Width = 2;
    Polygon({{5, 20}, {30, 20}});
    EXPECT_EQ(Count(Image, kYellow), 0);
    // A 2-pixel pen covers the line's own row and the one above it: y = 20 gives rows 19 and 20.
    // Both end columns, 5 and 30, are covered too.
    for (int x = 5; x <= 30; ++x) {
        EXPECT_EQ(At(Image, x, 19), kRed) << x;
        EXPECT_EQ(At(Image, x, 20), kRed) << x;
        EXPECT_EQ(At(Image, x, 18), kGrey) << x;
        EXPECT_EQ(At(Image, x, 21), kGrey) << x;
    }
}

TEST_F(CanvasTest, FilledSquareHasTwoPixelEdgesOverTheFillClosingEdgeIncluded) {
    Canvas.Pen.Width = 2;
    Polygon({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    // The last edge, (10, 30) back to (10, 10), is drawn like the others.
    for (int y = 12; y <= 28; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(At(Image, 8, y), kGrey);
        EXPECT_EQ(At(Image, 9, y), kRed);
        EXPECT_EQ(At(Image, 10, y), kRed);
        EXPECT_EQ(At(Image, 11, y), kYellow);
        EXPECT_EQ(At(Image, 28, y), kYellow);
        EXPECT_EQ(At(Image, 29, y), kRed);
        EXPECT_EQ(At(Image, 30, y), kRed);
        EXPECT_EQ(At(Image, 31, y), kGrey);
    }
    for (int x = 12; x <= 28; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(At(Image, x, 8), kGrey);
        EXPECT_EQ(At(Image, x, 9), kRed);
        EXPECT_EQ(At(Image, x, 10), kRed);
        EXPECT_EQ(At(Image, x, 11), kYellow);
        EXPECT_EQ(At(Image, x, 30), kRed);
        EXPECT_EQ(At(Image, x, 31), kGrey);
    }
    // The edges take columns 9, 10, 29 and 30 and the same rows, which leaves 11 to 28 for the
    // fill: 18 pixels each way.
    EXPECT_EQ(Count(Image, kYellow), 18 * 18);
}

TEST_F(CanvasTest, ClearBrushLeavesTheInteriorAlone) {
    Canvas.Pen.Width = 2;
    Canvas.Brush.Style = bsClear;
    Polygon({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    EXPECT_EQ(Count(Image, kYellow), 0);
    EXPECT_EQ(At(Image, 20, 20), kGrey);
    EXPECT_EQ(At(Image, 20, 10), kRed);
}

TEST_F(CanvasTest, SelfIntersectingStarIsFilledByTheEvenOddRule) {
    Image = Filled(200, 200, kGrey);
    // The canvas must be bound again, as its clip was still that of the 40 by 40 image and would
    // cut off most of the star.
    Canvas.Bind(Image, {0, 0}, Image.rect());
    Canvas.Pen.Width = 2;
    // A five-pointed star drawn point to point: the pentagon in the middle is enclosed twice.
    Polygon({{100, 10}, {153, 173}, {14, 72}, {186, 72}, {47, 173}});
    // Two is even, so the centre stays unfilled. A winding rule would fill it, since both turns
    // run the same way round.
    EXPECT_EQ(At(Image, 100, 100), kGrey) << "the centre is enclosed twice";
    EXPECT_EQ(At(Image, 100, 40), kYellow) << "the top point is enclosed once";
    EXPECT_EQ(At(Image, 40, 78), kYellow) << "the left point is enclosed once";
    EXPECT_EQ(At(Image, 143, 160), kYellow) << "the lower right point is enclosed once";
    EXPECT_EQ(At(Image, 10, 190), kGrey) << "outside";
}

TEST_F(CanvasTest, DrawingStaysInsideTheClip) {
    Canvas.Bind(Image, {0, 0}, QRect(10, 10, 10, 10));
    Canvas.Pen.Width = 2;
    Polygon({{0, 0}, {39, 0}, {39, 39}, {0, 39}});
    for (const auto& [x, y] : Where(Image, kYellow)) {
        EXPECT_TRUE(QRect(10, 10, 10, 10).contains(x, y)) << x << "," << y;
    }
    // The square's edges lie outside the clip, so the fill alone reaches it and covers all 10 by
    // 10 pixels.
    EXPECT_EQ(Count(Image, kYellow), 100);
    EXPECT_EQ(Canvas.ClipRect(), QRect(10, 10, 10, 10));
}

TEST_F(CanvasTest, EdgesTowardsFarVerticesStillRunTowardsThem) {
    Canvas.Pen.Width = 2;
    // A thin triangle whose far vertices lie a billion pixels away on either side.
    Polygon({{-1'000'000'000, 20}, {1'000'000'000, 20}, {1'000'000'000, 22}});
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(At(Image, x, 20), kRed) << x;
        EXPECT_EQ(At(Image, x, 10), kGrey) << x;
    }
}

TEST_F(CanvasTest, OriginShiftsPaintAreaCoordinates) {
    Canvas.Bind(Image, {7, 3}, QRect(0, 0, 20, 20));
    Canvas.Pen.Width = 5;
    Dot(0, 0); // centred on image pixel (7, 3); only the part inside the paint area shows
    TPixelSet expected;
    // Of the dot's five rows only dy = 0, 1 and 2 lie inside the paint area, and of its columns
    // only dx = 0, 1 and 2. The last row has a half width of 1, so it stops at x = 8 and (9, 5)
    // stays grey.
    for (int x = 7; x <= 9; ++x) {
        for (int y = 3; y <= 5; ++y) {
            if (!(x == 9 && y == 5)) {
                expected.insert({x, y});
            }
        }
    }
    EXPECT_EQ(Where(Image, kRed), expected) << Picture(Where(Image, kRed), 20, 10);
    // The clip is told in paint area coordinates, so the origin of (7, 3) does not show in it.
    EXPECT_EQ(Canvas.ClipRect(), QRect(0, 0, 20, 20));
}

TEST(CanvasUnbound, DrawsNothingAndKeepsItsTools) {
    QImage image = Filled(10, 10, kGrey);
    TCanvas canvas;
    // The pen has to be wide here: a thin one would draw nothing at this point even on a bound
    // canvas.
    canvas.Pen.Width = 5;
    canvas.Pen.Color = clRed;
    canvas.Bind(image, {0, 0}, image.rect());
    canvas.Release();
    canvas.MoveTo(5, 5);
    canvas.LineTo(5, 5);
    EXPECT_EQ(Count(image, kRed), 0);
    EXPECT_EQ(canvas.Pen.Width, 5);
    EXPECT_FALSE(canvas.Bound());
}

// A graphic that is a plain image, as a decoded picture is.
class TImageGraphic : public TGraphic {
public:
    explicit TImageGraphic(QImage image) : Image(std::move(image)) {}
    bool Empty() const override { return Image.isNull(); }
    int Width() const override { return Image.width(); }
    int Height() const override { return Image.height(); }
    // Drawing goes back to the canvas that was handed in, so its clip and origin hold for the
    // picture as well.
    void Draw(TCanvas& canvas, int x, int y) override { canvas.CopyImage(x, y, Image); }

private:
    QImage Image;
};

TEST_F(CanvasTest, GraphicIsDrawnAtNaturalSizeAndClipped) {
    QImage picture = Filled(50, 8, 0xFF0000FF);
    picture.setPixel(0, 0, 0xFF00FF00);
    TImageGraphic graphic(picture);
    Canvas.Draw(0, 0, &graphic);
    EXPECT_EQ(At(Image, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(At(Image, 39, 7), 0xFF0000FFu);
    EXPECT_EQ(At(Image, 0, 8), kGrey);
    // The picture is 50 wide and the image 40, so 40 * 8 = 320 pixels show, one of them the green
    // corner.
    EXPECT_EQ(Count(Image, 0xFF0000FF), 40 * 8 - 1);

    Canvas.Draw(0, 0, nullptr);
    TImageGraphic empty{QImage()};
    Canvas.Draw(0, 0, &empty);
    // Still the 32 rows below the first picture: neither a missing graphic nor an empty one has
    // drawn anything.
    EXPECT_EQ(Count(Image, kGrey), 40 * 32);
}

TEST_F(CanvasTest, IndexedImageIsCopiedThroughItsColourTable) {
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({0xFF000000, 0xFF404040, 0xFFFFFFFF});
    for (int x = 0; x < 3; ++x) {
        indexed.setPixel(x, 0, static_cast<uint>(x));
        indexed.setPixel(x, 1, 2);
    }
    // Starting at x = -1 cuts off the first column. Column 1, with index 1, lands on x = 0 and
    // column 2 on x = 1, so x = 2 is past the picture and stays grey.
    Canvas.CopyImage(-1, 5, indexed);
    EXPECT_EQ(At(Image, 0, 5), 0xFF404040u);
    EXPECT_EQ(At(Image, 1, 5), 0xFFFFFFFFu);
    EXPECT_EQ(At(Image, 0, 6), 0xFFFFFFFFu);
    EXPECT_EQ(At(Image, 2, 5), kGrey);
}

// Dots draws in one call what MoveTo and LineTo at every point draw, and leaves the pen at the
// last point, for thin and wide pens alike.
TEST(CanvasDots, AreMoveToAndLineToAtEveryPoint) {
    // One point comes twice, one lies just outside the left edge and one in a corner, so repeats
    // and cut dots are compared too.
    const std::vector<TPoint> points{{3, 3}, {20, 10}, {20, 10}, {-1, 39}, {39, 0}, {25, 30}};
    for (int width : {1, 2, 5, 9}) {
        SCOPED_TRACE(width);
        QImage once = Filled(40, 40, kGrey);
        QImage each = Filled(40, 40, kGrey);
        TCanvas dots;
        TCanvas lines;
        dots.Pen = lines.Pen = {width, clRed};
        dots.Bind(once, {0, 0}, QRect(0, 0, 40, 40));
        lines.Bind(each, {0, 0}, QRect(0, 0, 40, 40));
        dots.Dots(points.data(), points.size());
        for (const TPoint& p : points) {
            lines.MoveTo(p.X, p.Y);
            lines.LineTo(p.X, p.Y);
        }
        EXPECT_EQ(Where(once, kRed), Where(each, kRed));
        // Guards against two empty sets passing as equal: a pen wider than 1 must have drawn
        // something, and a thin one must not.
        EXPECT_EQ(width > 1, Count(once, kRed) > 0);
        EXPECT_EQ(dots.PenPos(), (TPoint{25, 30}));
    }
}

// A 5-pixel pen's dot covers rows of 3, 5, 5, 5 and 3 pixels centred on its point, worked out
// here pixel by pixel: for a few dots, one cut by the clip, and for thousands at random, which
// are stamped tile by tile.
TEST(CanvasDots, AreFivePixelRoundFootprintsWhereverTheyLie) {
    // Adds one dot's pixels to the set, leaving out those beyond the image. Overlapping dots
    // merge, as they do when painted in one colour.
    auto footprint = [](TPoint p, TPixelSet& into, QSize size) {
        const int half[] = {1, 2, 2, 2, 1};
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -half[dy + 2]; dx <= half[dy + 2]; ++dx) {
                const int x = p.X + dx;
                const int y = p.Y + dy;
                if (x >= 0 && y >= 0 && x < size.width() && y < size.height()) {
                    into.insert({x, y});
                }
            }
        }
    };
    // A fixed seed gives the same points in each run, so a failure can be repeated.
    std::mt19937 random(31u);
    std::vector<TPoint> many(5000);
    // A const name for the same vector: the list in the loop below needs pointers of one type, and
    // few is const.
    const std::vector<TPoint>& random5000 = many;
    for (TPoint& p : many) {
        // Gives -5 to 204 on a 200-pixel image, so some dots are cut by an edge and some miss the
        // image altogether. The cast comes before the subtraction, which on unsigned numbers would
        // wrap round below zero.
        p = {int(random() % 210) - 5, int(random() % 210) - 5};
    }
    // (0, 1) is cut at the left and the top, and (199, 198) at the right and the bottom.
    const std::vector<TPoint> few{{20, 10}, {0, 1}, {199, 198}, {100, 100}};
    for (const std::vector<TPoint>* points : {&few, &random5000}) {
        SCOPED_TRACE(points->size());
        QImage image = Filled(200, 200, kGrey);
        TCanvas canvas;
        canvas.Pen = {5, clRed};
        canvas.Bind(image, {0, 0}, QRect(0, 0, 200, 200));
        canvas.Dots(points->data(), points->size());
        TPixelSet expected;
        for (const TPoint& p : *points) {
            footprint(p, expected, image.size());
        }
        EXPECT_EQ(Where(image, kRed), expected);
    }
}

} // namespace

namespace {

// A translucent brush lays its colour over what is there, each channel (under * (256 - a) +
// brush * a) / 256 rounded down, the opacity out of 255 made one out of 256 (128 is 129):
// red and green 255 * 129 / 256 = 128, blue 200 * 127 / 256 = 99, worked out by hand. A
// solid one covers it. Both with few crossings and with the many of a comb, which the fill walks
// another way.
TEST_F(CanvasTest, ATranslucentBrushLetsWhatIsUnderShowThrough) {
    Image.fill(qRgb(0, 0, 200));
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = {255, 255, 0};
    Canvas.Brush.Opacity = 128;
    Canvas.Pen.Width = 1;
    Canvas.Pen.Color = {0, 0, 200}; // the outline as the ground, so that the fill alone shows
    Polygon({{2, 2}, {20, 2}, {20, 20}, {2, 20}});
    EXPECT_EQ(Image.pixel(10, 10), qRgb(128, 128, 99));
    EXPECT_EQ(Image.pixel(30, 30), qRgb(0, 0, 200)) << "outside";
    std::vector<TPoint> comb;
    for (int x = 0; x < 40; x += 2) {
        comb.push_back({x, 22});
        comb.push_back({x + 1, 38});
    }
    comb.push_back({39, 39});
    comb.push_back({0, 39});
    Polygon(comb);
    EXPECT_EQ(Image.pixel(20, 37), qRgb(128, 128, 99)) << "the comb's back";
    Canvas.Brush.Opacity = 255;
    Polygon({{2, 2}, {20, 2}, {20, 20}, {2, 20}});
    EXPECT_EQ(Image.pixel(10, 10), qRgb(255, 255, 0));
}

} // namespace
