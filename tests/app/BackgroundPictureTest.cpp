#include "ErrorBoxWatcher.h"
#include "JpegFixtures.h"
#include "MemoryLimit.h"
#include "PictureFolder.h"
#include "SystemText.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

QByteArray Bytes(const std::vector<unsigned char>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// The window started in a folder holding the given "Image.jpg" (or none), with its error
// boxes watched and closed.
class BackgroundPictureTest : public ::testing::Test {
protected:
    TPictureFolder Folder;
    TErrorBoxWatcher Boxes;
    std::unique_ptr<TForm1> Form;
    bool VisibleAtFirstBox = true;

    void Start(std::function<void()> beforeShow = {}) {
        ASSERT_TRUE(JpegRegistered);
        Boxes.WhileShown = [this](const TErrorBoxWatcher::TSeen&) {
            if (Boxes.Seen().size() == 1) {
                VisibleAtFirstBox = Form && Form->isVisible();
            }
        };
        Form = std::make_unique<TForm1>();
        if (beforeShow) {
            beforeShow();
        }
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    // What the paint area shows now, one pixel per unit.
    QImage Shown() const {
        return Form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRgb WindowColour() const { return Form->palette().color(QPalette::Window).rgb(); }
    QStringList Texts() const {
        QStringList texts;
        for (const auto& box : Boxes.Seen()) {
            texts << box.Text;
        }
        return texts;
    }
    TJPEGImage* Jpeg() const { return dynamic_cast<TJPEGImage*>(Form->Background()); }
    void Click(QPoint local) {
        QCursor::setPos(Form->PaintBox->mapToGlobal(local));
        QTest::mouseClick(Form->PaintBox, Qt::LeftButton, {}, local);
        Settle();
    }
};

struct TStartUpFailure {
    const char* Name;
    std::function<QByteArray()> Content;                  // null: no file at all
    QString Message;                                      // %1 stands for the file's absolute path
    std::function<void(const TPictureFolder&)> Make = {}; // makes the file instead of Content
    std::uint64_t Limit = 0;            // the picture memory limit; 0: the machine's
    std::uint64_t BeyondTheMachine = 0; // the test needs a machine that cannot give this much
};

class StartUpFailure : public BackgroundPictureTest,
                       public ::testing::WithParamInterface<TStartUpFailure> {};

TEST_P(StartUpFailure, IsReportedBeforeTheWindowWhichThenWorksWithoutAPicture) {
    if (GetParam().BeyondTheMachine != 0 && PictureMemoryLimit() >= GetParam().BeyondTheMachine) {
        GTEST_SKIP() << "this machine could give it " << PictureMemoryLimit() << " bytes";
    }
    if (GetParam().Content) {
        Folder.Write(GetParam().Content());
    }
    if (GetParam().Make) {
        GetParam().Make(Folder);
    }
    const TMemoryLimit limit(GetParam().Limit);
    Start();
    const QString path = QDir::toNativeSeparators(Folder.ImagePath());
#ifdef Q_OS_WIN
    // The path as Windows itself completes the name the program opens.
    EXPECT_EQ(path, SystemFullPath(QStringLiteral("Image.jpg")));
#endif
    EXPECT_EQ(Texts(), QStringList{QString(GetParam().Message).replace("%1", path)})
        << Texts().join(" | ").toStdString();
    EXPECT_FALSE(VisibleAtFirstBox);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Background(), nullptr);

    const QImage before = Shown();
    EXPECT_EQ(before.pixel(0, 0), WindowColour());
    Click({50, 40});
    EXPECT_EQ(Shown().pixel(50, 40), 0xFFFF0000u) << "the overlay works";
    EXPECT_EQ(Boxes.Seen().size(), 1u);
}

const TStartUpFailure kStartUpFailures[] = {
#ifdef Q_OS_WIN
    TStartUpFailure{"Missing", nullptr,
                    "Cannot open file \"%1\". " + SystemReasonText(ERROR_FILE_NOT_FOUND) + "."},
#else
    TStartUpFailure{"Missing", nullptr, "Cannot open file \"%1\". No such file or directory."},
#endif
    TStartUpFailure{"AnotherFormat", [] { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
                    QString("JPEG error #%1.").arg(JERR_NO_SOI)},
    TStartUpFailure{"HeaderCutShort",
                    [] {
                        const auto bytes = Encode(Ramps(32, 32, 3)).Bytes;
                        return Bytes({bytes.begin(), bytes.begin() + 40});
                    },
                    QString("JPEG error #%1.").arg(JERR_NO_IMAGE)},
    // The largest picture a header can declare, progressive and in four inks: 17 GB of
    // bitmap and 34 GB of libjpeg's coefficients, refused on any machine with less than
    // 96 GiB of memory.
    TStartUpFailure{
        "PictureLargerThanTheMachineCanGive",
        [] {
            return Bytes(WithFrameSize(
                Encode(Ramps(16, 16, 4), {.FileSpace = JCS_CMYK, .Progressive = true}).Bytes, 65500,
                65500));
        },
        "Picture too large: 65500 x 65500 pixels need 48 GiB of memory, more than "
        "this computer can give.",
        {},
        0,
        65500ull * 65500 * 4 + 4 * 8188ull * 8188 * 128},
    // 183 MiB of bitmap and 2 MiB of libjpeg's row buffers and tables.
    TStartUpFailure{"PictureLargerThanTheLimit",
                    [] { return Bytes(WithFrameSize(Encode(Ramps(16, 16, 3)).Bytes, 8000, 6000)); },
                    "Picture too large: 8000 x 6000 pixels need 185 MiB of memory, more than "
                    "this computer can give.",
                    {},
                    std::uint64_t{100} << 20},
    // A file that says it holds a terabyte (sparse, so it costs no disk): refused before
    // anything is read.
    TStartUpFailure{"FileLargerThanTheMachineCanGive", nullptr,
                    "File too large: \"%1\" is 1 TiB, more than this computer can give.",
                    [](const TPictureFolder& f) {
                        QFile file(f.ImagePath());
                        if (file.open(QIODevice::WriteOnly)) {
                            file.resize(qint64{1} << 40);
                        }
                    },
                    0, std::uint64_t{1} << 40},
#ifndef Q_OS_WIN
    // A pipe with no writer: opening it must not wait for one.
    TStartUpFailure{"Pipe", nullptr, "Cannot open file \"%1\". Not a regular file.",
                    [](const TPictureFolder& f) {
                        ::mkfifo(QFile::encodeName(f.ImagePath()).constData(), 0600);
                    }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Files, StartUpFailure, ::testing::ValuesIn(kStartUpFailures),
                         [](const ::testing::TestParamInfo<TStartUpFailure>& row) {
                             return row.param.Name;
                         });

#ifdef Q_OS_WIN
// Another program has the picture file open while the window starts. The program reads it
// denying others write access: a file someone is writing is refused with the system's reason,
// one someone only reads opens.
struct TOtherProgramCase {
    const char* Name;
    const char* Mode; // how the other program holds it: "read" or "write"
    bool Opens;
};

class OtherProgramHoldingTheFile : public BackgroundPictureTest,
                                   public ::testing::WithParamInterface<TOtherProgramCase> {};

TEST_P(OtherProgramHoldingTheFile, IsRefusedOnlyWhileItWrites) {
    Folder.Write(Bytes(Encode(Ramps(64, 48, 3)).Bytes));
    QProcess other;
    other.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/polymark_hold_open.exe"),
        {QString::fromLatin1(GetParam().Mode), QDir::toNativeSeparators(Folder.ImagePath())});
    ASSERT_TRUE(other.waitForStarted(30000)) << other.errorString().toStdString();
    // Until it says the file is open, or ends.
    QByteArray said;
    while (!said.contains('\n') && other.waitForReadyRead(30000)) {
        said += other.readAllStandardOutput();
    }
    ASSERT_EQ(said.trimmed().toStdString(), "open");

    Start();
    if (GetParam().Opens) {
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        ASSERT_NE(Jpeg(), nullptr);
        EXPECT_EQ(Shown().pixel(32, 24), Jpeg()->Bitmap().pixel(32, 24) | 0xFF000000u);
    } else {
        EXPECT_EQ(Texts(), QStringList{QStringLiteral("Cannot open file \"%1\". %2.")
                                           .arg(SystemFullPath(QStringLiteral("Image.jpg")),
                                                SystemReasonText(ERROR_SHARING_VIOLATION))})
            << Texts().join(" | ").toStdString();
        EXPECT_EQ(Form->Background(), nullptr);
    }

    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(30000)) << "the other program did not end";
    EXPECT_EQ(other.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, OtherProgramHoldingTheFile,
                         ::testing::Values(TOtherProgramCase{"Writing", "write", false},
                                           TOtherProgramCase{"Reading", "read", true}),
                         [](const ::testing::TestParamInfo<TOtherProgramCase>& row) {
                             return row.param.Name;
                         });
#endif

struct TFirstPaintFailure {
    const char* Name;
    std::function<QByteArray()> Content;
    QString Message;
    std::uint64_t Limit = 0; // set once the picture is loaded, before the first paint
};

class FirstPaintFailure : public BackgroundPictureTest,
                          public ::testing::WithParamInterface<TFirstPaintFailure> {};

TEST_P(FirstPaintFailure, IsReportedOnceAndLaterPaintsDrawTheOverlay) {
    Folder.Write(GetParam().Content());
    std::unique_ptr<TMemoryLimit> limit;
    Start([&] {
        if (GetParam().Limit != 0) {
            limit = std::make_unique<TMemoryLimit>(GetParam().Limit);
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Boxes.Seen().empty(); }, 3000));
    EXPECT_EQ(Texts(), QStringList{GetParam().Message}) << Texts().join(" | ").toStdString();
    EXPECT_TRUE(VisibleAtFirstBox) << "a paint error shows once the window is up";

    Click({60, 30});
    Form->PaintBox->repaint();
    EXPECT_EQ(Shown().pixel(60, 30), 0xFFFF0000u);
    EXPECT_EQ(Boxes.Seen().size(), 1u) << "decoding is not tried again";
    ASSERT_NE(Jpeg(), nullptr);
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(*Jpeg()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstPaintFailure,
    ::testing::Values(
        TFirstPaintFailure{"Empty", [] { return QByteArray(); },
                           QString("JPEG error #%1.").arg(JERR_INPUT_EMPTY)},
        TFirstPaintFailure{
            "BrokenScan",
            [] { return Bytes(WithUndefinedHuffmanTable(Encode(Ramps(64, 48, 3)).Bytes)); },
            QString("JPEG error #%1.").arg(JERR_NO_HUFF_TABLE)},
        // 568 scans: more than libjpeg may take in before the picture is shown.
        TFirstPaintFailure{
            "TooManyScans",
            [] {
                return Bytes(
                    Encode(Ramps(24, 24, 1), {.FileSpace = JCS_GRAYSCALE, .Scans = ManyScans(8)})
                        .Bytes);
            },
            "Picture has too many scans (more than 500) to decode in reasonable time."},
        // Loaded while there was room; by the first paint there is less than its 46 MiB of
        // bitmap and 69 MiB of coefficients.
        TFirstPaintFailure{
            "MemoryGoneSinceStartUp",
            [] {
                return Bytes(WithFrameSize(Encode(Ramps(16, 16, 3), {.Progressive = true}).Bytes,
                                           4000, 3000));
            },
            "Picture too large: 4000 x 3000 pixels need 116 MiB of memory, more than this "
            "computer can give.",
            std::uint64_t{64} << 20}),
    [](const ::testing::TestParamInfo<TFirstPaintFailure>& row) { return row.param.Name; });

TEST_F(BackgroundPictureTest, PictureIsDrawnAtTheOriginClippedWithTheWindowColourBeyond) {
    // Wider than the paint area, and shorter.
    Folder.Write(Bytes(Encode(Ramps(600, 100, 3)).Bytes));
    Start();
    EXPECT_TRUE(Texts().isEmpty());
    ASSERT_NE(Jpeg(), nullptr);
    const QImage& decoded = Jpeg()->Bitmap();
    const QImage shown = Shown();
    ASSERT_EQ(shown.width(), 515);
    for (const QPoint p : {QPoint(0, 0), QPoint(514, 0), QPoint(300, 99), QPoint(514, 99)}) {
        EXPECT_EQ(shown.pixel(p), decoded.pixel(p) | 0xFF000000u) << p.x() << "," << p.y();
    }
    EXPECT_EQ(shown.pixel(0, 100), WindowColour());
    EXPECT_EQ(shown.pixel(514, 341), WindowColour());

    Form->PaintBox->repaint();
    Form->resize(900, 500);
    Settle();
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(*Jpeg()), 1) << "later paints copy the kept bitmap";
    EXPECT_EQ(Shown().pixel(599, 50), decoded.pixel(599, 50) | 0xFF000000u);
    EXPECT_EQ(Shown().pixel(600, 50), WindowColour());
}

TEST_F(BackgroundPictureTest, TheFileIsReadOnceAtStartUp) {
    Folder.Write(Bytes(Encode(Ramps(64, 64, 3)).Bytes));
    // Gone before the first paint, which decodes from the copy in memory.
    Start([this] { Folder.Remove(); });
    EXPECT_TRUE(Texts().isEmpty());
    ASSERT_NE(Jpeg(), nullptr);
    EXPECT_EQ(Shown().pixel(32, 32), Jpeg()->Bitmap().pixel(32, 32) | 0xFF000000u);
    EXPECT_NE(Shown().pixel(32, 32), WindowColour());
}

// Files of every kind a camera or an editor writes show in their colours.
struct TKindCase {
    const char* Name;
    int Components;
    TEncodeOptions Options;
    bool Truncate = false;
};

class PictureKinds : public BackgroundPictureTest,
                     public ::testing::WithParamInterface<TKindCase> {};

TEST_P(PictureKinds, ShowInTheirColours) {
    const TSourceImage source = Ramps(48, 40, GetParam().Components);
    std::vector<unsigned char> bytes = Encode(source, GetParam().Options).Bytes;
    if (GetParam().Truncate) {
        bytes.resize(bytes.size() * 3 / 4);
    }
    Folder.Write(Bytes(bytes));
    Start();
    EXPECT_TRUE(Texts().isEmpty());
    const QImage shown = Shown();
    // The top rows arrived in every case; compare them with what went in.
    for (const QPoint p : {QPoint(2, 2), QPoint(45, 3), QPoint(24, 8)}) {
        const std::array<int, 3> expected = ExpectedRgb(source, p.x(), p.y());
        const QRgb got = shown.pixel(p);
        EXPECT_NEAR(qRed(got), expected[0], 12) << p.x() << "," << p.y();
        EXPECT_NEAR(qGreen(got), expected[1], 12) << p.x() << "," << p.y();
        EXPECT_NEAR(qBlue(got), expected[2], 12) << p.x() << "," << p.y();
    }
    EXPECT_EQ(shown.pixel(48, 0), WindowColour());
    if (GetParam().Components == 1) {
        EXPECT_EQ(Jpeg()->Bitmap().format(), QImage::Format_Indexed8);
        EXPECT_LE(Jpeg()->Bitmap().colorCount(), 256);
    }
}

TEncodeOptions Progressive() {
    TEncodeOptions o;
    o.Progressive = true;
    return o;
}
TEncodeOptions Arithmetic() {
    TEncodeOptions o;
    o.Arithmetic = true;
    return o;
}
TEncodeOptions Ink(J_COLOR_SPACE space, bool adobe) {
    TEncodeOptions o;
    o.FileSpace = space;
    o.AdobeMarker = adobe;
    return o;
}
TEncodeOptions Grey() {
    TEncodeOptions o;
    o.FileSpace = JCS_GRAYSCALE;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureKinds,
                         ::testing::Values(TKindCase{"Baseline", 3, {}},
                                           TKindCase{"Greyscale", 1, Grey()},
                                           TKindCase{"Progressive", 3, Progressive()},
                                           TKindCase{"Arithmetic", 3, Arithmetic()},
                                           TKindCase{"AdobeCmyk", 4, Ink(JCS_CMYK, true)},
                                           TKindCase{"AdobeYcck", 4, Ink(JCS_YCCK, true)},
                                           TKindCase{"PlainCmyk", 4, Ink(JCS_CMYK, false)},
                                           TKindCase{"Truncated", 3, {}, true}),
                         [](const ::testing::TestParamInfo<TKindCase>& row) {
                             return row.param.Name;
                         });

} // namespace
