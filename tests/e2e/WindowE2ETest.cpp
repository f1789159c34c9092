#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

using TPoints = std::vector<QPoint>;
using WindowTest = ProgramTest;

TEST_F(WindowTest, PaintAreaFollowsTheWindowAndVerticesKeepTheirPlaces) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    // The second dot is cut by the paint area's bottom-right corner as the window is now.
    AddVertices(shown, {{200, 100}, {513, 340}});
    ASSERT_TRUE(
        Desktop->Run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), Window,
                                                 QStringLiteral("900"), QStringLiteral("600")}));
    ASSERT_TRUE(PollUntil([&] { return ReadGeometry() && ClientSize() == QSize(900, 600); }))
        << "the window was not resized; it is " << ClientSize().width() << "x"
        << ClientSize().height();
    // Both dots whole where they were, and the area's new corner cuts a new one.
    EXPECT_EQ(WaitForDots(shown), "");
    AddVertices(shown, {{751, 582}});
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, {{100, 100}});
    // The window manager's close: the window is asked to close, as from its title bar.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("alt+F4")}));
    if (!WaitForExit()) {
        const QString active = Desktop->ActiveWindow();
        FAIL() << "the program did not end; the window " << Window.toStdString() << " is "
               << (ReadGeometry() ? "still shown" : "gone") << ", the active window is "
               << (active.isEmpty() ? std::string("none") : active.toStdString());
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
}

// The picture for the README: the sample picture under a filled polygon, saved to the build
// tree as output/polymark.png (polymark-windows.png from the Windows build under Wine).
TEST_F(WindowTest, ScreenshotOfTheSamplePictureWithAFilledPolygon) {
    ASSERT_TRUE(StartProgram(SamplePicture()));
    // Around the helmet in the astronaut's arm.
    const TPoints shape{{178, 262}, {214, 222}, {268, 212}, {314, 244}, {319, 318}, {182, 318}};
    TPoints shown;
    AddVertices(shown, shape);
    ClickClient(kShowConnectedBox);
    ClickClient(kFillBox);
    ASSERT_EQ(WaitForPolygon(shape, true), "");
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(POLYMARK_E2E_OUTPUT)));
    EXPECT_TRUE(LastShot.save(QDir(QStringLiteral(POLYMARK_E2E_OUTPUT))
                                  .filePath(UnderWine() ? QStringLiteral("polymark-windows.png")
                                                        : QStringLiteral("polymark.png"))));
}

// What libjpeg's own decoder (djpeg, accurate integer transform, fancy upsampling) makes of
// a file: the reference the window must show.
QImage DecodedByDjpeg(const QString& file) {
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"),
                {QStringLiteral("-dct"), QStringLiteral("int"), QStringLiteral("-ppm"), file});
    if (!djpeg.waitForFinished(10000) || djpeg.exitCode() != 0) {
        return {};
    }
    return QImage::fromData(djpeg.readAllStandardOutput(), "PPM")
        .convertToFormat(QImage::Format_RGB32);
}

// What differs between the picture shown at the paint area's corner and the expected one.
QString DifferenceFrom(const QImage& expected, const QImage& client, const QRect& area) {
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            differing += (client.pixel(area.x() + x, area.y() + y) | 0xFF000000u) !=
                         (expected.pixel(x, y) | 0xFF000000u);
        }
    }
    return differing == 0 ? QString()
                          : QStringLiteral("%1 of %2 pixels differ from djpeg's")
                                .arg(differing)
                                .arg(expected.width() * expected.height());
}

TEST_F(WindowTest, PictureShowsAsLibjpegDecodesItWithTheWindowColourBeyond) {
    const QImage expected = DecodedByDjpeg(SamplePicture());
    ASSERT_FALSE(expected.isNull()) << "djpeg (libjpeg-turbo-progs) decodes the sample";
    ASSERT_TRUE(StartProgram());
    const QRect area = PaintArea();
    ASSERT_LT(expected.width(), area.width()) << "the sample leaves room to its right";
    ASSERT_LT(expected.height(), area.height()) << "the sample leaves room below it";
    EXPECT_EQ(WaitFor([&](const QImage& client) { return DifferenceFrom(expected, client, area); }),
              "");
    // Beyond the picture, to its right and below it, the window's own colour shows.
    const QImage& client = LastShot;
    const QRgb window = client.pixel(4, client.height() - 4);
    EXPECT_EQ(client.pixel(area.x() + expected.width() + 5, area.y() + 5), window);
    EXPECT_EQ(client.pixel(area.x() + 5, area.y() + expected.height() + 5), window);
}

// The file with an Exif segment right after its start marker, its one entry the camera's
// orientation (big-endian, as many cameras write it).
QByteArray WithOrientation(const QByteArray& file, int orientation) {
    const char body[] = {'E',  'x',
                         'i',  'f',
                         0,    0, // the segment's name
                         'M',  'M',
                         0,    42,
                         0,    0,
                         0,    8, // TIFF header
                         0,    1, // one entry
                         0x01, 0x12,
                         0,    3,
                         0,    0,
                         0,    1, // Orientation, one SHORT
                         0,    static_cast<char>(orientation),
                         0,    0, // its value
                         0,    0,
                         0,    0}; // no next directory
    const int length = int(sizeof body) + 2;
    QByteArray tagged = file.left(2);
    tagged += char(0xFF);
    tagged += char(0xE1);
    tagged += char(length >> 8);
    tagged += char(length & 0xFF);
    tagged += QByteArray(body, int(sizeof body));
    tagged += file.mid(2);
    return tagged;
}

// A photo taken upright and stored on its side, as phones store one, opens upright: the
// window shows libjpeg's decode of the stored picture turned 90 degrees clockwise, as wide as
// the stored one is high, with the window's colour beyond.
TEST_F(WindowTest, APhotoStoredOnItsSideOpensUpright) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A part of the sample wider than high, so that the turn shows in the size too.
    const QString stored = folder.filePath(QStringLiteral("stored.jpg"));
    const QImage sample(SamplePicture());
    ASSERT_FALSE(sample.isNull());
    ASSERT_TRUE(sample.copy(0, 40, 300, 190).save(stored, "JPG", 95));
    const QImage decoded = DecodedByDjpeg(stored);
    ASSERT_FALSE(decoded.isNull()) << "djpeg (libjpeg-turbo-progs) decodes the photo";
    QImage expected(decoded.height(), decoded.width(), QImage::Format_RGB32);
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            expected.setPixel(decoded.height() - 1 - y, x, decoded.pixel(x, y));
        }
    }
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString tagged = folder.filePath(QStringLiteral("tagged.jpg"));
    QFile out(tagged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_GT(out.write(WithOrientation(file.readAll(), 6)), 0);
    out.close();

    ASSERT_TRUE(StartProgram(tagged));
    const QRect area = PaintArea();
    ASSERT_LT(expected.height(), area.height()) << "the upright photo leaves room below it";
    EXPECT_EQ(WaitFor([&](const QImage& client) { return DifferenceFrom(expected, client, area); }),
              "");
    const QImage& client = LastShot;
    const QRgb window = client.pixel(4, client.height() - 4);
    EXPECT_EQ(client.pixel(area.x() + expected.width() + 5, area.y() + 5), window)
        << "the photo is as wide as the stored one is high";
    // For a look by eye: output/upright.png (upright-windows.png under Wine).
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(POLYMARK_E2E_OUTPUT)));
    EXPECT_TRUE(client.save(QDir(QStringLiteral(POLYMARK_E2E_OUTPUT))
                                .filePath(UnderWine() ? QStringLiteral("upright-windows.png")
                                                      : QStringLiteral("upright.png"))));
}

// The rectangle after a word on a line of the Windows probe's answer ("window 305 319 975 704"),
// from left, top, right and bottom; a null one when the line is not there.
QRect ProbedRect(const QByteArray& said, const char* word) {
    for (const QByteArray& line : said.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 5 && parts[0] == word) {
            return QRect(QPoint(parts[1].toInt(), parts[2].toInt()),
                         QPoint(parts[3].toInt() - 1, parts[4].toInt() - 1));
        }
    }
    return {};
}

QString Described(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Twice the distance of the rectangles' middles, across and down, in whole pixels.
QPoint TwiceOffset(const QRect& inner, const QRect& outer) {
    return {2 * inner.x() + inner.width() - 2 * outer.x() - outer.width(),
            2 * inner.y() + inner.height() - 2 * outer.y() - outer.height()};
}

// Screens of desktops people have, each with a panel along one edge.
struct TScreenCase {
    const char* Name;
    TDesktopLayout Layout;
    bool WindowManager = true;
};

class CentredWindowTest : public ProgramTest, public ::testing::WithParamInterface<TScreenCase> {
protected:
    TDesktopLayout Layout() const override { return GetParam().Layout; }
    bool WithWindowManager() const override { return GetParam().WindowManager; }
};

// The whole window, its frame included, opens in the middle of the work area (the screen less
// the panel), as the window manager frames it. Under Wine the window manager draws a frame
// that Wine does not tell the program of: there the program centres the frame Windows' metrics
// give, and the frame that is drawn is off the middle by half the difference between the two,
// as Wine and the window manager tell them in this run. Without a window manager, Wine draws
// the frame itself, in the X window it makes for the whole window (on Linux there is none).
TEST_P(CentredWindowTest, OpensWithItsFrameInTheMiddleOfTheWorkArea) {
    const bool managed = GetParam().WindowManager;
    ASSERT_TRUE(StartProgram());
    const QRect screen(QPoint(0, 0), GetParam().Layout.Screen);
    const QRect free = managed ? Desktop->WorkArea() : screen;
    if (GetParam().Layout.PanelThickness > 0) {
        ASSERT_NE(free, screen) << "the panel does not take its strip off the work area";
    }
    std::string seen = "nothing";
    const bool centred = PollUntil([&] {
        const std::vector<int> e =
            managed ? Desktop->Property(Window, QStringLiteral("_NET_FRAME_EXTENTS"))
                    : std::vector<int>{0, 0, 0, 0};
        if (e.size() != 4 || !ReadGeometry()) {
            seen = "no frame extents or no geometry";
            return false;
        }
        const QRect client(ClientOrigin(), ClientSize());
        const QRect drawn = client.adjusted(-e[0], -e[2], e[1], e[3]);
        // The frame the program can know of: on Linux the window manager's; under Wine, the
        // one Wine says the window has, round the client area that it and X agree on.
        QRect known = drawn;
        QString wine;
        if (UnderWine()) {
            const auto said = AskWindows(QStringLiteral("Form1"));
            if (!said) {
                seen = "Wine knows no window Form1";
                return false;
            }
            known = ProbedRect(*said, "window");
            const QRect wineClient = ProbedRect(*said, "client");
            const QRect wineWork = ProbedRect(*said, "work");
            wine = QStringLiteral("; Wine says: window %1, client %2, work area %3")
                       .arg(Described(known), Described(wineClient), Described(wineWork));
            // With a window manager, X shows the client area; without, the whole window.
            if ((managed ? wineClient : known) != client || wineWork != free) {
                seen = (QStringLiteral("client %1, work area %2")
                            .arg(Described(client), Described(free)) +
                        wine)
                           .toStdString();
                return false;
            }
        }
        // The drawn frame's middle may be off by what it differs from the known frame (the
        // window manager's title bar taller or shorter than Windows' own); beyond that, only by
        // the half pixel that centring in whole pixels rounds down.
        const QPoint off = TwiceOffset(drawn, free);
        const QPoint unknown = TwiceOffset(drawn, known);
        const QPoint left = off - unknown;
        seen = (QStringLiteral("frame %1 (extents %2, %3, %4, %5) in the work area %6: its middle "
                               "%7, %8 half pixels off, of which %9, %10 from a frame the "
                               "program cannot know of")
                    .arg(Described(drawn))
                    .arg(e[0])
                    .arg(e[1])
                    .arg(e[2])
                    .arg(e[3])
                    .arg(Described(free))
                    .arg(off.x())
                    .arg(off.y())
                    .arg(unknown.x())
                    .arg(unknown.y()) +
                wine)
                   .toStdString();
        return left.x() >= -1 && left.x() <= 0 && left.y() >= -1 && left.y() <= 0;
    });
    EXPECT_TRUE(centred) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Window, CentredWindowTest,
    ::testing::Values(TScreenCase{"Laptop1366x768TaskbarBelow", {{1366, 768}, "bottom", 40}},
                      TScreenCase{"Full1920x1080PanelAbove", {{1920, 1080}, "top", 32}},
                      TScreenCase{"Square1280x1024DockLeft", {{1280, 1024}, "left", 64}},
                      TScreenCase{"Square1280x1024WithoutWindowManager", {{1280, 1024}}, false}),
    [](const ::testing::TestParamInfo<TScreenCase>& row) { return row.param.Name; });

} // namespace

namespace {

// Busy processes, one for each core, for as long as it lives: a machine doing other work.
class TLoad {
public:
    TLoad() {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            auto& busy = *Busy.emplace_back(std::make_unique<QProcess>());
            busy.setProgram(QStringLiteral("sh"));
            busy.setArguments({QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            StartTiedToUs(busy);
        }
    }
    ~TLoad() {
        for (auto& busy : Busy) {
            Stop(*busy);
        }
    }
    TLoad(const TLoad&) = delete;
    TLoad& operator=(const TLoad&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> Busy;
};

struct TBoxCase {
    const char* Name;
    bool AtStartUp; // no picture: the box comes before the window; else an empty one, at the first
                    // paint
    bool WindowManager;
    const char* Key;
};

class ErrorBoxKeysTest : public ProgramTest, public ::testing::WithParamInterface<TBoxCase> {
protected:
    bool WithWindowManager() const override { return GetParam().WindowManager; }
};

// An error box comes up with the keyboard, on a busy machine too, with or without a window
// manager: one press of Return, Space or Esc closes it, and the program goes on.
TEST_P(ErrorBoxKeysTest, TheBoxHasTheKeyboardAndOneKeyClosesIt) {
    const TBoxCase& row = GetParam();
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    QString picture;
    if (!row.AtStartUp) {
        picture = pictures.filePath(QStringLiteral("empty.jpg"));
        QFile empty(picture);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const TLoad load;
    ASSERT_TRUE(Launch(picture));
    // The box is the program's window captioned after it. The keys go to the active window
    // where a window manager says which one that is, else to the window with the keyboard's
    // focus; under Wine to Windows' foreground window, whichever X window has the focus (without
    // a window manager, Wine leaves that with the main window).
    const QString caption = QStringLiteral("^polymark$");
    QString box;
    QString keyboard;
    std::string wine;
    const bool shown = PollUntil(
        [&] {
            const QStringList ids = Desktop->WindowsNamed(caption, true);
            box = ids.isEmpty() ? QString() : ids.front();
            bool ready = !box.isEmpty();
            if (row.WindowManager || !UnderWine()) {
                keyboard = row.WindowManager ? Desktop->ActiveWindow() : Desktop->FocusWindow();
                ready = ready && keyboard == box;
            }
            if (UnderWine()) {
                const auto said = AskWindows(QStringLiteral("polymark"));
                wine = said ? said->toStdString() : std::string("no window polymark");
                ready = ready && said && said->contains("foreground polymark\n");
            }
            return ready;
        },
        30000);
    ASSERT_TRUE(shown) << "no box with the keyboard; the box: "
                       << (box.isEmpty() ? std::string("none") : box.toStdString())
                       << ", the keyboard's window: "
                       << (keyboard.isEmpty() ? std::string("none") : keyboard.toStdString())
                       << (UnderWine() ? "; Wine says:\n" + wine : std::string());
    ASSERT_TRUE(Desktop->Keys({QString::fromLatin1(row.Key)}));
    EXPECT_TRUE(PollUntil([&] { return Desktop->WindowsNamed(caption, true).isEmpty(); }, 15000))
        << "the box is still open after one " << row.Key;
    EXPECT_TRUE(PollUntil([&] {
        return !Desktop->WindowsNamed(QStringLiteral("^Form1$"), true).isEmpty();
    })) << "the main window is not shown";
    EXPECT_EQ(Program.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Window, ErrorBoxKeysTest,
    ::testing::Values(TBoxCase{"AtStartUpReturn", true, true, "Return"},
                      TBoxCase{"AtFirstPaintSpace", false, true, "space"},
                      TBoxCase{"AtStartUpWithoutWindowManagerEscape", true, false, "Escape"},
                      TBoxCase{"AtFirstPaintWithoutWindowManagerReturn", false, false, "Return"}),
    [](const ::testing::TestParamInfo<TBoxCase>& row) { return row.param.Name; });

} // namespace
