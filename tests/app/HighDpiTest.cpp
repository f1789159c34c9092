#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The main window shown with a 40x30 picture of ramps, whose every pixel differs from its
// neighbours.
class HighDpi : public ::testing::Test {
protected:
    static QByteArray RampsPicture() {
        RegisterJpegFormat();
        const auto bytes = Encode(Ramps(40, 30, 3)).Bytes;
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }

    TPictureFolder Folder{RampsPicture()};
    TForm1 Form;

    void SetUp() override {
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }
};

// On a screen with twice as many pixels per inch the layout scales, and a picture pixel
// stays one paint-area unit: vertices are still picture coordinates.
TEST_F(HighDpi, PicturePixelsStayPaintAreaUnits) {
    if (Form.devicePixelRatio() < 2) {
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=2; ctest runs it so as a test of its own";
    }
    EXPECT_EQ(Form.PaintBox->geometry(), QRect(139, 8, 515, 342));

    const QPoint local(20, 15);
    QCursor::setPos(Form.PaintBox->mapToGlobal(local));
    QTest::mouseClick(Form.PaintBox, Qt::LeftButton, {}, local);
    ASSERT_EQ(Form.Vertices().Length(), 1u);
    EXPECT_EQ(Form.Vertices()[0], (TPoint{20, 15}));

    Form.PaintBox->repaint();
    EXPECT_FALSE(TPaintBoxForTesting::LastPaintWasDirect(*Form.PaintBox))
        << "scaled output goes through an image";
    const QImage shown = Form.PaintBox->grab().toImage();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    // The picture covers 40 x 30 units, 80 x 60 device pixels.
    const QRgb inside = shown.pixel(78, 10) | 0xFF000000u;
    const QRgb beyond = shown.pixel(82, 10) | 0xFF000000u;
    EXPECT_EQ(beyond, Form.palette().color(QPalette::Window).rgb());
    EXPECT_NE(inside, beyond);
    EXPECT_EQ(shown.pixel(40, 30) | 0xFF000000u, 0xFFFF0000u) << "the dot at (20, 15)";
}

// Zoomed on a scaled screen, the area is drawn one pixel per unit and enlarged; a click on
// any screen pixel keeps the picture pixel that screen pixel shows. Along a row of screen
// pixels across a fitted picture, the vertex's X steps on exactly where the colour does.
TEST_F(HighDpi, ZoomedClicksKeepThePicturePixelShownUnderThePointer) {
    const double scale = Form.devicePixelRatioF();
    if (scale == 1.0) {
        GTEST_SKIP() << "needs QT_SCALE_FACTOR; ctest runs it so as tests of their own";
    }
    Form.PaintBox->ZoomToFit();
    ASSERT_GT(Form.PaintBox->View().Zoom, 11.0) << "342 / 30, between rungs";
    Form.PaintBox->repaint();
    const QImage shown = Form.PaintBox->grab().toImage();
    ASSERT_EQ(shown.devicePixelRatio(), scale);

    // A pointer on screen pixel (column, row) is at that pixel's corner in area units.
    const int row = int(15.5 * 11.4 * scale);
    const auto click = [&](int column) {
        const QPointF at(column / scale, row / scale);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, Form.PaintBox->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(Form.PaintBox, &event);
        }
        return Form.Vertices()[Form.Vertices().Length() - 1];
    };
    const int columns = int(40 * 11.4 * scale) - 2;
    TPoint previous = click(0);
    EXPECT_EQ(previous, (TPoint{0, 15}));
    int steps = 0;
    for (int column = 1; column < columns; ++column) {
        SCOPED_TRACE(column);
        const TPoint vertex = click(column);
        EXPECT_EQ(vertex.Y, 15);
        ASSERT_TRUE(vertex.X == previous.X || vertex.X == previous.X + 1);
        if (shown.pixel(column, row) != shown.pixel(column - 1, row)) {
            EXPECT_EQ(vertex.X, previous.X + 1) << "the colour changes, the picture pixel too";
        }
        steps += vertex.X != previous.X;
        previous = vertex;
    }
    EXPECT_EQ(steps, 39) << "every picture pixel of the row";
}

// With the pointer between screen pixels (as a pen or a compositor's fractional scale puts
// it), a click, a zoom about the pointer and a drag go by the screen pixel the
// pointer is on, as the window shows it: wherever in that pixel it lies, they do as from the
// pixel's corner, and a click keeps the picture pixel that the screen pixel shows.
TEST_F(HighDpi, ZoomedInputBetweenScreenPixelsGoesByThePixelUnderThePointer) {
    const double scale = Form.devicePixelRatioF();
    if (scale == 1.0) {
        GTEST_SKIP() << "needs QT_SCALE_FACTOR; ctest runs it so as tests of their own";
    }
    TPaintBox* box = Form.PaintBox;
    box->ZoomToFit();
    const TView fit = box->View();
    // The whole window, as the screen has it: the paint area's corner lies at its place in
    // the window, at 1.25 between two screen pixels.
    const QImage shown = Form.grab().toImage();
    ASSERT_EQ(shown.devicePixelRatio(), scale);
    const QPointF origin = QPointF(box->pos()) * scale;
    const auto local = [&](double column, double row) {
        return QPointF((column - origin.x()) / scale, (row - origin.y()) / scale);
    };
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        QMouseEvent event(type, at, box->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, {});
        QApplication::sendEvent(box, &event);
    };
    const auto click = [&](QPointF at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        return Form.Vertices()[Form.Vertices().Length() - 1];
    };
    // Never a whole area unit from the corner, which a platform gives only rounded.
    const double within[] = {0.1, 0.3, 0.6, 0.9};

    const int row = int(origin.y() + 15.5 * fit.Zoom * scale);
    const int first = int(std::ceil(origin.x())) + 1;
    const int last = int(origin.x() + 40 * fit.Zoom * scale) - 2;
    TPoint previous = click(local(first - 1, row));
    int steps = 0;
    for (int column = first; column < last; ++column) {
        SCOPED_TRACE(column);
        const TPoint vertex = click(local(column, row));
        for (const double f : within) {
            EXPECT_EQ(click(local(column + f, row + f)), vertex) << f << " into the pixel";
        }
        if (shown.pixel(column, row) != shown.pixel(column - 1, row)) {
            EXPECT_EQ(vertex.X, previous.X + 1) << "the colour changes, the picture pixel too";
        } else {
            EXPECT_EQ(vertex.X, previous.X) << "the same colour, the same picture pixel";
        }
        steps += vertex.X != previous.X;
        previous = vertex;
    }
    EXPECT_EQ(steps, 39) << "every picture pixel of the row";

    // Ctrl+wheel, two notches in, about a point anywhere in one screen pixel.
    const auto zoomed = [&](QPointF at) {
        box->SetView(fit);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        return box->View();
    };
    // A middle-button drag between two points, each anywhere in its screen pixel.
    const auto dragged = [&](QPointF from, QPointF to) {
        box->SetView(TView{8.0, 10, 10});
        send(QEvent::MouseButtonPress, from, Qt::MiddleButton);
        QMouseEvent move(QEvent::MouseMove, to, box->mapToGlobal(to), Qt::NoButton,
                         Qt::MiddleButton, {});
        QApplication::sendEvent(box, &move);
        send(QEvent::MouseButtonRelease, to, Qt::MiddleButton);
        return box->View();
    };
    for (const QPoint screen : {QPoint(300, 100), QPoint(417, 263), QPoint(611, 151)}) {
        SCOPED_TRACE(testing::Message() << screen.x() << "," << screen.y());
        const TView fromCorner = zoomed(local(screen.x(), screen.y()));
        ASSERT_NE(fromCorner, fit);
        const TView draggedFromCorner =
            dragged(local(screen.x(), screen.y()), local(screen.x() - 37, screen.y() - 21));
        ASSERT_NE(draggedFromCorner, (TView{8.0, 10, 10}));
        for (const double f : within) {
            SCOPED_TRACE(f);
            EXPECT_EQ(zoomed(local(screen.x() + f, screen.y() + f)), fromCorner);
            EXPECT_EQ(dragged(local(screen.x() + f, screen.y() + f),
                              local(screen.x() - 37 + f / 2, screen.y() - 21 + f / 3)),
                      draggedFromCorner);
        }
    }
}

} // namespace
