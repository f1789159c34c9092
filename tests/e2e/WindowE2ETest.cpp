#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QDir>
#include <QProcess>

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
        const auto active =
            Desktop->Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        FAIL() << "the program did not end; the window " << Window.toStdString() << " is "
               << (ReadGeometry() ? "still shown" : "gone") << ", the active window is "
               << (active ? active->trimmed().toStdString() : std::string("none"));
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
}

// The picture for the README: the sample picture under a filled polygon, saved to the build
// tree as output/polymark.png.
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
    EXPECT_TRUE(LastShot.save(
        QDir(QStringLiteral(POLYMARK_E2E_OUTPUT)).filePath(QStringLiteral("polymark.png"))));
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

} // namespace
