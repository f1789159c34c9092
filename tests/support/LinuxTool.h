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
// with -1, its error saying why.
inline std::optional<TLinuxToolRun> RunLinuxTool(const QString& program,
                                                 const QStringList& arguments,
                                                 const QByteArray& input, std::string& why) {
    constexpr int kTimeoutMs = 120'000;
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
    QString command = QStringLiteral("cd ") + quoted(linuxFolder) + QStringLiteral(" || exit 1\n") +
                      quoted(program);
    for (const QString& argument : arguments) {
        command += QLatin1Char(' ') + quoted(argument);
    }
    command += QStringLiteral(" <in >out 2>err\necho $? >status.part && mv status.part status\n");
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
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        return TLinuxToolRun{-1, {}, "it did not end normally: " + process.errorString().toUtf8()};
    }
    return TLinuxToolRun{process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError()};
#endif
}
