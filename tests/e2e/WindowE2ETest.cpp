#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QDir>
#include <QProcess>
#include <cstdlib>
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

TEST_F(WindowTest, PictureShowsAsLibjpegDecodesItWithTheWindowColourBeyond) {
    const QImage expected = DecodedByDjpeg(SamplePicture());
    ASSERT_FALSE(expected.isNull()) << "djpeg (libjpeg-turbo-progs) decodes the sample";
    ASSERT_TRUE(StartProgram());
    const QRect area = PaintArea();
    ASSERT_LT(expected.width(), area.width()) << "the sample leaves room to its right";
    ASSERT_LT(expected.height(), area.height()) << "the sample leaves room below it";
    EXPECT_EQ(WaitFor([&](const QImage& client) {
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
              }),
              "");
    // Beyond the picture, to its right and below it, the window's own colour shows.
    const QImage& client = LastShot;
    const QRgb window = client.pixel(4, client.height() - 4);
    EXPECT_EQ(client.pixel(area.x() + expected.width() + 5, area.y() + 5), window);
    EXPECT_EQ(client.pixel(area.x() + 5, area.y() + expected.height() + 5), window);
}

// The numbers of a property as xprop prints it ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5").
std::vector<int> PropertyNumbers(const QByteArray& said) {
    std::vector<int> numbers;
    const qsizetype equals = said.indexOf('=');
    if (equals >= 0) {
        for (const QByteArray& part : said.mid(equals + 1).split(',')) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            if (ok) {
                numbers.push_back(value);
            }
        }
    }
    return numbers;
}

// The whole window, its frame included, opens in the middle of the screen's free area, as
// the window manager frames it.
TEST_F(WindowTest, OpensWithItsFrameInTheMiddleOfTheScreen) {
    ASSERT_TRUE(StartProgram());
    // Under Wine, the program lays itself out for the frame of Windows' own metrics, and the
    // window manager's frame is a few pixels off that.
    const int tolerance = UnderWine() ? 4 : 1;
    std::string seen = "nothing";
    const bool centred = PollUntil([&] {
        const auto extents =
            Desktop->Run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), Window, QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto area = Desktop->Run(QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        if (!extents || !area || !ReadGeometry()) {
            seen = "no geometry";
            return false;
        }
        const std::vector<int> e = PropertyNumbers(*extents);
        const std::vector<int> a = PropertyNumbers(*area);
        if (e.size() != 4 || a.size() < 4) {
            seen = "frame extents " + extents->toStdString() + ", work area " + area->toStdString();
            return false;
        }
        const QRect frame(ClientOrigin() - QPoint(e[0], e[2]),
                          ClientSize() + QSize(e[0] + e[1], e[2] + e[3]));
        const QRect free(a[0], a[1], a[2], a[3]);
        // Twice the offset of the middles, in whole pixels.
        const int dx = 2 * frame.x() + frame.width() - 2 * free.x() - free.width();
        const int dy = 2 * frame.y() + frame.height() - 2 * free.y() - free.height();
        seen = QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(free.x())
                   .arg(free.y())
                   .arg(free.width())
                   .arg(free.height())
                   .toStdString();
        return std::abs(dx) <= 2 * tolerance && std::abs(dy) <= 2 * tolerance;
    });
    EXPECT_TRUE(centred) << seen;
}

} // namespace
