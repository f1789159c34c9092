/*
 * Paints polygon overlays into a small in-memory image and checks single pixels and pixel counts.
 * The fixture holds the option fakes, the vertex list, a patterned picture and the canvas. A test
 * sets IsChecked on the fakes and adds vertices, Paint draws the picture and overlay into Image,
 * and the test then reads Image. Vertices and option states carry over from one paint to the next
 * within a test. The parameterised tests paint through a zoomed view and compare the result with a
 * natural paint whose vertices sit at the matching area points.
 */
#include "overlay/OverlayPainter.h"

#include "FakeOption.h"
#include "Pixels.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/Graphic.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace pixels;

namespace {

// A picture with a pattern, so that "only the picture" can be told from "nothing".
class TPatternGraphic : public TGraphic {
public:
    // Red grows with x and green with y, so no two pixels are alike and a picture drawn one pixel
    // off would show. The largest values, 59 * 4 = 236 and 49 * 4 = 196, still fit a channel.
    TPatternGraphic() : Image(60, 50, QImage::Format_RGB32) {
        for (int y = 0; y < Image.height(); ++y) {
            for (int x = 0; x < Image.width(); ++x) {
                Image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
            }
        }
    }
    bool Empty() const override { return false; }
    int Width() const override { return Image.width(); }
    int Height() const override { return Image.height(); }
    void Draw(TCanvas& canvas, int x, int y) override { canvas.CopyImage(x, y, Image); }
    void DrawView(TCanvas& canvas, const TView& view) override { canvas.DrawImage(view, Image); }

    QImage Image;
};

class OverlayPainterTest : public ::testing::Test {
protected:
    TFakeOption Show{true, true};
    TFakeOption Connected{false, true};
    TFakeOption Fill{false, false};
    // Built from the three fakes above, which must therefore be declared first. Tests change
    // IsChecked later and expect the next paint to follow.
    TDisplayOptions Options{Show, Connected, Fill};
    TPolygonPoints Points;
    TPatternGraphic Picture;
    QImage Image = Filled(60, 50, kGrey);
    // Declared after Image, so it is destroyed first. The test with the failing picture ends with
    // the canvas still bound to Image.
    TCanvas Canvas;

    // The picture is as large as Image and covers it whole, so a second call wipes out the overlay
    // of the first without Image being refilled.
    void Paint() {
        Canvas.Bind(Image, {0, 0}, Image.rect());
        PaintOverlay(Canvas, &Picture, Points, Options);
        Canvas.Release();
    }
    void Add(std::initializer_list<TPoint> vertices) {
        for (TPoint p : vertices) {
            Points.Append(p);
        }
    }
    // Pixels that differ from the picture.
    TPixelSet Changed() const {
        TPixelSet changed;
        for (int y = 0; y < Image.height(); ++y) {
            for (int x = 0; x < Image.width(); ++x) {
                if (At(Image, x, y) != At(Picture.Image, x, y)) {
                    changed.insert({x, y});
                }
            }
        }
        return changed;
    }
};

TEST_F(OverlayPainterTest, EmptyListDrawsOnlyThePictureInEitherMode) {
    Paint();
    EXPECT_TRUE(Changed().empty());
    Connected.IsChecked = Fill.IsChecked = true;
    Paint();
    EXPECT_TRUE(Changed().empty());
}

TEST_F(OverlayPainterTest, HiddenOverlayDrawsOnlyThePicture) {
    Add({{10, 10}, {50, 10}, {30, 40}});
    Show.IsChecked = false;
    for (bool connected : {false, true}) {
        Connected.IsChecked = connected;
        Fill.IsChecked = true;
        Paint();
        EXPECT_TRUE(Changed().empty()) << connected;
    }
}

TEST_F(OverlayPainterTest, DotModeDrawsOneFivePixelDotPerVertexAndNoLines) {
    Add({{10, 10}, {40, 30}, {40, 30}});
    Fill.IsChecked = true; // consulted in connected mode only
    Canvas.Pen.Width = 1;  // whatever an earlier paint left behind
    Paint();
    // The test counts 21 red pixels to a dot. Three vertices, two of them equal, must give 42 and
    // not 63.
    EXPECT_EQ(Count(Image, kRed), 2 * 21) << "two equal vertices draw one dot";
    EXPECT_EQ(Count(Image, kYellow), 0);
    // (25, 20) is the midpoint between (10, 10) and (40, 30), where a joining line would pass.
    EXPECT_EQ(At(Image, 25, 20), At(Picture.Image, 25, 20)) << "nothing joins the dots";
}

TEST_F(OverlayPainterTest, ConnectedOneVertexDrawsNothingTwoDrawALine) {
    Connected.IsChecked = Fill.IsChecked = true;
    Add({{10, 20}});
    Paint();
    EXPECT_TRUE(Changed().empty());
    // Appends to the vertex already there, so the second paint has the two ends (10, 20) and (50,
    // 20).
    Add({{50, 20}});
    Paint();
    EXPECT_EQ(Count(Image, kYellow), 0);
    EXPECT_EQ(At(Image, 30, 19), kRed);
    EXPECT_EQ(At(Image, 30, 20), kRed);
    // Columns 9 to 50 on rows 19 and 20: a 2-pixel pen reaches one pixel up and left.
    EXPECT_EQ(Changed().size(), 42u * 2);
}

TEST_F(OverlayPainterTest, ConnectedFillsOnlyWhenAsked) {
    Add({{10, 10}, {50, 10}, {50, 40}, {10, 40}});
    Connected.IsChecked = true;
    Canvas.Brush = {bsSolid, clYellow}; // a solid brush left over must not fill
    Paint();
    EXPECT_EQ(At(Image, 30, 25), At(Picture.Image, 30, 25)) << "the picture shows through";
    EXPECT_EQ(At(Image, 30, 10), kRed);

    Fill.IsChecked = true;
    Paint();
    EXPECT_EQ(At(Image, 30, 25), kYellow);
    EXPECT_EQ(At(Image, 30, 10), kRed) << "the outline lies over the fill";
    EXPECT_EQ(At(Image, 5, 5), At(Picture.Image, 5, 5));
}

TEST_F(OverlayPainterTest, VerticesOutsideTheAreaAreClippedAndEdgesRunTowardsThem) {
    Connected.IsChecked = true;
    // Two vertices lie at x = 500, far right of the 60-pixel area. Row 25 must be red up to column
    // 59, so an edge is cut at the border and not dropped because its end is outside.
    Add({{10, 25}, {500, 25}, {500, 27}});
    Paint();
    for (int x = 10; x < 60; ++x) {
        EXPECT_EQ(At(Image, x, 25), kRed) << x;
    }
}

// Zoomed and panned, each vertex is drawn where the view shows its picture pixel's centre,
// and the dots, the outline and the fill look as they do at 100 %.
class OverlayPainterZoomTest : public OverlayPainterTest,
                               public ::testing::WithParamInterface<TView> {
protected:
    // What a paint at the natural view draws for these area points.
    TPixelSet NaturalPaint(std::initializer_list<TPoint> area, QRgb colour) {
        // The test's own vertices are set aside and put back afterwards, so a call may sit between
        // two zoomed paints. The list gets a fresh value because a moved-from one has no promised
        // content.
        TPolygonPoints saved = std::move(Points);
        Points = TPolygonPoints();
        Add(area);
        Image.fill(kGrey);
        Paint();
        Points = std::move(saved);
        return Where(Image, colour);
    }
    TPixelSet ZoomedPaint(QRgb colour) {
        // Zoomed out, the picture leaves part of the area as it was.
        Image.fill(kGrey);
        Canvas.Bind(Image, {0, 0}, Image.rect());
        PaintOverlay(Canvas, &Picture, Points, Options, GetParam());
        Canvas.Release();
        return Where(Image, colour);
    }
};

TEST_P(OverlayPainterZoomTest, TheOverlayKeepsItsScreenSize) {
    const TView view = GetParam();
    // The picture pixels shown at four points well inside the area.
    const TPoint a = view.PicturePixel(15, 12), b = view.PicturePixel(45, 12),
                 c = view.PicturePixel(45, 38), d = view.PicturePixel(15, 38);
    // A vertex is a whole picture pixel, so going back to the area may not land on (15, 12)
    // exactly. The natural paint has to use these returned points, not the ones started from.
    const TPoint sa = view.AreaPixel(a), sb = view.AreaPixel(b), sc = view.AreaPixel(c),
                 sd = view.AreaPixel(d);

    Add({a, c});
    const TPixelSet dots = ZoomedPaint(kRed);
    EXPECT_EQ(dots.size(), 2u * 21) << "two 5-px dots";
    EXPECT_EQ(dots, NaturalPaint({sa, sc}, kRed));
    EXPECT_TRUE(dots.count({sa.X - 2, sa.Y}) && dots.count({sa.X + 2, sa.Y}) &&
                !dots.count({sa.X + 3, sa.Y}))
        << "5 px across, centred on the vertex";

    Points.Clear();
    Add({a, b, c, d});
    Connected.IsChecked = true;
    Fill.IsChecked = true;
    const TPixelSet outline = ZoomedPaint(kRed);
    EXPECT_EQ(outline, NaturalPaint({sa, sb, sc, sd}, kRed));
    // a and b come from the same area row, so the top edge is level and its middle lies on row
    // sa.Y. The 2-pixel pen covers that row and the one above.
    const int middle = (sa.X + sb.X) / 2;
    EXPECT_TRUE(outline.count({middle, sa.Y - 1}) && outline.count({middle, sa.Y}));
    EXPECT_FALSE(outline.count({middle, sa.Y - 2}) || outline.count({middle, sa.Y + 1}))
        << "2 px wide";
    EXPECT_EQ(ZoomedPaint(kYellow), NaturalPaint({sa, sb, sc, sd}, kYellow));
    // Both paints in the line above fill this point, so it does not matter which of them Image
    // still holds.
    EXPECT_EQ(At(Image, middle, (sa.Y + sc.Y) / 2), kYellow) << "filled inside";
}

INSTANTIATE_TEST_SUITE_P(Views, OverlayPainterZoomTest,
                         ::testing::Values(TView{0.5, 0, 0}, TView{1.0, 7, 5}, TView{2.0, 10, 6},
                                           TView{TView::Rung(1), 12, 8}, TView{8.0, 20.5, 12.25}));

// A picture whose first draw fails, as a broken file does.
class TFailingGraphic : public TGraphic {
public:
    bool Empty() const override { return false; }
    int Width() const override { return 10; }
    int Height() const override { return 10; }
    // Takes the place of the picture's drawing step, which comes before any dot is drawn.
    void Draw(TCanvas&, int, int) override { throw std::runtime_error("broken"); }
};

TEST_F(OverlayPainterTest, APictureThatFailsStopsThePaintBeforeTheOverlay) {
    Add({{10, 10}, {40, 30}});
    TFailingGraphic broken;
    Canvas.Bind(Image, {0, 0}, Image.rect());
    EXPECT_THROW(PaintOverlay(Canvas, &broken, Points, Options), std::runtime_error);
    // Image starts grey and the default options draw red dots, so a count of zero means the
    // overlay was never begun.
    EXPECT_EQ(Count(Image, kRed), 0);
}

} // namespace
