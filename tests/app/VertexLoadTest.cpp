#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

QByteArray SampleImage() {
    QFile file(QStringLiteral(POLYMARK_SAMPLE_IMAGE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr int kVertices = 1'000'000;
// The clicks come in runs at this many places over the area.
constexpr int kPlaces = 1000;

// A place for each run of clicks, spread over the whole area.
QPoint Place(int run, QSize area) {
    return {(run * 7919) % area.width(), (run * 104729) % area.height()};
}

// A million vertices taken through the paint area's click, as if the user had pressed and
// released the button a million times. Shared by the cases below: taking them is the slow
// part.
class VertexLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Folder = new TPictureFolder(SampleImage());
        Form = new TForm1();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        TPaintBox* box = Form->PaintBox;
        for (int run = 0; run < kPlaces; ++run) {
            const QPointF at = Place(run, box->size());
            const QPointF global = box->mapToGlobal(at);
            for (int click = 0; click < kVertices / kPlaces; ++click) {
                QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(box, &press);
                QCoreApplication::sendEvent(box, &release);
            }
        }
        QCoreApplication::processEvents();
    }
    static void TearDownTestSuite() {
        delete Form;
        Form = nullptr;
        delete Folder;
        Folder = nullptr;
    }

    // What the paint area shows after a paint of its own.
    static QImage Painted() {
        Form->PaintBox->repaint();
        return Form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static TPictureFolder* Folder;
    static TForm1* Form;
};

TPictureFolder* VertexLoad::Folder = nullptr;
TForm1* VertexLoad::Form = nullptr;

TEST_F(VertexLoad, EveryClickIsKeptInOrder) {
    ASSERT_TRUE(JpegRegistered);
    ASSERT_EQ(Form->Vertices().Length(), std::size_t(kVertices));
    const int perPlace = kVertices / kPlaces;
    for (const int i : {0, perPlace - 1, perPlace, kVertices / 2 + 7, kVertices - 1}) {
        const QPoint place = Place(i / perPlace, Form->PaintBox->size());
        EXPECT_EQ(Form->Vertices()[std::size_t(i)], (TPoint{place.x(), place.y()}))
            << "vertex " << i;
    }
}

TEST_F(VertexLoad, TakeAboutEightBytesEach) {
    static_assert(sizeof(TPoint) == 8);
    const std::size_t reserved = Form->Vertices().Capacity() * sizeof(TPoint);
    EXPECT_GE(reserved, std::size_t(kVertices) * 8);
    EXPECT_LE(reserved, std::size_t(kVertices) * 9);
}

// Each way of drawing the overlay still finishes a paint, and draws: the picture where no
// vertex reaches, the overlay's colours where they do.
TEST_F(VertexLoad, EveryDisplayModeStillPaints) {
    struct TMode {
        const char* Name;
        bool Connected;
        bool Fill;
        QRgb Expected;
    } const modes[] = {
        {"dots", false, false, 0xFFFF0000u},
        {"connected", true, false, 0xFFFF0000u},
        {"connected and filled", true, true, 0xFFFF0000u},
    };
    for (const TMode& mode : modes) {
        SCOPED_TRACE(mode.Name);
        Form->ShowConnectedCB->setChecked(mode.Connected);
        Form->ShowConnectedCBClick(Form->ShowConnectedCB);
        Form->FillPolygonCB->setChecked(mode.Fill);
        const QImage shown = Painted();
        ASSERT_FALSE(shown.isNull());
        // The second place, under a dot or an edge.
        const TPoint inside = Form->Vertices()[kVertices / kPlaces];
        EXPECT_EQ(shown.pixel(inside.X, inside.Y), mode.Expected);
    }
    // Clearing gives the storage back; the picture shows again.
    Form->ClearPolygonButtonClick(Form->ClearPolygonButton);
    EXPECT_EQ(Form->Vertices().Capacity(), 0u);
    const QImage cleared = Painted();
    const QImage& picture = dynamic_cast<TJPEGImage*>(Form->Background())->Bitmap();
    EXPECT_EQ(cleared.pixel(10, 10), picture.pixel(10, 10) | 0xFF000000u);
}

// A cleared list is held for Ctrl+Z where it lies: cleared and brought back, 100 000 vertices
// still take about 8 bytes each, the history included.
TEST(VertexHistory, AClearTakenBackKeepsAboutEightBytesEach) {
    constexpr std::size_t kMarked = 100'000;
    TPictureFolder folder(SampleImage());
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (std::size_t i = 0; i < kMarked; ++i) {
        const QPointF at(double(i % 500), double(i % 331));
        const QPointF global = form.PaintBox->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(form.PaintBox, &press);
        QCoreApplication::sendEvent(form.PaintBox, &release);
    }
    ASSERT_EQ(form.Vertices().Length(), kMarked);
    const auto bytes = [&] {
        return (form.Vertices().Capacity() + form.Vertices().HistoryCapacity()) * sizeof(TPoint);
    };
    const std::size_t marked = bytes();
    EXPECT_GE(marked, kMarked * 8);
    EXPECT_LE(marked, kMarked * 9);

    QTest::mouseClick(form.ClearPolygonButton, Qt::LeftButton);
    ASSERT_EQ(form.Vertices().Length(), 0u);
    EXPECT_EQ(bytes(), marked) << "cleared, held for Ctrl+Z";
    QTest::keyClick(form.ClearPolygonButton, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(form.Vertices().Length(), kMarked);
    EXPECT_EQ(bytes(), marked) << "brought back";
    EXPECT_EQ(form.Vertices()[kMarked - 1],
              (TPoint{int((kMarked - 1) % 500), int((kMarked - 1) % 331)}));
}

} // namespace
