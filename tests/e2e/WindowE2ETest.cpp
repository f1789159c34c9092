#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QDir>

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
        << "the window was not resized";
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
    ASSERT_TRUE(WaitForExit()) << "the program did not end; the window is "
                               << (ReadGeometry() ? "still shown" : "gone");
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
}

// The picture for the README: the sample picture under a filled polygon, saved to the build
// tree as output/polymark.png.
TEST_F(WindowTest, ScreenshotOfTheSamplePictureWithAFilledPolygon) {
    ASSERT_TRUE(StartProgram(SamplePicture()));
    const TPoints shape{{60, 60}, {280, 30}, {460, 140}, {380, 300}, {120, 260}};
    TPoints shown;
    AddVertices(shown, shape);
    ClickClient(kShowConnectedBox);
    ClickClient(kFillBox);
    ASSERT_EQ(WaitForPolygon(shape, true), "");
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(POLYMARK_E2E_OUTPUT)));
    EXPECT_TRUE(LastShot.save(
        QDir(QStringLiteral(POLYMARK_E2E_OUTPUT)).filePath(QStringLiteral("polymark.png"))));
}

} // namespace
