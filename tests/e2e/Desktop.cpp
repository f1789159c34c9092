#include "Desktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartTimeoutMs = 15000;

QString Found(const QString& tool) {
    return QStandardPaths::findExecutable(tool);
}

} // namespace

void StartTiedToUs(QProcess& process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
}

void Stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool TDesktop::ServerInstalled() {
    return !Found(QStringLiteral("Xvfb")).isEmpty();
}

TDesktop::TDesktop(const TDesktopLayout& layout, bool withWindowManager) : Layout(layout) {
    if (!Home.isValid()) {
        Failure = QStringLiteral("no temporary folder for the desktop");
        return;
    }
    for (const char* tool : {"xdotool", "xwininfo", "xprop", "import", "openbox"}) {
        if (Found(QString::fromLatin1(tool)).isEmpty()) {
            Failure = QStringLiteral("%1 is not installed (scripts/setup installs it)")
                          .arg(QString::fromLatin1(tool));
            return;
        }
    }
    if (StartServer() && (!withWindowManager || StartWindowManager())) {
        StartPanel();
    }
}

TDesktop::~TDesktop() {
    if (Panel) {
        Stop(*Panel);
    }
    if (WindowManager) {
        Stop(*WindowManager);
    }
    if (Server) {
        Stop(*Server);
    }
}

bool TDesktop::StartServer() {
    Server = std::make_unique<QProcess>();
    Server->setProgram(Found(QStringLiteral("Xvfb")));
    // The server picks a free display itself and writes its number to our pipe once it
    // takes connections, so tests running side by side never collide.
    Server->setArguments(
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-dpi"),
         QStringLiteral("96"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("%1x%2x24").arg(Layout.Screen.width()).arg(Layout.Screen.height())});
    Server->setProcessChannelMode(QProcess::SeparateChannels);
    Server->setStandardErrorFile(Home.filePath(QStringLiteral("xvfb.log")));
    StartTiedToUs(*Server);
    if (!Server->waitForStarted(kStartTimeoutMs)) {
        Failure = QStringLiteral("Xvfb did not start: ") + Server->errorString();
        return false;
    }
    QByteArray number;
    const bool told = PollUntil(
        [&] {
            Server->waitForReadyRead(100);
            number += Server->readAllStandardOutput();
            return number.contains('\n') || Server->state() == QProcess::NotRunning;
        },
        kStartTimeoutMs);
    if (!told || number.trimmed().isEmpty()) {
        Failure = QStringLiteral("Xvfb gave no display number: ") + Log();
        return false;
    }
    DisplayName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

bool TDesktop::StartWindowManager() {
    // The window manager is what turns a close request from the keyboard or the title bar
    // into the message a program answers by closing; with no manager a window can only be
    // destroyed under the program's feet.
    WindowManager = std::make_unique<QProcess>();
    WindowManager->setProgram(Found(QStringLiteral("openbox")));
    // Its own configuration (tests/e2e/openbox-rc.xml), not the system's or the user's. With
    // --debug its log, shown when a test fails, says where it put the focus and why.
    WindowManager->setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--debug"),
                                 QStringLiteral("--config-file"),
                                 QStringLiteral(POLYMARK_E2E_OPENBOX_CONFIG)});
    WindowManager->setProcessEnvironment(Environment());
    // To a file: a pipe nobody reads would stop it once full.
    WindowManager->setProcessChannelMode(QProcess::MergedChannels);
    WindowManager->setStandardOutputFile(Home.filePath(QStringLiteral("openbox.log")));
    StartTiedToUs(*WindowManager);
    if (!WindowManager->waitForStarted(kStartTimeoutMs)) {
        Failure = QStringLiteral("openbox did not start: ") + WindowManager->errorString();
        return false;
    }
    // Openbox takes the screen (its selection, _NET_SUPPORTING_WM_CHECK, the work area) before
    // it has looked at the windows already there, and what is sent to it in between can lie
    // unread until something more comes: a window mapped then is never shown. The probe asks
    // until the manager's main loop answers, which it does only once that is over.
    const auto answer = Run(QStringLiteral(POLYMARK_E2E_WM_PROBE), {}, kStartTimeoutMs);
    if (!answer) {
        Failure = QStringLiteral("openbox did not take over the screen: it answered no request "
                                 "for a frame within %1 ms\n")
                      .arg(kStartTimeoutMs) +
                  Log();
        return false;
    }
    return true;
}

bool TDesktop::StartPanel() {
    if (Layout.PanelThickness <= 0) {
        return true;
    }
    Panel = std::make_unique<QProcess>();
    Panel->setProgram(QStringLiteral(POLYMARK_E2E_DOCK));
    Panel->setArguments(
        {QString::fromLatin1(Layout.PanelEdge), QString::number(Layout.PanelThickness)});
    Panel->setProcessEnvironment(Environment());
    Panel->setProcessChannelMode(QProcess::MergedChannels);
    Panel->setStandardOutputFile(Home.filePath(QStringLiteral("panel.log")));
    StartTiedToUs(*Panel);
    if (!Panel->waitForStarted(kStartTimeoutMs)) {
        Failure = QStringLiteral("the panel did not start: ") + Panel->errorString();
        return false;
    }
    // Without a window manager nobody makes a work area of the strut: the panel only has to
    // be on the screen. With one, the work area is the screen less the panel's strip.
    QRect seen;
    const QRect expected = ExpectedWorkArea();
    const bool reserved = PollUntil(
        [&] {
            if (!WindowManager) {
                return !WindowsNamed(QStringLiteral("^polymark test dock$"), true).isEmpty();
            }
            seen = WorkArea();
            return seen == expected;
        },
        kStartTimeoutMs);
    if (!reserved) {
        Failure = QStringLiteral("the work area is %1,%2 %3x%4, not the screen less the "
                                 "panel: %5,%6 %7x%8\n")
                      .arg(seen.x())
                      .arg(seen.y())
                      .arg(seen.width())
                      .arg(seen.height())
                      .arg(expected.x())
                      .arg(expected.y())
                      .arg(expected.width())
                      .arg(expected.height()) +
                  Log();
        return false;
    }
    return true;
}

QRect TDesktop::ExpectedWorkArea() const {
    const QRect screen(QPoint(0, 0), Layout.Screen);
    const int strip = std::max(0, Layout.PanelThickness);
    const QByteArray edge(Layout.PanelEdge);
    if (edge == "left") {
        return screen.adjusted(strip, 0, 0, 0);
    }
    if (edge == "right") {
        return screen.adjusted(0, 0, -strip, 0);
    }
    if (edge == "top") {
        return screen.adjusted(0, strip, 0, 0);
    }
    return screen.adjusted(0, 0, 0, -strip);
}

QString TDesktop::FocusWindow() const {
    // xdotool names the window that has the focus, or the top-level one round it.
    const auto id = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    return id ? QString::fromLatin1(id->trimmed()) : QString();
}

std::vector<int> TDesktop::Property(const QString& window, const QString& name) const {
    const auto said = Run(QStringLiteral("xprop"),
                          window.isEmpty() ? QStringList{QStringLiteral("-root"), name}
                                           : QStringList{QStringLiteral("-id"), window, name});
    std::vector<int> numbers;
    const qsizetype equals = said ? said->indexOf('=') : -1;
    if (equals >= 0) {
        for (const QByteArray& part : said->mid(equals + 1).split(',')) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            if (ok) {
                numbers.push_back(value);
            }
        }
    }
    return numbers;
}

QRect TDesktop::WorkArea() const {
    const std::vector<int> area = Property(QString(), QStringLiteral("_NET_WORKAREA"));
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

QString TDesktop::Log() const {
    QString log;
    for (const char* name : {"xvfb.log", "openbox.log", "panel.log"}) {
        QFile file(Home.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::ReadOnly)) {
            log += QStringLiteral("--- %1:\n").arg(QString::fromLatin1(name)) +
                   QString::fromLocal8Bit(file.readAll());
        }
    }
    return log;
}

QProcessEnvironment TDesktop::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), DisplayName);
    // Our own home keeps the user's settings for the window manager and Qt out of the test.
    environment.insert(QStringLiteral("HOME"), Home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
}

std::optional<QByteArray> TDesktop::Run(const QString& tool, const QStringList& arguments,
                                        int timeoutMs) const {
    QProcess process;
    process.setProgram(Found(tool));
    process.setArguments(arguments);
    process.setProcessEnvironment(Environment());
    StartTiedToUs(process);
    if (!process.waitForStarted(timeoutMs)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(timeoutMs)) {
        Stop(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QImage TDesktop::Screenshot() const {
    const auto png =
        Run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!png) {
        return {};
    }
    return QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
}

namespace {

QStringList MoveTo(QPoint at) {
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

} // namespace

bool TDesktop::Click(QPoint at) const {
    return Run(QStringLiteral("xdotool"), MoveTo(at)
                                              << QStringLiteral("click") << QStringLiteral("1"))
        .has_value();
}

bool TDesktop::DoubleClick(QPoint at) const {
    // Both clicks well inside the double-click time, at the very same point.
    return Run(QStringLiteral("xdotool"),
               MoveTo(at) << QStringLiteral("click") << QStringLiteral("--repeat")
                          << QStringLiteral("2") << QStringLiteral("--delay")
                          << QStringLiteral("40") << QStringLiteral("1"))
        .has_value();
}

bool TDesktop::Drag(QPoint from, QPoint to) const {
    return Run(QStringLiteral("xdotool"),
               MoveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1") << MoveTo(to)
                            << QStringLiteral("mouseup") << QStringLiteral("1"))
        .has_value();
}

bool TDesktop::Keys(const QStringList& keys) const {
    return Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} << keys).has_value();
}

QStringList TDesktop::WindowsNamed(const QString& pattern, bool onlyShown) const {
    QStringList arguments{QStringLiteral("search")};
    if (onlyShown) {
        arguments << QStringLiteral("--onlyvisible");
    }
    arguments << QStringLiteral("--name") << pattern;
    const auto ids = Run(QStringLiteral("xdotool"), arguments);
    return ids ? QString::fromLatin1(ids->trimmed()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList{};
}

QString TDesktop::ActiveWindow() const {
    const auto id = Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    return id ? QString::fromLatin1(id->trimmed()) : QString();
}
