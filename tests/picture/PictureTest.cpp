#include "picture/Picture.h"

#include "JpegFixtures.h"
#include "MemoryLimit.h"
#include "PictureFolder.h"
#include "SystemText.h"
#include "picture/JPEGImage.h"
#include "picture/JpegCodec.h"
#include "picture/PictureErrors.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/View.h"
#include "toolkit/system/Bitmap.h"

#include <QDir>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef Q_OS_WIN
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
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

QByteArray SmallJpeg() {
    return Bytes(Encode(Ramps(16, 8, 3)).Bytes);
}

TEST(Picture, RegistersJpegUnderBothExtensions) {
    ASSERT_TRUE(JpegRegistered);
    EXPECT_EQ(TPicture::FileFormatDescription("jpg"), "JPEG Image File");
    EXPECT_EQ(TPicture::FileFormatDescription("JPEG"), "JPEG Image File");
    EXPECT_EQ(TPicture::FileFormatDescription("png"), "");
}

// A photo the camera stored turned is its upright size from the load on, before any decode,
// and its bitmap is the upright picture, grey ones in their palette too.
TEST(Picture, ATurnedPhotoIsItsUprightSizeAndDecodesUpright) {
    for (const int components : {1, 3}) {
        SCOPED_TRACE(components == 1 ? "grey" : "colour");
        TEncodeOptions options;
        if (components == 1) {
            options.FileSpace = JCS_GRAYSCALE;
        }
        const TSourceImage source = Ramps(40, 24, components);
        TJPEGImage plain;
        plain.LoadFromData(Encode(source, options).Bytes);
        options.App1 = {ExifBody(8)}; // turned 90 degrees anticlockwise
        TJPEGImage turned;
        turned.LoadFromData(Encode(source, options).Bytes);
        EXPECT_EQ(turned.Width(), 24);
        EXPECT_EQ(turned.Height(), 40);
        EXPECT_EQ(TJPEGImageForTesting::DecodeCount(turned), 0);
        EXPECT_GT(turned.MemoryNeeded(), plain.MemoryNeeded()) << "the block of turned rows";

        QImage window(8, 8, QImage::Format_RGB32);
        TCanvas canvas;
        canvas.Bind(window, {0, 0}, window.rect());
        plain.Draw(canvas, 0, 0);
        turned.Draw(canvas, 0, 0);
        canvas.Release();
        const QImage& stored = plain.Bitmap();
        const QImage& upright = turned.Bitmap();
        ASSERT_EQ(upright.size(), QSize(24, 40));
        EXPECT_EQ(upright.format(), stored.format());
        int differing = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 24; ++x) {
                differing += upright.pixel(x, y) != stored.pixel(39 - y, x);
            }
        }
        EXPECT_EQ(differing, 0);
    }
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
    QString Message;         // with %1 for the file's absolute path
    std::uint64_t Limit = 0; // the picture memory limit while it loads; 0: the machine's
};

class PictureLoadFailure : public ::testing::TestWithParam<TLoadFailure> {};

TEST_P(PictureLoadFailure, ThrowsItsMessageAndKeepsTheOldGraphic) {
    TPictureFolder folder(SmallJpeg());
    TPicture picture;
    picture.LoadFromFile("Image.jpg");
    TGraphic* before = picture.Graphic();
    GetParam().Prepare(folder);
    const TMemoryLimit limit(GetParam().Limit);
    try {
        picture.LoadFromFile(GetParam().FileName);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        const QString path =
            QDir::toNativeSeparators(QDir(folder.Path()).absoluteFilePath(GetParam().FileName));
#ifdef Q_OS_WIN
        // In the form Windows users read: drive letter and back-slashes.
        EXPECT_TRUE(QRegularExpression(R"(^[A-Z]:\\[^/]+$)").match(path).hasMatch())
            << path.toStdString();
#endif
        EXPECT_EQ(e.Message(), QString(GetParam().Message).replace("%1", path));
    }
    EXPECT_EQ(picture.Graphic(), before);
}

// What each system says differs, hence a table built with the preprocessor's help.
const TLoadFailure kLoadFailures[] = {
    TLoadFailure{"UnknownExtension", "Image.png", [](const auto&) {},
                 "Unknown picture file extension (.png)"},
    TLoadFailure{"NoExtension", "Image", [](const auto&) {}, "Unknown picture file extension (.)"},
#ifdef Q_OS_WIN
    TLoadFailure{"Missing", "Other.jpg", [](const auto&) {},
                 "Cannot open file \"%1\". " + SystemReasonText(ERROR_FILE_NOT_FOUND)},
    // Windows opens no folder as a file, and says why in its own words.
    TLoadFailure{"Folder", "Folder.jpeg",
                 [](const TPictureFolder& f) { QDir(f.Path()).mkdir("Folder.jpeg"); },
                 "Cannot open file \"%1\". " + SystemReasonText(ERROR_ACCESS_DENIED)},
#else
    TLoadFailure{"Missing", "Other.jpg", [](const auto&) {},
                 "Cannot open file \"%1\". No such file or directory"},
    TLoadFailure{"Folder", "Folder.jpeg",
                 [](const TPictureFolder& f) { QDir(f.Path()).mkdir("Folder.jpeg"); },
                 "Cannot open file \"%1\". Is a directory"},
#endif
    TLoadFailure{"NotAJpeg", "Image.jpg",
                 [](const TPictureFolder& f) { f.Write("\x89PNG\r\n\x1a\n rest of a png"); },
                 "JPEG error #53"},
    TLoadFailure{"OnlyTheStartMarker", "Image.jpg",
                 [](const TPictureFolder& f) { f.Write("\xFF\xD8"); }, "JPEG error #51"},
#ifdef Q_OS_WIN
    // A device's name opens the device in any folder; reading NUL would give nothing, and
    // another device might never end.
    TLoadFailure{"Device", "NUL.jpg", [](const auto&) {},
                 "Cannot open file \"%1\". Not a regular file"},
#else
    // Opening a pipe would wait for a writer, reading a device might never end.
    TLoadFailure{"Pipe", "Image.jpg",
                 [](const TPictureFolder& f) {
                     f.Remove();
                     ::mkfifo(QFile::encodeName(f.ImagePath()).constData(), 0600);
                 },
                 "Cannot open file \"%1\". Not a regular file"},
    TLoadFailure{"EndlessDevice", "Image.jpg",
                 [](const TPictureFolder& f) {
                     f.Remove();
                     QFile::link("/dev/zero", f.ImagePath());
                 },
                 "Cannot open file \"%1\". Not a regular file"},
#endif
    // The whole file would be held in memory: refused before any of it is read.
    TLoadFailure{"LargerThanTheLimit", "Image.jpg",
                 [](const TPictureFolder& f) { f.Write(QByteArray(2 << 20, '\xFF')); },
                 "File too large: \"%1\" is 2 MiB, more than this computer can give",
                 std::uint64_t{2 << 20} - 1},
};

INSTANTIATE_TEST_SUITE_P(Files, PictureLoadFailure, ::testing::ValuesIn(kLoadFailures),
                         [](const ::testing::TestParamInfo<TLoadFailure>& row) {
                             return row.param.Name;
                         });

// Windows would deny reading through the file's access list, which Wine keeps but does not
// enforce; what Wine does enforce, another program holding the file open for writing, the
// window tests check with a second process.
#ifndef Q_OS_WIN
// Whatever the child ends with is printed, so the parent can match it.
template <class F> [[noreturn]] void InChild(F&& f) {
    try {
        f();
        std::fprintf(stderr, "no error\n");
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "other: %s\n", e.what());
    }
    std::_Exit(0);
}

// Root reads every file, and the tests run as root in CI: there the child becomes the
// unprivileged user "nobody" first. Anyone else is refused the file as they are.
void BecomeUnprivileged() {
    if (geteuid() != 0) {
        return;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || setgroups(0, nullptr) != 0 ||
        setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0 || geteuid() == 0) {
        std::fprintf(stderr, "cannot become the user nobody\n");
        std::_Exit(1);
    }
}

TEST(Picture, UnreadableFileGivesTheSystemsReason) {
    TPictureFolder folder(SmallJpeg());
    // The folder lets everyone through and the file lets only its owner write: what is refused
    // is reading the file itself, not finding it.
    ASSERT_TRUE(QFile::setPermissions(
        folder.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ExeGroup | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(folder.ImagePath(), QFileDevice::WriteOwner));
    // Forked, so that the child looks into this very folder and the parent keeps its rights.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(InChild([] {
                    BecomeUnprivileged();
                    TPicture picture;
                    picture.LoadFromFile("Image.jpg");
                }),
                ::testing::ExitedWithCode(0),
                "^Cannot open file \".*/Image\\.jpg\"\\. Permission denied\n$");
}
#endif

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
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(image), 1);
}

TEST(JPEGImage, ZoomedViewsDecodeOnceAndMakeLevelsOnlyWhenZoomedOut) {
    for (const int components : {3, 1}) {
        SCOPED_TRACE(components);
        TJPEGImage image;
        TEncodeOptions options;
        if (components == 1) {
            options.FileSpace = JCS_GRAYSCALE;
        }
        image.LoadFromData(Encode(Ramps(64, 48, components), options).Bytes);
        QImage target(40, 30, QImage::Format_RGB32);
        TCanvas canvas;
        canvas.Bind(target, {0, 0}, target.rect());
        TView view;
        view.Zoom = 4.0;
        view.Left = 1.5;
        image.DrawView(canvas, view);
        image.Draw(canvas, 0, 0);
        EXPECT_EQ(TPyramidForTesting::Built(image.Pyramid()), 0);
        view.Zoom = 0.5;
        image.DrawView(canvas, view);
        EXPECT_EQ(TPyramidForTesting::Built(image.Pyramid()), 1);
        EXPECT_EQ(TJPEGImageForTesting::DecodeCount(image), 1);
        EXPECT_EQ(image.Bitmap().format(),
                  components == 1 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
        // What the picture draws is its bitmap averaged: each area pixel whose centre lies
        // on it the mean of the bitmap pixels it covers, [x / 0.5 + 1.5, (x + 1) / 0.5 + 1.5)
        // across; drawn from the level for 50 %, rounded once and weighed in 128ths, within 2.
        target.fill(Qt::black);
        image.DrawView(canvas, view);
        canvas.Release();
        const QImage& bitmap = image.Bitmap();
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool shown = (x + 0.5) * 2 + 1.5 < 64 && (y + 0.5) * 2 < 48;
                if (!shown) {
                    ASSERT_EQ(target.pixel(x, y), 0xFF000000u) << x << "," << y;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    double sum = 0.0;
                    double area = 0.0;
                    const double x0 = 2.0 * x + 1.5;
                    const double x1 = std::min(64.0, x0 + 2.0);
                    for (int py = 2 * y; py < std::min(48, 2 * y + 2); ++py) {
                        for (int px = int(x0); px < int(std::ceil(x1)); ++px) {
                            const double w = std::min(x1, px + 1.0) - std::max(x0, double(px));
                            sum += w * ((bitmap.pixel(px, py) >> (8 * c)) & 0xFF);
                            area += w;
                        }
                    }
                    const int drawn = int((target.pixel(x, y) >> (8 * c)) & 0xFF);
                    ASSERT_LE(std::abs(drawn - sum / area), 2.0) << x << "," << y << " " << c;
                }
            }
        }
    }
}

TEncodeOptions Progressive() {
    return {.Progressive = true};
}

// A level is made only when the machine can spare it at that moment, whichever draw decoded
// the picture: the window's first paint is at the natural view, through Draw, and the zoomed-out
// views come after; a decode that failed part way still leaves a bitmap the views draw from.
// With nothing to spare, a zoomed-out view makes no level, and once the memory is back it does.
TEST(JPEGImage, LevelsAskWhatIsSpareWhicheverDrawDecodedFirst) {
    const auto plain = Encode(Ramps(64, 48, 3)).Bytes;
    const auto failing = WithBadSecondScan(Encode(Ramps(64, 48, 3), Progressive()).Bytes);
    const struct {
        const char* Name;
        const std::vector<unsigned char>& Bytes;
        double FirstZoom; // 0: Draw at the natural view
        bool FirstFails;
    } cases[] = {
        {"Draw at the natural view, as the window's first paint", plain, 0.0, false},
        {"a view at 100 %", plain, 1.0, false},
        {"a view zoomed in", plain, 4.0, false},
        {"Draw of a picture whose second scan fails", failing, 0.0, true},
        {"a view of a picture whose second scan fails", failing, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJPEGImage image;
        image.LoadFromData(c.Bytes);
        QImage target(40, 30, QImage::Format_RGB32);
        TCanvas canvas;
        canvas.Bind(target, {0, 0}, target.rect());
        TView view;
        bool failed = false;
        try {
            if (c.FirstZoom == 0.0) {
                image.Draw(canvas, 0, 0);
            } else {
                view.Zoom = c.FirstZoom;
                image.DrawView(canvas, view);
            }
        } catch (const EJPEG&) {
            failed = true;
        }
        ASSERT_EQ(failed, c.FirstFails);
        ASSERT_FALSE(image.Bitmap().isNull());
        {
            const TMemoryLimit nothingToSpare(1);
            view.Zoom = 0.5;
            EXPECT_NO_THROW(image.DrawView(canvas, view));
            EXPECT_EQ(TPyramidForTesting::Built(image.Pyramid()), 0)
                << "a level was made with nothing to spare";
        }
        view.Zoom = 0.25;
        EXPECT_NO_THROW(image.DrawView(canvas, view));
        EXPECT_EQ(TPyramidForTesting::Built(image.Pyramid()), 1);
        EXPECT_EQ(TJPEGImageForTesting::DecodeCount(image), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Memory

std::vector<unsigned char> Sized(int components, TEncodeOptions options, int width, int height) {
    return WithFrameSize(Encode(Ramps(16, 16, components), options).Bytes, width, height);
}

QString TooLargeText(int width, int height, std::uint64_t bytes) {
    return QStringLiteral("Picture too large: %1 x %2 pixels need %3 of memory, more than this "
                          "computer can give")
        .arg(width)
        .arg(height)
        .arg(MemorySizeText(bytes));
}

// A canvas to draw on, smaller than the pictures.
struct TWindow {
    QImage Image{32, 24, QImage::Format_RGB32};
    TCanvas Canvas;
    TWindow() { Canvas.Bind(Image, {0, 0}, Image.rect()); }
};

// The header decides at load: a picture whose bitmap and decoding need more than the limit is
// refused with what it needs, one that needs just the limit loads. What it needs is the bitmap
// and, for a multi-scan file, libjpeg's whole-picture coefficients on top.
TEST(JPEGImageMemory, RefusedAtLoadOverTheLimitAndTakenAtIt) {
    struct TCase {
        const char* Name;
        int Components;
        TEncodeOptions Options;
        int Width;
        int Height;
        std::uint64_t AtLeast; // bitmap plus coefficients
    } const cases[] = {
        {"baseline", 3, {}, 2000, 1500, 2000ull * 1500 * 4},
        {"progressive", 3, Progressive(), 2000, 1500, 2000ull * 1500 * (4 + 6)},
        {"grey progressive",
         1,
         {.FileSpace = JCS_GRAYSCALE, .Progressive = true},
         3001,
         2000,
         3004ull * 2000 + 3008ull * 2000 * 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto bytes = Sized(c.Components, c.Options, c.Width, c.Height);
        std::uint64_t need = 0;
        {
            TJPEGImage image;
            image.LoadFromData(bytes);
            need = image.MemoryNeeded();
        }
        EXPECT_GE(need, c.AtLeast);
        EXPECT_LE(need, c.AtLeast + c.AtLeast / 8 + (std::uint64_t{2} << 20));
        {
            const TMemoryLimit limit(need - 1);
            TJPEGImage image;
            try {
                image.LoadFromData(bytes);
                ADD_FAILURE() << "loaded";
            } catch (const EPictureTooLarge& e) {
                EXPECT_EQ(e.Message(), TooLargeText(c.Width, c.Height, need));
                EXPECT_EQ(e.Needed(), need);
            }
            EXPECT_TRUE(image.Empty()) << "nothing kept";
        }
        const TMemoryLimit limit(need);
        TJPEGImage image;
        EXPECT_NO_THROW(image.LoadFromData(bytes));
        EXPECT_EQ(image.Width(), c.Width);
    }
}

// Against the machine's own limit: the largest picture a JPEG file can declare, progressive
// and in four inks, needs 48 GiB. Refused from the header, before anything is allocated.
TEST(JPEGImageMemory, TheMachineRefusesTheLargestProgressiveInkPicture) {
    const auto bytes = Sized(4, {.FileSpace = JCS_CMYK, .Progressive = true}, 65500, 65500);
    const std::uint64_t bitmap = 65500ull * 65500 * 4;
    const std::uint64_t coefficients = 4 * 8188ull * 8188 * 128;
    if (PictureMemoryLimit() > bitmap + coefficients) {
        GTEST_SKIP() << "this machine could give it " << PictureMemoryLimit() << " bytes";
    }
    TJPEGImage image;
    try {
        image.LoadFromData(bytes);
        FAIL() << "loaded";
    } catch (const EPictureTooLarge& e) {
        EXPECT_EQ(e.Message(), "Picture too large: 65500 x 65500 pixels need 48 GiB of memory, "
                               "more than this computer can give");
    }
}

// No fixed cap on pixels: a 100-megapixel photo opens and decodes wherever 420 MB can be had.
TEST(JPEGImageMemory, AHundredMegapixelPhotoOpensAndDecodes) {
    const auto bytes = Sized(3, {}, 12500, 8000);
    TJPEGImage image;
    image.LoadFromData(bytes);
    if (image.MemoryNeeded() > PictureMemoryLimit()) {
        GTEST_SKIP() << "this machine cannot give " << image.MemoryNeeded() << " bytes";
    }
    TWindow window;
    // The scan data ends after 16 x 16 pixels: libjpeg warns and fills the rest itself.
    EXPECT_NO_THROW(image.Draw(window.Canvas, 0, 0));
    EXPECT_EQ(image.Bitmap().width(), 12500);
    EXPECT_EQ(image.Bitmap().height(), 8000);
    EXPECT_EQ(image.Bitmap().bytesPerLine(), 12500 * 4);
}

// What was there at start-up may be gone at the first paint: asked again, refused before the
// bitmap is allocated, once; later paints go on without it.
TEST(JPEGImageMemory, RefusedAtTheFirstDrawWhenTheMemoryHasGoneSince) {
    const auto bytes = Sized(3, Progressive(), 1000, 800);
    TJPEGImage image;
    image.LoadFromData(bytes);
    const std::uint64_t need = image.MemoryNeeded();
    const TMemoryLimit limit(need - 1);
    TWindow window;
    try {
        image.Draw(window.Canvas, 0, 0);
        FAIL() << "drew";
    } catch (const EPictureTooLarge& e) {
        EXPECT_EQ(e.Message(), TooLargeText(1000, 800, need));
    }
    EXPECT_TRUE(image.Bitmap().isNull());
    EXPECT_NO_THROW(image.Draw(window.Canvas, 0, 0));
    EXPECT_EQ(TJPEGImageForTesting::DecodeCount(image), 1);
}

// The reasons a user can act on are said in words; the rest keep libjpeg's number.
TEST(JPEGImage, DecodeFailuresSayWhy) {
    const struct {
        const char* Name;
        std::vector<unsigned char> Bytes;
        int Code;
        QString Message;
    } cases[] = {
        {"hundreds of scans",
         Encode(Ramps(24, 24, 1), {.FileSpace = JCS_GRAYSCALE, .Scans = ManyScans(8)}).Bytes,
         kJpegErrTooManyScans,
         "Picture has too many scans (more than 500) to decode in reasonable time"},
        {"undefined Huffman table", WithUndefinedHuffmanTable(Encode(Ramps(16, 16, 3)).Bytes),
         JERR_NO_HUFF_TABLE, QStringLiteral("JPEG error #%1").arg(JERR_NO_HUFF_TABLE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJPEGImage image;
        image.LoadFromData(c.Bytes);
        TWindow window;
        try {
            image.Draw(window.Canvas, 0, 0);
            ADD_FAILURE() << "drew";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Code(), c.Code);
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Running out of memory for real: in a child process whose address space is held just above
// what it uses. AddressSanitizer reserves terabytes of address space up front, so under it
// these cannot run.

// The address space is held with setrlimit, and the child is forked: POSIX only.
#ifndef Q_OS_WIN

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Lets the process have `more` bytes of address space beyond what it has now.
void HoldAddressSpace(std::uint64_t more) {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{now + more, now + more};
    setrlimit(RLIMIT_AS, &limit);
}

TEST(OutOfMemory, LibjpegsFailureIsAnErrorOfTheDraw) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "needs a limited address space, which AddressSanitizer cannot run in";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A grey progressive picture: 64 MB of bitmap, then 128 MB of coefficients for libjpeg.
    const auto bytes = Sized(1, {.FileSpace = JCS_GRAYSCALE, .Progressive = true}, 8000, 8000);
    EXPECT_EXIT(InChild([&] {
                    const TMemoryLimit limit(std::uint64_t{16} << 30);
                    TJPEGImage image;
                    image.LoadFromData(bytes);
                    TWindow window;
                    HoldAddressSpace(std::uint64_t{96} << 20);
                    image.Draw(window.Canvas, 0, 0);
                }),
                ::testing::ExitedWithCode(0), "^Out of memory while decoding the picture\n$");
}

TEST(OutOfMemory, ASystemRefusingTheFilesBytesIsAnErrorOfTheLoad) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "needs a limited address space, which AddressSanitizer cannot run in";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TPictureFolder folder;
    {
        QFile file(folder.ImagePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{512} << 20)); // sparse: costs no disk
    }
    EXPECT_EXIT(InChild([&] {
                    const TMemoryLimit limit(std::uint64_t{16} << 30);
                    HoldAddressSpace(std::uint64_t{128} << 20);
                    TPicture picture;
                    picture.LoadFromFile("Image.jpg");
                }),
                ::testing::ExitedWithCode(0),
                "^File too large: \".*Image.jpg\" is 512 MiB, more than this computer can give\n$");
}

#endif // Q_OS_WIN

} // namespace
