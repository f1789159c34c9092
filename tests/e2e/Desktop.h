#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <optional>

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

// A private X server with a window manager, for one test, and the command-line tools that
// use it the way a person would: the mouse, the keyboard and the screen. Everything it
// starts is stopped when it goes, and dies with the test process if that is killed.
class TDesktop {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    // Whether the X server this needs is installed at all.
    static bool ServerInstalled();

    // Starts the server and the window manager; Error() says what went wrong, if anything.
    TDesktop();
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

private:
    bool StartServer();
    bool StartWindowManager();

    QTemporaryDir Home;
    QString DisplayName;
    QString Failure;
    std::unique_ptr<QProcess> Server;
    std::unique_ptr<QProcess> WindowManager;
};

// Starts a process that is killed when the test process dies, however that happens, so that
// no server or program outlives a test that was stopped from outside.
void StartTiedToUs(QProcess& process);

// Stops a process at once and reaps it.
void Stop(QProcess& process);
