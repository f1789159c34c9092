// The next and the previous photo of the folder, decoded ahead once the shown one is idle:
// Page Down and Page Up show them at once, fitted, with their polygon read fresh; a neighbour
// changed on disk is decoded again, and none is decoded where the memory cannot be spared.
#include "MemoryLimit.h"
#include "PhotoWindow.h"
#include "picture/JPEGImage.h"

namespace {

using PhotosAhead = TPhotoWindow;

TJPEGImage* JpegOf(const TForm1& form) {
    return dynamic_cast<TJPEGImage*>(form.Background());
}

constexpr int kPatienceMs = 20000;

TEST_F(PhotosAhead, PageDownToAPhotoDecodedAheadShowsItAtOnceWithItsPolygonReadFresh) {
    Write("a.jpg", Jpeg(2400, 1800));
    Write("b.jpg", Jpeg(1800, 2400));
    Write("c.jpg", Jpeg(2000, 1000));
    Write("d.jpg", Jpeg(1000, 800));
    Start("b.jpg");
    const TPhotosAhead& ahead = Form->PhotosAhead();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ahead.Holds(Path("c.jpg")) && ahead.Holds(Path("a.jpg")); }, kPatienceMs));
    EXPECT_FALSE(ahead.Holds(Path("d.jpg"))) << "one on each side at most";
    // The polygon file is written after the photo was decoded ahead: it is read as the photo
    // opens.
    Write("c.json", R"({"version": "5.1.1", "flags": {}, "shapes": [{"label": "x",
        "points": [[10.5, 20.5], [30.5, 40.5], [50.5, 5.5]], "shape_type": "polygon"}],
        "imagePath": "c.jpg", "imageData": null, "imageHeight": 1000, "imageWidth": 2000})");
    Form->NextPictureShortcut(nullptr);
    ASSERT_EQ(Shown(), "c.jpg");
    TJPEGImage* jpeg = JpegOf(*Form);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Bitmap().size(), QSize(2000, 1000)) << "decoded before it was asked for";
    EXPECT_FALSE(jpeg->Decoding());
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(*jpeg), 1);
    EXPECT_EQ(Form->Vertices().Length(), 3u);
    EXPECT_EQ(Form->Vertices()[1], (TPoint{30, 40}));
    EXPECT_DOUBLE_EQ(Form->PaintBox->View().Zoom, 515.0 / 2000);
    const QImage shown = Form->PaintBox->grab().toImage();
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(*jpeg), 1) << "the first paint decodes nothing";
    EXPECT_NE(shown.pixel(200, 60), Form->palette().color(QPalette::Window).rgb());
    // And on: d.jpg, the new next one, is decoded ahead in turn, and b.jpg again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ahead.Holds(Path("d.jpg")) && ahead.Holds(Path("b.jpg")); }, kPatienceMs));
    EXPECT_FALSE(ahead.Holds(Path("a.jpg")));
    Form->PreviousPictureShortcut(nullptr);
    ASSERT_EQ(Shown(), "b.jpg");
    EXPECT_EQ(JpegOf(*Form)->Bitmap().size(), QSize(1800, 2400));
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
}

TEST_F(PhotosAhead, ANeighbourChangedOnDiskIsDecodedAgain) {
    Write("a.jpg", Jpeg(1200, 900));
    Write("b.jpg", Jpeg(2400, 1800));
    Start("a.jpg");
    const TPhotosAhead& ahead = Form->PhotosAhead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.Holds(Path("b.jpg")); }, kPatienceMs));
    Write("b.jpg", Jpeg(1600, 1000));
    EXPECT_FALSE(ahead.Holds(Path("b.jpg"))) << "what is held is no longer the file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.Holds(Path("b.jpg")); }, kPatienceMs));
    Form->NextPictureShortcut(nullptr);
    TJPEGImage* jpeg = JpegOf(*Form);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(Width(), 1600);
    EXPECT_EQ(jpeg->Bitmap().size(), QSize(1600, 1000));

    // Changed after it was decoded and not looked at since: it is opened afresh.
    Write("a.jpg", Jpeg(1300, 900));
    Form->PreviousPictureShortcut(nullptr);
    EXPECT_EQ(Width(), 1300);
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
}

// The same question the levels ask: a neighbour whose bitmap the machine cannot spare now is
// not decoded ahead, and opens as any photo does.
TEST_F(PhotosAhead, NoneIsDecodedAheadWhereTheMemoryCannotBeSpared) {
    Write("a.jpg", Jpeg(2400, 1800));
    TJPEGImage image;
    image.LoadFromFile(Path("a.jpg"));
    {
        const TMemoryLimit limit(image.MemoryNeeded() - 1);
        EXPECT_FALSE(image.DecodeAhead());
        EXPECT_FALSE(image.Decoding());
    }
    EXPECT_TRUE(image.DecodeAhead());
    image.WaitForWhole();
    EXPECT_TRUE(image.Ready());
    EXPECT_FALSE(image.DecodeAhead()) << "decoded already";
}

} // namespace
