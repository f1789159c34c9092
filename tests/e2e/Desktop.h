#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <optional>
#include <vector>

// Asks `ready` again and again, a little apart, until it says yes or `timeoutMs` has gone by;
// returns its last answer. Waits here are for conditions, never for a fixed time.
template <class F> bool PollUntil(F&& ready, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (ready()) {
            return true;
        }
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(20);
    }
}

// The screen of a test desktop, and the panel along one of its edges that takes its strip out
// of the work area, as a taskbar or a dock does (no panel where the thickness is 0).
struct TDesktopLayout {
    QSize Screen{1280, 1024};
    const char* PanelEdge = "bottom"; // left, top, right or bottom
    int PanelThickness = 0;
};

// A private X server with a window manager, for one test, and the command-line tools that
// use it the way a person would: the mouse, the keyboard and the screen. Everything it
// starts is stopped when it goes, and dies with the test process if that is killed.
class TDesktop {
public:
    // Whether the X server this needs is installed at all.
    static bool ServerInstalled();

    // Starts the server, the window manager and the panel, if any; Error() says what went
    // wrong, if anything. Without a window manager, no window has a frame nor is activated
    // but by its program.
    explicit TDesktop(const TDesktopLayout& layout = {}, bool withWindowManager = true);
    ~TDesktop();
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    const QString& Error() const { return Failure; }
    // What the server and the window manager have said so far.
    QString Log() const;
    // The environment for a program that is to show its windows here.
    QProcessEnvironment Environment() const;

    // Runs a tool against this desktop and returns what it printed; nothing when it could
    // not run, failed or took longer than the timeout (then it is killed).
    std::optional<QByteArray> Run(const QString& tool, const QStringList& arguments,
                                  int timeoutMs = 10000) const;

    // The whole screen as it is shown now, in RGB32; a null image when it cannot be taken.
    QImage Screenshot() const;

    // Input through the X server's test extension, in screen coordinates.
    bool Click(QPoint at) const;
    bool DoubleClick(QPoint at) const;
    // Presses the primary button at one point, moves there with it held and releases it.
    bool Drag(QPoint from, QPoint to) const;
    // Keys by X name, one after the other: "Tab", "space", "Return", "alt+F4".
    bool Keys(const QStringList& keys) const;

    // The X windows whose name matches `pattern` (a regular expression), all of them or only
    // those on the screen; and the active window ("" when there is none).
    QStringList WindowsNamed(const QString& pattern, bool onlyShown) const;
    QString ActiveWindow() const;
    // The top-level window that has the keyboard's focus, as the X server says ("" for none).
    QString FocusWindow() const;

    // The numbers of a window's property (or the root window's, for an empty id), as xprop
    // prints them ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5"); none when it is not set.
    std::vector<int> Property(const QString& window, const QString& name) const;
    // The work area the window manager leaves to windows (the screen less the panel).
    QRect WorkArea() const;
    // The screen less the panel's strip, as the layout gives it.
    QRect ExpectedWorkArea() const;

private:
    bool StartServer();
    bool StartWindowManager();
    bool StartPanel();

    TDesktopLayout Layout;

    QTemporaryDir Home;
    QString DisplayName;
    QString Failure;
    std::unique_ptr<QProcess> Server;
    std::unique_ptr<QProcess> WindowManager;
    std::unique_ptr<QProcess> Panel;
};

// Starts a process that is killed when the test process dies, however that happens, so that
// no server or program outlives a test that was stopped from outside.
void StartTiedToUs(QProcess& process);

// Stops a process at once and reaps it.
void Stop(QProcess& process);
