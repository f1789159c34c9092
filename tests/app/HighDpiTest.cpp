#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QTest>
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
    EXPECT_FALSE(Form.PaintBox->LastPaintWasDirect()) << "scaled output goes through an image";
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

} // namespace
