// What only the Windows build does, seen from outside under Wine: these run only against the
// Windows program (the Linux build's tests leave the "Windows" suites out).
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct TStartRequest {
    const char* Name;
    const char* Switch;      // of Wine's start, which passes it on as Windows' start-up request
    QStringList WantedState; // in the window's _NET_WM_STATE and WM_STATE, as xprop says them
};

class WindowsStartTest : public ProgramTest, public ::testing::WithParamInterface<TStartRequest> {};

TEST_P(WindowsStartTest, MainWindowOpensAsTheStartRequestAsks) {
    ASSERT_TRUE(UnderWine()) << "a test of the Windows build";
    // Started from its own folder, which start would otherwise make the program's.
    ASSERT_TRUE(
        Launch(SamplePicture(), {QStringLiteral("start"), QStringLiteral("/wait"),
                                 QString::fromLatin1(GetParam().Switch), QStringLiteral("/d"),
                                 QStringLiteral("."), QStringLiteral("/unix")}));
    QString seen = QStringLiteral("no window \"Form1\"");
    const bool opened = PollUntil(
        [&] {
            // The main window ("Form1" is its caption), shown or not.
            for (const QString& id : Desktop->WindowsNamed(QStringLiteral("^Form1$"), false)) {
                const auto state =
                    Desktop->Run(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE"),
                                  QStringLiteral("WM_STATE")});
                if (!state) {
                    continue;
                }
                seen = QString::fromLatin1(*state).simplified();
                bool all = true;
                for (const QString& wanted : GetParam().WantedState) {
                    all = all && seen.contains(wanted);
                }
                if (all) {
                    return true;
                }
            }
            return false;
        },
        20000);
    EXPECT_TRUE(opened) << "last seen: " << seen.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsStartTest,
    ::testing::Values(TStartRequest{"Maximised",
                                    "/max",
                                    {QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"),
                                     QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"),
                                     QStringLiteral("Normal")}},
                      TStartRequest{"Minimised", "/min", {QStringLiteral("Iconic")}}),
    [](const ::testing::TestParamInfo<TStartRequest>& row) { return row.param.Name; });

using WindowsErrorBoxTest = ProgramTest;

// A copy of the program named "MyPOLY.Tool.exe" in a folder without "Image.jpg": its error box
// is captioned "Mypoly" and names the file by its absolute Windows path, with the system's
// reason; after OK the program goes on and ends as it should.
TEST_F(WindowsErrorBoxTest, IsCaptionedAfterTheProgramAndNamesTheFileTheWindowsWay) {
    ASSERT_TRUE(UnderWine()) << "a test of the Windows build";
    QTemporaryDir programFolder;
    ASSERT_TRUE(programFolder.isValid());
    const QString copy = programFolder.filePath(QStringLiteral("MyPOLY.Tool.exe"));
    ASSERT_TRUE(QFile::copy(WindowsExecutable(), copy));
    ASSERT_TRUE(Launch(QString(), {}, copy));

    QString box;
    const bool shown = PollUntil(
        [&] {
            const QStringList ids = Desktop->WindowsNamed(QStringLiteral("^Mypoly$"), true);
            box = ids.isEmpty() ? QString() : ids.front();
            return !box.isEmpty() && Desktop->ActiveWindow() == box;
        },
        20000);
    ASSERT_TRUE(shown) << "no active box captioned \"Mypoly\"; last seen: " << box.toStdString();

    // The box puts its text on the clipboard on Ctrl+C, and Wine hands it to X.
    const QString path = QStringLiteral("Z:") +
                         QString(Folder()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                         QStringLiteral("\\Image.jpg");
    const QRegularExpression wanted(QStringLiteral("^Cannot open file \"%1\"\\. (\\S.*\\D)\\.$")
                                        .arg(QRegularExpression::escape(path)),
                                    QRegularExpression::MultilineOption);
    QString clipboard;
    const bool copied = PollUntil(
        [&] {
            if (!Desktop->Keys({QStringLiteral("ctrl+c")})) {
                return false;
            }
            const auto said = Desktop->Run(
                QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
            clipboard = said ? QString::fromUtf8(*said).remove(QLatin1Char('\r')) : QString();
            return wanted.match(clipboard).hasMatch();
        },
        10000);
    EXPECT_TRUE(copied) << "the box says:\n"
                        << clipboard.toStdString()
                        << "\nwanted: " << wanted.pattern().toStdString();

    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(WaitUntilShown());
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(WaitForExit());
    EXPECT_EQ(Program.exitCode(), 0);
}

} // namespace
