#include "toolkit/draw/View.h"

#include "toolkit/widgets/PaintBox.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <ostream>

// A failed comparison of views says what they were.
void PrintTo(const TView& view, std::ostream* out) {
    *out << "{zoom " << view.Zoom << ", left " << view.Left << ", top " << view.Top << "}";
}

namespace {

struct TClickCase {
    const char* Name;
    TView View;
    TPoint Click; // an area pixel
    TPoint Vertex;
};

// The picture pixel a click keeps, the floor of the point under the area pixel's centre.
TEST(ViewMapping, AClickKeepsThePicturePixelUnderIt) {
    const TClickCase rows[] = {
        {"natural", {}, {40, 30}, {40, 30}},
        {"natural, right of and below a picture", {}, {500, 300}, {500, 300}},
        {"100 %, panned", {1.0, 12.0, 7.0}, {40, 30}, {52, 37}},
        {"200 %", {2.0, 0.0, 0.0}, {41, 31}, {20, 15}},
        {"200 %, panned", {2.0, 100.0, 60.0}, {301, 171}, {250, 145}},
        {"800 %, half a picture pixel in", {8.0, 12.5, 0.0}, {3, 7}, {12, 0}},
        {"800 %, the next square", {8.0, 12.5, 0.0}, {4, 8}, {13, 1}},
        {"50 %, panned", {0.5, 200.0, 100.0}, {10, 11}, {221, 123}},
        {"3.125 %", {1.0 / 32, 0.0, 0.0}, {3, 0}, {112, 16}},
        {"left of the area", {2.0, 0.0, 0.0}, {-1, -3}, {-1, -2}},
    };
    for (const TClickCase& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.View.PicturePixel(row.Click.X, row.Click.Y), row.Vertex);
    }
}

// The area pixel that shows a picture pixel's centre: the floor of where the view puts it,
// worked out by hand for each row.
TEST(ViewMapping, AVertexIsShownOnTheAreaPixelUnderItsCentre) {
    struct TCase {
        const char* Name;
        TView View;
        TPoint Vertex;
        TPoint Shown; // an area pixel
    };
    const TCase rows[] = {
        {"natural", {}, {40, 30}, {40, 30}},
        {"100 %, panned", {1.0, 12.0, 7.0}, {52, 37}, {40, 30}},
        {"200 %: (20.5, 15.5) times 2", {2.0, 0.0, 0.0}, {20, 15}, {41, 31}},
        {"200 %, panned", {2.0, 100.0, 60.0}, {250, 145}, {301, 171}},
        {"800 %, half a picture pixel in: the centre on the area's edge",
         {8.0, 12.5, 0.0},
         {12, 0},
         {0, 4}},
        {"50 %, panned: (10.75, 11.75)", {0.5, 200.0, 100.0}, {221, 123}, {10, 11}},
        {"30 %: (3.15, 1.05)", {0.3, 0.0, 0.0}, {10, 3}, {3, 1}},
        {"3.125 %", {1.0 / 32, 0.0, 0.0}, {112, 16}, {3, 0}},
        {"left of and above the picture", {2.0, 0.0, 0.0}, {-1, -2}, {-1, -3}},
        {"beyond what an area pixel can name",
         {2.0, 0.0, 0.0},
         {INT32_MAX, INT32_MIN},
         {INT32_MAX, INT32_MIN}},
    };
    for (const TCase& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.View.AreaPixel(row.Vertex), row.Shown);
    }
}

// Zoomed in, the dot of a kept vertex sits on the middle of the square that was clicked.
TEST(ViewMapping, AVertexIsShownInTheSquareThatWasClicked) {
    for (int step = 0; step <= TView::kHighestStep; ++step) {
        const TView view{TView::Rung(step), 3.0, 5.0};
        SCOPED_TRACE(view.Zoom);
        for (const TPoint click : {TPoint{0, 0}, TPoint{17, 3}, TPoint{200, 150}}) {
            const TPoint vertex = view.PicturePixel(click.X, click.Y);
            const TPoint shown = view.AreaPixel(vertex);
            EXPECT_LE(std::abs(shown.X - click.X), view.Zoom / 2 + 1);
            EXPECT_LE(std::abs(shown.Y - click.Y), view.Zoom / 2 + 1);
            EXPECT_EQ(view.PicturePixel(shown.X, shown.Y), vertex);
        }
    }
}

struct TScreenCase {
    const char* Name;
    double Scale;
    double Origin;  // where the area's corner lies on the screen
    double Pointer; // in area units
    int ScreenPixel;
    int Shown; // the area pixel that screen pixel shows
};

// One axis of the screen under the area, worked out by hand.
TEST(ViewScreen, APointerIsOnAScreenPixelThatShowsOneAreaPixel) {
    const TScreenCase rows[] = {
        {"unscaled", 1.0, 0.0, 40.0, 40, 40},
        {"unscaled, between pixels", 1.0, 139.0, 40.7, 179, 40},
        {"200 %, a screen pixel's corner", 2.0, 278.0, 20.5, 319, 20},
        {"200 %, inside that pixel", 2.0, 278.0, 20.75, 319, 20},
        {"200 %, the next area pixel", 2.0, 278.0, 21.0, 320, 21},
        {"125 %, between pixels", 1.25, 173.75, 10.3, 186, 10},
        {"125 %, the next screen pixel", 1.25, 173.75, 10.7, 187, 11},
        {"125 %, a whole unit: the nearest pixel", 1.25, 173.75, 10.0, 186, 10},
        {"125 %, a whole unit rounded up to", 1.25, 173.75, 56.0, 244, 56},
    };
    for (const TScreenCase& row : rows) {
        SCOPED_TRACE(row.Name);
        const int screen = TView::ScreenPixel(row.Pointer, row.Scale, row.Origin);
        EXPECT_EQ(screen, row.ScreenPixel);
        EXPECT_EQ(TView::ShownAreaPixel(screen, row.Scale, row.Origin), row.Shown);
    }
    EXPECT_DOUBLE_EQ(TView::ScreenPixelCorner(186, 1.25, 173.75), 9.8);
    EXPECT_EQ(TView::ScreenPixelCorner(319, 2.0, 278.0), 20.5);
}

TEST(ViewLadder, StepsPassThroughWholeDoublingsAndBackToExactly100) {
    EXPECT_EQ(TView::Stepped(1.0, 4), 2.0);
    EXPECT_EQ(TView::Stepped(1.0, -4), 0.5);
    EXPECT_EQ(TView::Stepped(1.0, 20), 32.0) << "3200 %";
    EXPECT_EQ(TView::Stepped(32.0, 1), 32.0) << "no further in";
    const double ratio = TView::Stepped(1.0, 1);
    EXPECT_GE(ratio, 1.1);
    EXPECT_LE(ratio, 1.5);
    for (int steps = 1; steps <= 20; ++steps) {
        SCOPED_TRACE(steps);
        // One step at a time, as the wheel goes.
        double zoom = 1.0;
        for (int i = 0; i < steps; ++i) {
            zoom = TView::Stepped(zoom, 1);
        }
        for (int i = 0; i < 2 * steps; ++i) {
            zoom = TView::Stepped(zoom, -1);
        }
        for (int i = 0; i < steps; ++i) {
            zoom = TView::Stepped(zoom, 1);
        }
        EXPECT_EQ(zoom, 1.0);
    }
}

TEST(ViewLadder, ReachesTheFitOfAHundredMegapixelsInASmallWindowAndStepsOnFromAFit) {
    const double fit = TView::Fit({320, 200}, {12240, 8160}).Zoom;
    EXPECT_DOUBLE_EQ(fit, 200.0 / 8160);
    double zoom = 1.0;
    for (int i = 0; i < 100; ++i) {
        zoom = TView::Stepped(zoom, -1);
    }
    EXPECT_LE(zoom, fit) << "the lowest rung";
    // From a fit between rungs, to the rung next to it either way.
    const double between = 0.3; // between Rung(-7) = 0.297 and Rung(-6) = 0.354
    EXPECT_EQ(TView::Stepped(between, 1), TView::Rung(-6));
    EXPECT_EQ(TView::Stepped(between, -1), TView::Rung(-7));
    // A fit below the lowest rung is not zoomed in by zooming out.
    EXPECT_EQ(TView::Stepped(0.001, -1), 0.001);
    EXPECT_EQ(TView::Stepped(0.001, 1), TView::Rung(TView::kLowestStep));
}

TEST(ViewZoom, ThePicturePointUnderThePointStaysThere) {
    const QSizeF area(515, 342);
    const QSizeF picture(4000, 3000);
    const QPointF abouts[] = {{0, 0}, {200, 120}, {514.5, 341}, {57.25, 300}};
    for (const QPointF about : abouts) {
        TView view{};
        for (int step = 1; step <= 12; ++step) {
            SCOPED_TRACE(testing::Message() << about.x() << "," << about.y() << " step " << step);
            const QPointF under = view.ToPicture(about);
            view = view.ZoomedAbout(TView::Stepped(view.Zoom, 1), about);
            EXPECT_NEAR(view.ToArea(under).x(), about.x(), 1e-9);
            EXPECT_NEAR(view.ToArea(under).y(), about.y(), 1e-9);
            // Off the edges, keeping the view within them moves nothing.
            if (about.x() > 0 && about.y() > 0) {
                EXPECT_EQ(view.Clamped(area, picture), view);
            }
        }
    }
}

// Zooming in and then out as far about any one point comes back to a plain copy at 100 %.
TEST(ViewZoom, InAndOutAgainIsExactly100PercentUnscaled) {
    const QSizeF area(515, 342);
    const QSizeF picture(4000, 3000);
    for (const QPointF about : {QPointF(200, 120), QPointF(33.5, 7), QPointF(514, 341)}) {
        for (int steps : {1, 3, 4, 9}) {
            SCOPED_TRACE(testing::Message() << about.x() << "," << about.y() << " x" << steps);
            const TView start = TView{1.0, 700.0, 300.0};
            TView view = start;
            for (int i = 0; i < steps; ++i) {
                view = view.ZoomedAbout(TView::Stepped(view.Zoom, 1), about).Clamped(area, picture);
            }
            for (int i = 0; i < steps; ++i) {
                view =
                    view.ZoomedAbout(TView::Stepped(view.Zoom, -1), about).Clamped(area, picture);
            }
            EXPECT_EQ(view.Zoom, 1.0);
            EXPECT_TRUE(view.Unscaled()) << view.Left << ", " << view.Top;
            EXPECT_NEAR(view.Left, start.Left, 1.0);
            EXPECT_NEAR(view.Top, start.Top, 1.0);
        }
    }
}

struct TClampCase {
    const char* Name;
    TView Asked;
    QSizeF Picture;
    TView Kept;
};

TEST(ViewEdges, PanningStopsAtThePicturesEdges) {
    const QSizeF area(100, 80);
    const TClampCase rows[] = {
        {"nothing above or left", {1.0, -5.0, -3.0}, {300, 200}, {1.0, 0.0, 0.0}},
        {"no more beyond right and bottom", {1.0, 250.0, 150.0}, {300, 200}, {1.0, 200.0, 120.0}},
        {"zoomed in, farther", {2.0, 400.0, 400.0}, {300, 200}, {2.0, 250.0, 160.0}},
        {"a smaller picture sits top-left", {1.0, 20.0, 10.0}, {50, 40}, {1.0, 0.0, 0.0}},
        {"zoomed out to less than the area", {0.25, 30.0, 30.0}, {300, 200}, {0.25, 0.0, 0.0}},
        {"on a whole area pixel", {1.0, 10.4, 20.6}, {300, 200}, {1.0, 10.0, 21.0}},
        {"zoomed, between pixels", {8.0, 10.3, 0.0}, {300, 200}, {8.0, 10.3, 0.0}},
        {"in between", {1.0, 40.0, 30.0}, {300, 200}, {1.0, 40.0, 30.0}},
        {"no picture", {2.0, 40.0, 30.0}, {0, 0}, {2.0, 0.0, 0.0}},
    };
    for (const TClampCase& row : rows) {
        SCOPED_TRACE(row.Name);
        const TView kept = row.Asked.Clamped(area, row.Picture);
        EXPECT_EQ(kept.Zoom, row.Kept.Zoom);
        EXPECT_DOUBLE_EQ(kept.Left, row.Kept.Left);
        EXPECT_DOUBLE_EQ(kept.Top, row.Kept.Top);
    }
    // Between rungs the far edge comes to the area's.
    const TView far = TView{TView::Rung(1), 1e6, 1e6}.Clamped(area, {300, 200});
    const QPointF corner = far.ToArea({300, 200});
    EXPECT_NEAR(corner.x(), area.width(), 1e-9);
    EXPECT_NEAR(corner.y(), area.height(), 1e-9);
}

struct TResizeCase {
    const char* Name;
    QSize To;
    TView Kept;
};

// A paint area of 500 x 300 on a 1000 x 600 picture at 200 %, panned to the bottom-right
// corner: 750, 450. When the area grows, its far edges stay on the picture's; when it shrinks,
// the view stays. And a wheel notch after that scrolls only the way it turns.
TEST(ViewEdges, AResizedAreaKeepsTheViewWithinThePicture) {
    const TResizeCase rows[] = {
        {"200 px wider", {700, 300}, {2.0, 650.0, 450.0}},
        {"100 px taller", {500, 400}, {2.0, 750.0, 400.0}},
        {"both", {700, 400}, {2.0, 650.0, 400.0}},
        {"wider than the picture", {2400, 300}, {2.0, 0.0, 450.0}},
        {"smaller", {400, 200}, {2.0, 750.0, 450.0}},
    };
    for (const TResizeCase& row : rows) {
        SCOPED_TRACE(row.Name);
        TPaintBox box(nullptr);
        box.OnContentSize = [](TObject*) { return QSize(1000, 600); };
        box.resize(500, 300);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.SetView({2.0, 1e6, 1e6});
        ASSERT_EQ(box.View(), (TView{2.0, 750.0, 450.0}));
        box.resize(row.To);
        QCoreApplication::processEvents();
        ASSERT_EQ(box.size(), row.To);
        EXPECT_EQ(box.View(), row.Kept);

        // One notch up: the view moves up only.
        QWheelEvent wheel(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        EXPECT_EQ(box.View().Left, row.Kept.Left);
        EXPECT_LT(box.View().Top, row.Kept.Top);
    }
}

TEST(ViewEdges, FitShowsTheWholePictureAtTheTopLeft) {
    struct TFitCase {
        QSizeF Area;
        QSizeF Picture;
        double Zoom;
    } rows[] = {
        {{515, 342}, {4000, 3000}, 342.0 / 3000},
        {{515, 342}, {6000, 2000}, 515.0 / 6000},
        {{100, 80}, {300, 200}, 1.0 / 3},
        {{515, 342}, {10, 10}, 32.0}, // 3200 %, no further
        {{515, 342}, {515, 342}, 1.0},
    };
    for (const TFitCase& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Picture.width() << "x" << row.Picture.height());
        const TView fit = TView::Fit(row.Area, row.Picture);
        EXPECT_DOUBLE_EQ(fit.Zoom, row.Zoom);
        EXPECT_EQ(fit.Left, 0.0);
        EXPECT_EQ(fit.Top, 0.0);
        const QPointF corner = fit.ToArea({row.Picture.width(), row.Picture.height()});
        EXPECT_LE(corner.x(), row.Area.width() + 1e-9);
        EXPECT_LE(corner.y(), row.Area.height() + 1e-9);
        EXPECT_EQ(fit.Clamped(row.Area, row.Picture), fit) << "nothing to pan";
    }
    EXPECT_TRUE(TView::Fit({515, 342}, {}).Natural()) << "no picture";
    EXPECT_TRUE(TView::Fit({}, {300, 200}).Natural()) << "no area";
}

} // namespace
