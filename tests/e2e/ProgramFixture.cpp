#include "ProgramFixture.h"

#include "../support/RequiredTools.h"
#include "OverlayModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <iostream>

namespace {

// Each of the polls in WaitUntilShown gets this time for itself, so a slow start can take up to
// three times as long before it fails.
constexpr int kStartTimeoutMs = 20000;

// Reads the whole number after "label:" in xwininfo's output, so "Width: 800" gives 800. A minus
// sign is accepted because a window may start left of or above the screen. A missing label gives
// -1, which for a width or height makes ReadGeometry fail.
int Field(const QString& text, const QString& label) {
    const QRegularExpression pattern(QRegularExpression::escape(label) +
                                     QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

QString ProgramTest::SamplePicture() {
    return QStringLiteral(POLYMARK_SAMPLE_PICTURE);
}

void ProgramTest::SetUp() {
    if (!TDesktop::ServerInstalled()) {
        POLYMARK_TOOL_MISSING("Xvfb is not installed; scripts/setup installs it");
    }
    Desktop = std::make_unique<TDesktop>(Layout(), WithWindowManager());
    ASSERT_TRUE(Desktop->Error().isEmpty()) << Desktop->Error().toStdString();
}

void ProgramTest::TearDown() {
    // The evidence is gathered before anything is stopped, while the desktop and its log still
    // exist.
    if (HasFailure()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = QStringLiteral("failed-%1.%2.png")
                           .arg(QString::fromLatin1(test->test_suite_name()),
                                QString::fromLatin1(test->name()));
        // Names of parameterised tests contain slashes, which would otherwise be taken as folders
        // in the path.
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString file = QDir(QStringLiteral(POLYMARK_E2E_OUTPUT)).filePath(name);
        if (!LastShot.isNull() && QDir().mkpath(QStringLiteral(POLYMARK_E2E_OUTPUT)) &&
            LastShot.save(file)) {
            std::cerr << "last screenshot: " << file.toStdString() << '\n';
        }
        // If Launch never made a folder the file has no name, opening it fails and this part is
        // left out.
        QFile output(WorkFolder ? WorkFolder->filePath(QStringLiteral("polymark.log")) : QString());
        if (output.open(QIODevice::ReadOnly)) {
            std::cerr << "program output:\n"
                      << QString::fromLocal8Bit(output.readAll()).toStdString() << '\n';
        }
        if (Desktop) {
            std::cerr << Desktop->Log().toStdString() << '\n';
        }
    }
    // The order matters: first the program, then the Wine server it runs under, and last the
    // display both of them use.
    Stop(Program);
    if (Booted) {
        RunLauncher(QStringLiteral("--stop"));
        Booted = false;
    }
    Desktop.reset();
}

bool ProgramTest::UnderWine() {
    // The environment variable alone decides this, so one build of the tests can check either
    // program.
    return !WindowsExecutable().isEmpty();
}

QString ProgramTest::WindowsExecutable() {
    return qEnvironmentVariable("POLYMARK_E2E_WINDOWS_EXECUTABLE");
}

void ProgramTest::KeepUserFolders(const QString& prefix) {
    // Wine links the profile's Desktop, Documents and the like to the home of the test that
    // made the prefix, which is gone by the next test; the system's file dialogs show them,
    // and Wine's fails on a link to nowhere. Each such link becomes a folder of its own.
    const QDir users(prefix + QStringLiteral("/drive_c/users"));
    for (const QFileInfo& user : users.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& folder :
             QDir(user.filePath())
                 .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // exists() follows the link, so it is false for one that leads nowhere, and links that
            // still work are kept. remove() deletes the link itself, which frees the name for the
            // folder. Such broken links are listed only because of the QDir::System filter above.
            if (folder.isSymLink() && !folder.exists() && QFile::remove(folder.filePath())) {
                QDir().mkdir(folder.filePath());
            }
        }
    }
}

// Runs one launcher command to its end and records a test failure if it times out or returns a
// nonzero code. WineEnvironment must be set before the call.
bool ProgramTest::RunLauncher(const QString& what) {
    QProcess launcher;
    launcher.setProgram(QStringLiteral(POLYMARK_WINE_RUN));
    launcher.setArguments({what});
    launcher.setProcessEnvironment(WineEnvironment);
    // With all three streams on the null device none of the launcher's output is kept, so the
    // failure message has only QProcess's own error text.
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    StartTiedToUs(launcher);
    if (!launcher.waitForFinished(kStartTimeoutMs * 2) || launcher.exitCode() != 0) {
        ADD_FAILURE() << "Wine's " << what.toStdString()
                      << " did not finish: " << launcher.errorString().toStdString();
        Stop(launcher);
        return false;
    }
    // Only a successful boot sets this, and it tells TearDown that there is a server to stop.
    // Other commands leave it as it was.
    Booted = Booted || what == QStringLiteral("--boot");
    return true;
}

// Uses the environment that Launch stored, and so the same prefix and display as the program.
// WineFailure is not cleared on success, so it has a meaning only after an empty result.
std::optional<QByteArray> ProgramTest::RunUnderWine(const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProgram(QStringLiteral(POLYMARK_WINE_RUN));
    process.setArguments(arguments);
    process.setProcessEnvironment(WineEnvironment);
    process.setStandardInputFile(QProcess::nullDevice());
    // The channels stay apart so that the returned bytes are standard output alone; error output
    // goes into WineFailure.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    StartTiedToUs(process);
    if (!process.waitForFinished(timeoutMs)) {
        Stop(process);
        WineFailure = QStringLiteral("it did not end within %1 ms").arg(timeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        WineFailure = QStringLiteral("it ended with status %1: %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QByteArray> ProgramTest::AskWindows(const QString& caption) {
    // The probe is looked for in the folder of the Windows executable, so this works only when
    // that variable is set.
    const QString probe =
        QFileInfo(WindowsExecutable()).dir().filePath(QStringLiteral("polymark_window_probe.exe"));
    if (!QFileInfo::exists(probe)) {
        ADD_FAILURE() << "no " << probe.toStdString()
                      << " beside the program (the Windows build builds it)";
        return std::nullopt;
    }
    // A Windows program's lines end in "\r\n".
    auto said = RunUnderWine({probe, caption}, kStartTimeoutMs);
    if (said) {
        said->replace("\r\n", "\n");
    }
    return said;
}

bool ProgramTest::StartProgram(const QString& picture) {
    // The wait is skipped when Launch fails, as there is then no process whose window could
    // appear.
    return Launch(picture) && WaitUntilShown();
}

bool ProgramTest::Launch(const QString& picture, const QStringList& startWith,
                         const QString& executable) {
    WorkFolder = std::make_unique<QTemporaryDir>();
    if (!WorkFolder->isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return false;
    }
    if (!picture.isEmpty() &&
        !QFile::copy(picture, WorkFolder->filePath(QStringLiteral("Image.jpg")))) {
        ADD_FAILURE() << "cannot copy " << picture.toStdString();
        return false;
    }
    const QString runtime = WorkFolder->filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = Desktop->Environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The real X server (under Wine: Qt's Windows platform, drawn there through Wine), one
    // screen pixel per window pixel.
    if (UnderWine()) {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    for (const char* scaling :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
          "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE"}) {
        environment.remove(QString::fromLatin1(scaling));
    }
    if (!ScaleFactor().isEmpty()) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), ScaleFactor());
    }
    if (UnderWine()) {
        // The Windows build under Wine: a Wine server of its own for this test, started on
        // this test's display so that its windows show there, in a prefix of the end-to-end
        // tests' own.
        // The desktop's home is a fresh folder; the toolchain's cache and the prefix are
        // in this user's.
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty()) {
            cache = QDir::homePath() + QStringLiteral("/.cache");
        }
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        // Without a window manager Wine draws the frames itself, as it is told in a prefix
        // of its own (else every hide waits for a window manager that never answers).
        const bool managed = WithWindowManager();
        if (!environment.contains(QStringLiteral("POLYMARK_WINEPREFIX"))) {
            environment.insert(QStringLiteral("POLYMARK_WINEPREFIX"),
                               cache + (managed ? QStringLiteral("/polymark/wine/e2e")
                                                : QStringLiteral("/polymark/wine/e2e-unmanaged")));
        }
        WineEnvironment = environment;
        const bool firstStart = !Booted;
        if (!RunLauncher(QStringLiteral("--boot"))) {
            return false;
        }
        KeepUserFolders(environment.value(QStringLiteral("POLYMARK_WINEPREFIX")));
        // Each test starts with none of polymark's settings that another test left in the
        // prefix's registry (the window's place), as a first start would, whatever ran before
        // it; a test's later starts find what its earlier ones kept. Where there are none, reg
        // says so and fails: nothing to do.
        if (firstStart) {
            RunUnderWine({QStringLiteral("reg"), QStringLiteral("delete"),
                          QString::fromLatin1(kWineSettingsKey), QStringLiteral("/f")});
        }
        if (!managed &&
            !RunUnderWine({QStringLiteral("reg"), QStringLiteral("add"),
                           QStringLiteral("HKCU\\Software\\Wine\\X11 Driver"), QStringLiteral("/v"),
                           QStringLiteral("Managed"), QStringLiteral("/d"), QStringLiteral("N"),
                           QStringLiteral("/f")})) {
            ADD_FAILURE() << "Wine was not told to draw the frames itself";
            return false;
        }
        Program.setProgram(QStringLiteral(POLYMARK_WINE_RUN));
        Program.setArguments(startWith +
                             QStringList{executable.isEmpty() ? WindowsExecutable() : executable} +
                             Arguments);
    } else {
        Program.setProgram(executable.isEmpty() ? QStringLiteral(POLYMARK_EXECUTABLE) : executable);
        Program.setArguments(startWith + Arguments);
    }
    Program.setWorkingDirectory(WorkFolder->path());
    Program.setProcessEnvironment(environment);
    Program.setProcessChannelMode(QProcess::MergedChannels);
    Program.setStandardOutputFile(WorkFolder->filePath(QStringLiteral("polymark.log")));
    StartTiedToUs(Program);
    if (!Program.waitForStarted(kStartTimeoutMs)) {
        ADD_FAILURE() << "polymark did not start: " << Program.errorString().toStdString();
        return false;
    }
    return true;
}

// Waits in three stages, each needing the one before: the window is found and viewable, it is
// active, and its picture has settled. Each stage reports its own failure with what was last seen.
bool ProgramTest::WaitUntilShown() {
    // Only a window that is on the screen counts: a search can see one that is still being
    // set up.
    const bool shown = PollUntil(
        [&] {
            const QStringList ids = Desktop->WindowsNamed(WindowTitle, true);
            if (!ids.isEmpty()) {
                Window = ids.front();
                // Fills Origin and Size for the window just found; while that fails, the poll goes
                // on and searches again.
                if (ReadGeometry()) {
                    return true;
                }
            }
            // A program that has ended also stops the poll, so a crash at the start does not use
            // up the whole time. The check below tells this apart from success.
            return Program.state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    if (!shown || Program.state() == QProcess::NotRunning) {
        const auto info = Desktop->Run(QStringLiteral("xwininfo"),
                                       {QStringLiteral("-root"), QStringLiteral("-tree")});
        ADD_FAILURE() << "no window \"" << WindowTitle.toStdString()
                      << "\" was shown; last seen: " << Window.toStdString() << "; the program is "
                      << (Program.state() == QProcess::NotRunning ? "gone" : "running")
                      << "; the screen has:\n"
                      << (info ? info->toStdString() : std::string("(no answer)"));
        return false;
    }
    // Keys go to the active window; the window manager activates a new one. (Without one,
    // nobody need activate a main window: the keyboard goes where the pointer is.)
    QString activeWindow;
    // Keeps the last answer outside the lambda so that the failure message can name the window
    // that was active instead.
    const auto isActive = [&] {
        activeWindow = Desktop->ActiveWindow();
        return activeWindow == Window;
    };
    if (WithWindowManager() && !PollUntil(isActive, kStartTimeoutMs)) {
        ADD_FAILURE() << "the window " << Window.toStdString()
                      << " did not become active; the active window is "
                      << (activeWindow.isEmpty() ? std::string("none")
                                                 : activeWindow.toStdString());
        return false;
    }
    // Drawn and in its place: the controls are there, and two shots in a row agree and were
    // taken where the window was (a window manager's frame can move it once more).
    QImage previous;
    QPoint previousOrigin;
    std::string seen = "no screenshot";
    const bool drawn = PollUntil(
        [&] {
            // The position is read again before each shot, because ClientShot cuts the window out
            // of the screen at Origin.
            if (!ReadGeometry()) {
                seen = "no window geometry";
                return false;
            }
            QImage shot = ClientShot();
            if (shot.isNull()) {
                seen = "no screenshot";
            } else if (shot.pixel(kClearButton) == shot.pixel(kBesideControls)) {
                // One point lies on the button and the other on bare window, so equal colours mean
                // that the controls are not drawn yet.
                seen = "no button where \"Clear polygon\" belongs";
            } else if (shot != previous) {
                // The first shot always ends up here, as previous is still null; at least two
                // equal shots are needed.
                seen = "the window still changing from one shot to the next";
            } else if (Origin != previousOrigin) {
                seen = "the window still moving from one shot to the next";
            } else {
                seen.clear();
            }
            // Also done after a rejected shot, so that the next one is compared with the latest
            // and not with an older state.
            previous = std::move(shot);
            previousOrigin = Origin;
            return seen.empty();
        },
        kStartTimeoutMs);
    if (!drawn) {
        ADD_FAILURE() << "the window was not drawn; the last shots showed " << seen;
        return false;
    }
    // This becomes the background for all later comparisons, so no input may reach the window
    // before it is taken.
    FirstShot = previous;
    return true;
}

// Asks xwininfo about Window and stores the answer in Origin and Size. Call it again after a move
// or resize, since shots, clicks and PaintArea all use the stored values. If the window is gone or
// not viewable, they keep their old values.
bool ProgramTest::ReadGeometry() {
    const auto info = Desktop->Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Window});
    if (!info) {
        return false;
    }
    const QString text = QString::fromLatin1(*info);
    if (!text.contains(QStringLiteral("IsViewable"))) {
        return false;
    }
    Origin = {Field(text, QStringLiteral("Absolute upper-left X")),
              Field(text, QStringLiteral("Absolute upper-left Y"))};
    Size = {Field(text, QStringLiteral("Width")), Field(text, QStringLiteral("Height"))};
    return Size.width() > 0 && Size.height() > 0;
}

QRect ProgramTest::PaintArea() const {
    // QRect's corners are inclusive, hence the 9: at a width of 600 the last column is 591, which
    // leaves columns 592 to 599, the 8 px to spare.
    return {QPoint(139, 8), QPoint(Size.width() - 9, Size.height() - 9)};
}

QImage ProgramTest::ClientShot() {
    const QImage screen = Desktop->Screenshot();
    if (screen.isNull()) {
        return {};
    }
    // The cut is made from the whole screen, so anything lying over the window is in the picture
    // too. Parts beyond the screen's edge come out as transparent pixels. A failed screenshot
    // returns earlier and leaves LastShot as it was, for TearDown to save.
    LastShot = screen.copy(QRect(Origin, Size));
    return LastShot;
}

void ProgramTest::ClickPaint(QPoint paint) {
    // With Origin at (100, 50), the paint point (10, 10) is clicked at (249, 68). A failed click
    // is recorded, but the test goes on.
    EXPECT_TRUE(Desktop->Click(ScreenOfPaint(paint)));
}

void ProgramTest::ClickClient(QPoint client) {
    EXPECT_TRUE(Desktop->Click(ScreenOfClient(client)));
}

// Each wait checks the whole list so far, so a lost click shows up at its own vertex and earlier
// dots must still be there. The caller's list must already match what the window shows.
void ProgramTest::AddVertices(std::vector<QPoint>& shown, const std::vector<QPoint>& more) {
    for (const QPoint& vertex : more) {
        ClickPaint(vertex);
        shown.push_back(vertex);
        EXPECT_EQ(WaitForDots(shown), "") << "after a click at " << vertex.x() << "," << vertex.y();
    }
}

std::string ProgramTest::WaitFor(const std::function<QString(const QImage& client)>& mismatch,
                                 int timeoutMs) {
    QString said = QStringLiteral("no screenshot");
    PollUntil(
        [&] {
            const QImage shot = ClientShot();
            // The callback never gets a null image. Each round replaces the text, so the result
            // describes the last shot and not the first difference seen.
            said = shot.isNull() ? QStringLiteral("no screenshot") : mismatch(shot);
            return said.isEmpty();
        },
        timeoutMs);
    return said.toStdString();
}

std::string ProgramTest::WaitForDots(const std::vector<QPoint>& vertices) {
    return WaitFor([&](const QImage& client) {
        // PaintArea() is worked out anew for each shot but from the stored Size, so after a resize
        // ReadGeometry has to come first.
        return overlay_model::DotsMismatch(client, PaintArea(), vertices, FirstShot);
    });
}

// Works like WaitForDots, with the outline in place of the dots; `filled` says whether the
// interior must be yellow or still show the first shot.
std::string ProgramTest::WaitForPolygon(const std::vector<QPoint>& vertices, bool filled) {
    return WaitFor([&](const QImage& client) {
        return overlay_model::PolygonMismatch(client, PaintArea(), vertices, filled, FirstShot);
    });
}

bool ProgramTest::WaitForExit(int timeoutMs) {
    // Tells only that the process ended within the time, not with which code. It is also false
    // when an earlier wait has already seen the end.
    return Program.waitForFinished(timeoutMs);
}
