// The Linux programs the tests check our work with are gone when a run of one does not end in
// time: a hung labelme or rsvg-convert fails its test and leaves nothing running behind it,
// nor anything it started. On Linux and, on the Linux side of Wine, for the Windows build.
#include "LinuxTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Linux process, as the test sees it from its side of Wine.
bool Running(const QByteArray& pid) {
#ifdef Q_OS_WIN
    return QFileInfo::exists(QStringLiteral("Z:/proc/") + QString::fromLatin1(pid));
#else
    return QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)) &&
           !ReadAll(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"))
                .contains(") Z ");
#endif
}

TEST(LinuxTool, ARunThatDoesNotEndInTimeIsKilledWithWhatItStarted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pids = folder.filePath(QStringLiteral("pids"));
    // A shell that starts a sleeper of its own, says both their numbers, and waits.
    const QString script =
        QStringLiteral("sleep 600 & echo $$ $! >'%1'.part && mv '%1'.part '%1'; wait")
            .arg(LinuxPath(pids));
    std::string why;
    QElapsedTimer clock;
    clock.start();
    const std::optional<TLinuxToolRun> run =
        RunLinuxTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, {}, why, 2'000);
    ASSERT_TRUE(run.has_value()) << why;
    EXPECT_EQ(run->ExitCode, -1);
    EXPECT_EQ(run->Err, "it did not end in time");
    const QList<QByteArray> started = ReadAll(pids).trimmed().split(' ');
    ASSERT_EQ(started.size(), 2) << "the shell said " << ReadAll(pids).toStdString();
    for (const QByteArray& pid : started) {
        SCOPED_TRACE(pid.toStdString());
        // The kill is sent before the run returns; the system may take a moment to end them.
        while (Running(pid)) {
            QThread::msleep(10);
        }
    }
    // Ended, and not only after the sleeper's own 600 s.
    EXPECT_LT(clock.elapsed(), 300'000);
}

// A run that ends gives its output and its exit status as ever.
TEST(LinuxTool, ARunThatEndsGivesItsOutputAndStatus) {
    std::string why;
    const std::optional<TLinuxToolRun> run = RunLinuxTool(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cat; echo err >&2; exit 3")}, "in", why);
    ASSERT_TRUE(run.has_value()) << why;
    EXPECT_EQ(run->ExitCode, 3);
    EXPECT_EQ(run->Out, "in");
    EXPECT_EQ(run->Err, "err\n");
}

} // namespace
