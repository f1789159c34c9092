#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QFile>
#include <csignal>
#include <string>

namespace {

using TPoints = std::vector<QPoint>;

// The state letter the kernel shows for a process ('R' running, 'S' sleeping, 'T' stopped),
// '?' when it cannot be read.
char ProcessState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    // "pid (name) S ...": the name can hold anything, the state follows its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(") ");
    return close < 0 || close + 2 >= line.size() ? '?' : line.at(close + 2);
}

// Four sides; every edge, the closing one too, runs through whole coordinates many times,
// where the outline's pixels are exact.
const TPoints kQuad{{60, 40}, {460, 60}, {420, 300}, {100, 280}};
// A five-pointed star in one stroke: its middle is crossed twice, so it is outside by the
// even-odd rule.
const TPoints kStar{{260, 20}, {360, 320}, {140, 120}, {380, 120}, {160, 320}};
constexpr QPoint kStarMiddle{260, 180};
constexpr QPoint kStarTip{260, 60};

using OverlayTest = ProgramTest;

TEST_F(OverlayTest, DotsSitOnTheClickedPointsCutAtThePaintAreaEdges) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    // One in the open, then the corners and edges, where a dot is cut short. Points are far
    // enough apart that no two clicks in a row make a double click.
    AddVertices(shown, {{200, 100}, {0, 0}, {514, 341}, {0, 200}, {300, 341}});
    EXPECT_EQ(WaitForDots(shown), "");
}

TEST_F(OverlayTest, ConnectedOutlineIsClosedAndFillColoursItsInside) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, kQuad);
    // "Fill polygon" is disabled until "Show connected" is checked, so this does nothing.
    ClickClient(kFillBox);
    ClickClient(kShowConnectedBox);
    EXPECT_EQ(WaitForPolygon(kQuad, false), "");
    ClickClient(kFillBox);
    EXPECT_EQ(WaitForPolygon(kQuad, true), "");
    // The fill belongs to the connected view; dots again without it.
    ClickClient(kShowConnectedBox);
    EXPECT_EQ(WaitForDots(kQuad), "");
}

TEST_F(OverlayTest, EvenOddFillLeavesTheMiddleOfAStarOpen) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, kStar);
    ClickClient(kShowConnectedBox);
    ClickClient(kFillBox);
    EXPECT_EQ(WaitForPolygon(kStar, true), "");
    // The same, said in two pixels.
    const QImage shot = LastShot;
    const QPoint middle = PaintArea().topLeft() + kStarMiddle;
    const QPoint tip = PaintArea().topLeft() + kStarTip;
    EXPECT_EQ(shot.pixel(middle), Background().pixel(middle));
    EXPECT_EQ(shot.pixel(tip) | 0xFF000000u, overlay_model::kYellow);
}

// Hiding the overlay, as dots and as the polygon.
class HiddenOverlayTest : public ProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HiddenOverlayTest, KeepsTheVerticesAndTakesNoClicks) {
    const bool connected = GetParam();
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, kQuad);
    const auto showsTheVertices = [&] {
        return connected ? WaitForPolygon(kQuad, false) : WaitForDots(kQuad);
    };
    if (connected) {
        ClickClient(kShowConnectedBox);
        ASSERT_EQ(showsTheVertices(), "");
    }
    ClickClient(kShowPolygonBox);
    EXPECT_EQ(WaitForDots({}), "") << "the overlay is still shown";
    ClickPaint({300, 200});
    // The box took the focus with the click: Space checks it again, and the cursor stays
    // where the ignored click was, which is where a wrongly taken vertex would go.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("space")}));
    EXPECT_EQ(showsTheVertices(), "");
}

INSTANTIATE_TEST_SUITE_P(Overlay, HiddenOverlayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Connected" : "Dots";
                         });

TEST_F(OverlayTest, ClearPolygonButtonRemovesEveryVertex) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, kQuad);
    ClickClient(kShowConnectedBox);
    ASSERT_EQ(WaitForPolygon(kQuad, false), "");
    ClickClient(kClearButton);
    EXPECT_EQ(WaitForDots({}), "");
    // Dots show every vertex there is: only the new one.
    ClickClient(kShowConnectedBox);
    TPoints fresh;
    AddVertices(fresh, {{250, 150}});
}

// The last key that activates "Clear polygon" once Tab has brought the focus to it.
class KeyboardTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyboardTest, TabWalksTheControlsAndTheButtonClears) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, kQuad);
    // The focus starts on the button (a click in the paint area does not take it); Tab
    // goes on to "Show connected".
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Tab"), QStringLiteral("space")}));
    EXPECT_EQ(WaitForPolygon(kQuad, false), "");
    // Past "Show/draw polygon" to "Fill polygon", which is enabled now.
    ASSERT_TRUE(
        Desktop->Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    EXPECT_EQ(WaitForPolygon(kQuad, true), "");
    // And round to the button.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Tab"), QString::fromLatin1(GetParam())}));
    EXPECT_EQ(WaitForDots({}), "");
}

INSTANTIATE_TEST_SUITE_P(Overlay, KeyboardTest, ::testing::Values("Return", "space"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

TEST_F(OverlayTest, DoubleClickAddsOneVertexAndAPressReleasedOutsideAddsNone) {
    ASSERT_TRUE(StartProgram());
    const QPoint once{300, 150};
    ASSERT_TRUE(Desktop->DoubleClick(ScreenOfPaint(once)));
    EXPECT_EQ(WaitForDots({once}), "");
    // One vertex has no outline; a second one, wherever it went, would show.
    ClickClient(kShowConnectedBox);
    EXPECT_EQ(WaitForPolygon({once}, false), "");
    // Released 2 px left of the paint area, where a dot would still show its edge.
    ASSERT_TRUE(Desktop->Drag(ScreenOfPaint({400, 250}), ScreenOfPaint({-2, 192})));
    // "Show connected" has the focus from its click: back to dots without moving the cursor.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("space")}));
    EXPECT_EQ(WaitForDots({once}), "");
}

// A vertex is where its click was, not where the cursor is by the time the program gets to
// it: clicks that wait in the queue while the program is busy keep their own points.
TEST_F(OverlayTest, ClicksQueuedWhileTheProgramIsBusyKeepTheirPoints) {
    ASSERT_TRUE(StartProgram());
    const auto pid = static_cast<pid_t>(Program.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // A signal stops a process on its way back from the kernel, not when it is sent.
    char state = '?';
    ASSERT_TRUE(PollUntil([&] {
        state = ProcessState(pid);
        return state == 'T';
    })) << "the program did not stop; its state is "
        << state;
    ClickPaint({100, 100});
    ClickPaint({300, 200});
    ::kill(pid, SIGCONT);
    EXPECT_EQ(WaitForDots({{100, 100}, {300, 200}}), "");
}

} // namespace
