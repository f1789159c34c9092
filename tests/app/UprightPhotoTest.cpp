// A photograph taken upright that the camera stored on its side, tagged to be turned: the
// window shows, measures, clicks and copies the upright picture.
#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

// 400 x 300 as stored, to be turned 90 degrees clockwise: 300 x 400 upright.
constexpr int kStoredWidth = 400;
constexpr int kStoredHeight = 300;

QByteArray TurnedPhoto() {
    const auto bytes = Encode(Ramps(kStoredWidth, kStoredHeight, 3), {.App1 = {ExifBody(6)}}).Bytes;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The ramps run red left to right and green top to bottom as stored; turned clockwise, upright
// pixel (x, y) is stored pixel (y, 299 - x).
QRgb UprightColour(QPoint at) {
    const int storedX = at.y();
    const int storedY = kStoredHeight - 1 - at.x();
    return qRgb(storedX * 255 / (kStoredWidth - 1), storedY * 255 / (kStoredHeight - 1), 0);
}

bool Near(QRgb got, QRgb want) {
    return std::abs(qRed(got) - qRed(want)) <= 6 && std::abs(qGreen(got) - qGreen(want)) <= 6;
}

class UprightPhotoTest : public ::testing::Test {
protected:
    TPictureFolder Folder{TurnedPhoto()};
    std::unique_ptr<TForm1> Form;

    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        Form = std::make_unique<TForm1>();
        ASSERT_NE(Form->Background(), nullptr);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    TPaintBox* Box() const { return Form->PaintBox; }
    void ClickAt(QPoint local) {
        QCursor::setPos(Box()->mapToGlobal(local));
        QTest::mouseClick(Box(), Qt::LeftButton, {}, local);
    }
    void Key(Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    }
    TPoint Last() const { return Form->Vertices()[Form->Vertices().Length() - 1]; }
    QString Description() const {
        return QAccessible::queryAccessibleInterface(Box())->text(QAccessible::Description);
    }
    // What the paint area shows at a point of it.
    QRgb Shown(QPoint local) const { return Box()->grab().toImage().pixel(local); }
};

TEST_F(UprightPhotoTest, TheUprightPictureIsThePictureEverywhere) {
    EXPECT_EQ(Form->Background()->Width(), 300);
    EXPECT_EQ(Form->Background()->Height(), 400);
    EXPECT_TRUE(Description().startsWith(QStringLiteral("300 × 400 pixels;")))
        << Description().toStdString();

    // At natural size a click's pixel is the area's, and the pixel shown there (looked at
    // before the click's dot covers it) is the upright picture's.
    const QPoint first(40, 30);
    EXPECT_TRUE(Near(Shown(first), UprightColour(first)))
        << std::hex << Shown(first) << " for " << UprightColour(first);
    ClickAt(first);
    EXPECT_EQ(Last(), (TPoint{40, 30}));

    // Fitted, the whole 400 rows fit the area's height; a click on the point where the view
    // shows the upright pixel (250, 380) lands on it.
    Key(Qt::Key_F);
    const TView& view = Box()->View();
    EXPECT_DOUBLE_EQ(view.Zoom, double(Box()->height()) / 400);
    const QPoint second(250, 380);
    const QPointF area = view.ToArea(QPointF(second) + QPointF(0.5, 0.5));
    const QPoint local(int(std::floor(area.x())), int(std::floor(area.y())));
    EXPECT_TRUE(Near(Shown(local), UprightColour(second)))
        << std::hex << Shown(local) << " for " << UprightColour(second);
    ClickAt(local);
    EXPECT_EQ(Last(), (TPoint{250, 380}));
    EXPECT_TRUE(Description().startsWith(
        QStringLiteral("300 × 400 pixels; 2 vertices, as dots; last vertex at 250, 380")))
        << Description().toStdString();

    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("40,30\n250,380\n"));
    const QJsonObject json = QJsonDocument::fromJson(copied->data("application/json")).object();
    EXPECT_EQ(json[QStringLiteral("imageWidth")].toInt(), 300);
    EXPECT_EQ(json[QStringLiteral("imageHeight")].toInt(), 400);
    const QJsonArray points =
        json[QStringLiteral("shapes")].toArray()[0][QStringLiteral("points")].toArray();
    // labelme's points lie in the middle of the pixels clicked.
    EXPECT_EQ(points, (QJsonArray{QJsonArray{40.5, 30.5}, QJsonArray{250.5, 380.5}}));
    EXPECT_TRUE(copied->data("image/svg+xml").contains("width=\"300px\" height=\"400px\""))
        << copied->data("image/svg+xml").data();
}

} // namespace
