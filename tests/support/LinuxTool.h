#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <QLibrary>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

// A Linux program that checks what the tests made (rsvg-convert, labelme's loader), run from
// the tests on Linux and from the Windows build's tests under Wine, where the Linux system is
// there beside them. Elsewhere on Windows there is none.
struct TLinuxToolRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

#ifdef Q_OS_WIN
// Wine's own ntdll says which Wine it is; Windows' does not.
inline bool UnderWine() {
    return QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version") != nullptr;
}

// The Linux path of a file, as Wine maps it; empty where there is none. (Wine's kernel32 gives
// it in memory of the process heap, which the few calls of a test leave there.)
inline QString LinuxPath(const QString& path) {
    using TUnixName = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<TUnixName>(
        QLibrary::resolve(QStringLiteral("kernel32"), "wine_get_unix_file_name"));
    if (unixName == nullptr) {
        return {};
    }
    const std::wstring wide =
        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    const char* name = unixName(wide.c_str());
    return name != nullptr ? QString::fromUtf8(name) : QString();
}
#else
inline QString LinuxPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}
#endif

// Runs `program` (a Linux path) with `arguments`, `input` on its standard input; nothing where
// the program is not there (`why` says so). A run that fails to start or to end in time ends
// with -1, its error saying why; one that did not end in time is killed, with whatever it
// started in its process group, and is gone when this returns.
inline std::optional<TLinuxToolRun> RunLinuxTool(const QString& program,
                                                 const QStringList& arguments,
                                                 const QByteArray& input, std::string& why,
                                                 int timeoutMs = 120'000) {
    const int kTimeoutMs = timeoutMs;
#ifdef Q_OS_WIN
    if (!UnderWine()) {
        why = "no Linux system beside this Windows to run " + program.toStdString() + " on";
        return std::nullopt;
    }
    if (!QFileInfo::exists(QStringLiteral("Z:") + program)) {
        why = program.toStdString() + " is not installed on the Linux side";
        return std::nullopt;
    }
    // Wine's `start /unix` starts a Linux program but does not wait for it, nor hand it our
    // pipes: a script of its own writes what it printed and, last, its exit status, which is
    // waited for.
    QTemporaryDir folder;
    const QString linuxFolder = LinuxPath(folder.path());
    QFile in(folder.filePath(QStringLiteral("in")));
    QFile script(folder.filePath(QStringLiteral("run.sh")));
    if (!folder.isValid() || linuxFolder.isEmpty() || !in.open(QIODevice::WriteOnly) ||
        in.write(input) != input.size() || !script.open(QIODevice::WriteOnly)) {
        return TLinuxToolRun{-1, {}, "cannot set up the run"};
    }
    in.close();
    const auto quoted = [](const QString& word) {
        return QLatin1Char('\'') +
               QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
               QLatin1Char('\'');
    };
    QString invocation = quoted(program);
    for (const QString& argument : arguments) {
        invocation += QLatin1Char(' ') + quoted(argument);
    }
    // In a process group of its own, whose number the test reads to kill it when it does not
    // end in time; and held by timeout(1), should the test itself be killed meanwhile (a Linux
    // program started this way is no child of the test's), to twice that time: the test waits
    // for Wine's start and then for the status as long each, so its own kill always comes first.
    const QString command =
        QStringLiteral("cd ") + quoted(linuxFolder) + QStringLiteral(" || exit 1\n") +
        QStringLiteral("setsid timeout -s KILL %1 ").arg(2 * ((kTimeoutMs + 999) / 1000)) +
        invocation +
        QStringLiteral(" <in >out 2>err &\necho $! >group.part && mv group.part group\n"
                       "wait $!\necho $? >status.part && mv status.part status\n");
    script.write(command.toUtf8());
    script.close();
    QProcess start;
    start.start(QStringLiteral("start.exe"), {QStringLiteral("/unix"), QStringLiteral("/bin/sh"),
                                              linuxFolder + QStringLiteral("/run.sh")});
    if (!start.waitForFinished(kTimeoutMs) || start.exitCode() != 0) {
        return TLinuxToolRun{-1, {}, "Wine's start /unix did not start it"};
    }
    const QString status = folder.filePath(QStringLiteral("status"));
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(status) && clock.elapsed() < kTimeoutMs) {
        QThread::msleep(20);
    }
    QFile done(status);
    if (!done.open(QIODevice::ReadOnly)) {
        // Its group killed, by its number, and waited for until it is gone.
        QFile group(folder.filePath(QStringLiteral("group")));
        const QByteArray leader = group.open(QIODevice::ReadOnly) ? group.readAll().trimmed() : "";
        if (leader.toInt() > 1) {
            QProcess kill;
            kill.start(QStringLiteral("start.exe"),
                       {QStringLiteral("/unix"), QStringLiteral("/bin/kill"),
                        QStringLiteral("-KILL"), QStringLiteral("--"),
                        QLatin1Char('-') + QString::fromLatin1(leader)});
            kill.waitForFinished(kTimeoutMs);
            while (!QFileInfo::exists(status)) {
                QThread::msleep(20);
            }
        }
        return TLinuxToolRun{-1, {}, "it did not end in time"};
    }
    TLinuxToolRun run;
    run.ExitCode = done.readAll().trimmed().toInt();
    const auto contents = [&](const char* name) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    run.Out = contents("out");
    run.Err = contents("err");
    return run;
#else
    if (!QFileInfo::exists(program)) {
        why = program.toStdString() + " is not installed";
        return std::nullopt;
    }
    QProcess process;
    // In a process group of its own, so that what it started goes with it.
    process.setChildProcessModifier([] { setpgid(0, 0); });
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kTimeoutMs)) {
        const qint64 group = process.processId();
        if (group > 1) {
            ::kill(-pid_t(group), SIGKILL);
        }
        process.waitForFinished(-1);
        return TLinuxToolRun{-1, {}, "it did not end in time"};
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return TLinuxToolRun{-1, {}, "it did not end normally: " + process.errorString().toUtf8()};
    }
    return TLinuxToolRun{process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError()};
#endif
}
