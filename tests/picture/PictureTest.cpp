#include "picture/Picture.h"

#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "picture/JPEGImage.h"
#include "picture/PictureErrors.h"
#include "toolkit/Canvas.h"

#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

QByteArray Bytes(const std::vector<unsigned char>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QByteArray SmallJpeg() {
    return Bytes(Encode(Ramps(16, 8, 3)).Bytes);
}

TEST(Picture, RegistersJpegUnderBothExtensions) {
    ASSERT_TRUE(JpegRegistered);
    EXPECT_EQ(TPicture::FileFormatDescription("jpg"), "JPEG Image File");
    EXPECT_EQ(TPicture::FileFormatDescription("JPEG"), "JPEG Image File");
    EXPECT_EQ(TPicture::FileFormatDescription("png"), "");
}

TEST(Picture, LoadsAJpegWithItsHeadersSize) {
    TPictureFolder folder(SmallJpeg());
    TPicture picture;
    picture.LoadFromFile("Image.jpg");
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->Width(), 16);
    EXPECT_EQ(picture.Graphic()->Height(), 8);
    EXPECT_FALSE(picture.Graphic()->Empty());
}

// What loading a file throws, and that the picture keeps what it had.
struct TLoadFailure {
    const char* Name;
    QString FileName;
    std::function<void(const TPictureFolder&)> Prepare;
    QString Message; // with %1 for the file's absolute path
};

class PictureLoadFailure : public ::testing::TestWithParam<TLoadFailure> {};

TEST_P(PictureLoadFailure, ThrowsItsMessageAndKeepsTheOldGraphic) {
    TPictureFolder folder(SmallJpeg());
    TPicture picture;
    picture.LoadFromFile("Image.jpg");
    TGraphic* before = picture.Graphic();
    GetParam().Prepare(folder);
    try {
        picture.LoadFromFile(GetParam().FileName);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        const QString path =
            QDir::toNativeSeparators(QDir(folder.Path()).absoluteFilePath(GetParam().FileName));
        EXPECT_EQ(e.Message(), QString(GetParam().Message).replace("%1", path));
    }
    EXPECT_EQ(picture.Graphic(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureLoadFailure,
    ::testing::Values(
        TLoadFailure{"UnknownExtension", "Image.png", [](const auto&) {},
                     "Unknown picture file extension (.png)"},
        TLoadFailure{"NoExtension", "Image", [](const auto&) {},
                     "Unknown picture file extension (.)"},
        TLoadFailure{"Missing", "Other.jpg", [](const auto&) {},
                     "Cannot open file \"%1\". No such file or directory"},
        TLoadFailure{"Folder", "Folder.jpeg",
                     [](const TPictureFolder& f) { QDir(f.Path()).mkdir("Folder.jpeg"); },
                     "Cannot open file \"%1\". Is a directory"},
        TLoadFailure{"NotAJpeg", "Image.jpg",
                     [](const TPictureFolder& f) { f.Write("\x89PNG\r\n\x1a\n rest of a png"); },
                     "JPEG error #53"},
        TLoadFailure{"OnlyTheStartMarker", "Image.jpg",
                     [](const TPictureFolder& f) { f.Write("\xFF\xD8"); }, "JPEG error #51"}),
    [](const ::testing::TestParamInfo<TLoadFailure>& row) { return row.param.Name; });

TEST(Picture, UnreadableFileGivesTheSystemsReason) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TPictureFolder folder(SmallJpeg());
    QFile::setPermissions(folder.ImagePath(), QFileDevice::WriteOwner);
    TPicture picture;
    try {
        picture.LoadFromFile("Image.jpg");
        FAIL() << "loaded";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().endsWith("Permission denied")) << e.Message().toStdString();
    }
}

TEST(JPEGImage, EmptyFileLoadsAndFailsAtItsFirstDrawOnly) {
    TJPEGImage image;
    image.LoadFromData({});
    EXPECT_FALSE(image.Empty());
    QImage target(4, 4, QImage::Format_RGB32);
    TCanvas canvas;
    canvas.Bind(target, {0, 0}, target.rect());
    try {
        image.Draw(canvas, 0, 0);
        FAIL() << "drew";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #42");
    }
    EXPECT_NO_THROW(image.Draw(canvas, 0, 0));
    EXPECT_EQ(image.DecodeCount(), 1);
}

} // namespace
