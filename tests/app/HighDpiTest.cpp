#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// On a screen with twice as many pixels per inch the layout scales, and a picture pixel
// stays one paint-area unit: vertices are still picture coordinates.
TEST(HighDpi, PicturePixelsStayPaintAreaUnits) {
    RegisterJpegFormat();
    const auto bytes = Encode(Ramps(40, 30, 3)).Bytes;
    TPictureFolder folder(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (form.devicePixelRatio() < 2) {
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=2; ctest runs it so as a test of its own";
    }
    EXPECT_EQ(form.PaintBox->geometry(), QRect(139, 8, 515, 342));

    const QPoint local(20, 15);
    QCursor::setPos(form.PaintBox->mapToGlobal(local));
    QTest::mouseClick(form.PaintBox, Qt::LeftButton, {}, local);
    ASSERT_EQ(form.Vertices().Length(), 1u);
    EXPECT_EQ(form.Vertices()[0], (TPoint{20, 15}));

    form.PaintBox->repaint();
    EXPECT_FALSE(form.PaintBox->LastPaintWasDirect()) << "scaled output goes through an image";
    const QImage shown = form.PaintBox->grab().toImage();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    // The picture covers 40 x 30 units, 80 x 60 device pixels.
    const QRgb inside = shown.pixel(78, 10) | 0xFF000000u;
    const QRgb beyond = shown.pixel(82, 10) | 0xFF000000u;
    EXPECT_EQ(beyond, form.palette().color(QPalette::Window).rgb());
    EXPECT_NE(inside, beyond);
    EXPECT_EQ(shown.pixel(40, 30) | 0xFF000000u, 0xFFFF0000u) << "the dot at (20, 15)";
}

} // namespace
