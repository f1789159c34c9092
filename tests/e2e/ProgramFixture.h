#pragma once

#include "Desktop.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One run of the built program on a desktop of its own, seen and driven from outside. Each
// test gets a fresh server, window manager, folder and program; whatever happens, all of it
// is gone after the test.
//
// For a test about the picture: StartProgram(path of a JPEG) copies it into the program's
// folder as "Image.jpg"; ClientShot() is then the window as shown, and PaintArea() says where
// the picture's (0, 0) lies in it.
// Where the Windows build keeps its settings for the user: the registry key Qt's settings
// take for the organisation and program "polymark".
inline constexpr const char* kWineSettingsKey = "HKCU\\Software\\polymark";

class ProgramTest : public ::testing::Test {
protected:
    // Where the controls are, in client coordinates: a point inside each.
    static constexpr QPoint kClearButton{69, 20};
    static constexpr QPoint kShowPolygonBox{16, 49};
    static constexpr QPoint kShowConnectedBox{16, 72};
    static constexpr QPoint kFillBox{16, 95};
    // An empty spot of the window beside the controls.
    static constexpr QPoint kBesideControls{60, 250};

    static QString SamplePicture();

    // The desktop the test runs on: its screen and panel, and whether a window manager frames
    // and activates the windows (without one, Wine draws the frames itself).
    virtual TDesktopLayout Layout() const { return {}; }
    virtual bool WithWindowManager() const { return true; }
    // The display scaling the program starts with (as QT_SCALE_FACTOR: "1.25"); none, one
    // screen pixel per window pixel, unless a test asks.
    virtual QString ScaleFactor() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    // Starts the program in a fresh folder, with a copy of `picture` as its "Image.jpg" or
    // with none when `picture` is empty, and waits until its window is up, active and drawn.
    // Background() is then what the window first showed.
    bool StartProgram(const QString& picture = SamplePicture());
    // Its two halves: the program started in its fresh folder (with `startWith` before the
    // program on the command line, and another copy of the program if one is given), and the
    // wait until its window is up, active and drawn.
    bool Launch(const QString& picture, const QStringList& startWith = {},
                const QString& executable = {});
    bool WaitUntilShown();
    // What the program is started with after its name, and the title (a regular expression)
    // its main window is found by: Form1, as without a file.
    QStringList Arguments;
    QString WindowTitle = QStringLiteral("^Form1$");
    // The folder the program runs in.
    QString Folder() const { return WorkFolder->path(); }

    // The window's client area as it is shown now (a null image when that fails).
    QImage ClientShot();
    // The client area as first drawn, before any input.
    const QImage& Background() const { return FirstShot; }

    // Where the window's client area lies on the screen, and its size; re-read after the
    // window has been resized or moved.
    QPoint ClientOrigin() const { return Origin; }
    QSize ClientSize() const { return Size; }
    bool ReadGeometry();
    // The paint area in client coordinates: anchored at (139, 8) with 8 px to spare on the
    // right and at the bottom.
    QRect PaintArea() const;

    QPoint ScreenOfPaint(QPoint paint) const { return Origin + PaintArea().topLeft() + paint; }
    QPoint ScreenOfClient(QPoint client) const { return Origin + client; }

    // A click in the paint area; the cursor stays there.
    void ClickPaint(QPoint paint);
    void ClickClient(QPoint client);
    // Adds vertices by clicking each point in turn while the overlay shows `shown` as dots,
    // each time waiting until its dot is there before moving on. `shown` grows by each.
    void AddVertices(std::vector<QPoint>& shown, const std::vector<QPoint>& more);

    // Shoots the client area until `mismatch` has nothing to say about it or the time is up;
    // returns its last word ("" when the window came to show what was wanted).
    std::string WaitFor(const std::function<QString(const QImage& client)>& mismatch,
                        int timeoutMs = 10000);
    // The usual ones: exactly these dots, or exactly this polygon, over the background.
    std::string WaitForDots(const std::vector<QPoint>& vertices);
    std::string WaitForPolygon(const std::vector<QPoint>& vertices, bool filled);

    // Waits for the program to end by itself.
    bool WaitForExit(int timeoutMs = 10000);

    std::unique_ptr<TDesktop> Desktop;
    QProcess Program;
    QString Window;
    QImage LastShot;

    // Runs another Windows program under the same Wine server as the program (after Launch)
    // and returns what it printed; nothing when it failed or took longer than the timeout, and
    // then WineFailure says how.
    std::optional<QByteArray> RunUnderWine(const QStringList& arguments, int timeoutMs = 60000);
    QString WineFailure;

    // Whether the program under test is the Windows build's, under Wine, and which it is.
    static bool UnderWine();
    static QString WindowsExecutable();
    // What Windows (Wine) says of the window with this caption, in the words of
    // tests/e2e/windows/WindowProbe.cpp: "window L T R B", "client ...", "work ...",
    // "foreground CAPTION", "focus CLASS CAPTION", a line each; nothing when it has no such
    // window.
    std::optional<QByteArray> AskWindows(const QString& caption);

private:
    // Runs Wine's launcher with one of its own commands (--boot, --stop).
    bool RunLauncher(const QString& what);
    // Makes the prefix's user folders that link to a home no longer there folders of their own.
    static void KeepUserFolders(const QString& prefix);

    bool Booted = false;
    QProcessEnvironment WineEnvironment;
    std::unique_ptr<QTemporaryDir> WorkFolder;
    QPoint Origin;
    QSize Size;
    QImage FirstShot;
};
