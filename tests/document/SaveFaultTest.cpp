// A save that is killed, or that the system refuses, leaves the old file whole: the file holds
// a whole document, old or new, and nothing is left beside it that a later save would not
// clear.
#include "RequiredTools.h"
#include "SaveLoopDocuments.h"
#include "document/LabelmeDocument.h"
#include "toolkit/system/SaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#ifdef Q_OS_WIN
#include "SystemText.h"

#include <windows.h>
#endif

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Everything in the folder but the file: what saves left beside it.
QStringList Beside(const QString& file) {
    const QFileInfo info(file);
    QStringList names =
        info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(info.fileName());
    return names;
}

#ifndef Q_OS_WIN

// SIGKILL at random moments of a loop of saves: the file always holds one of the two
// documents whole, at most the one file being written at the kill is left beside it, and the
// next save clears that.
TEST(SaveFaultTest, AKillAtAnyMomentLeavesTheOldDocumentOrTheNew) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("loop.json"));
    const QByteArray documents[] = {SaveLoopDocument(0), SaveLoopDocument(1)};
    std::mt19937 random(24);
    int killedWhileWriting = 0;
    constexpr int kKills = 30;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        QProcess loop;
        loop.start(QStringLiteral(POLYMARK_SAVE_LOOP), {file});
        ASSERT_TRUE(loop.waitForStarted(30'000));
        // How long one round of both saves takes here, from the loop's own word: the kill
        // falls anywhere within two of them after the first.
        ASSERT_TRUE(loop.waitForReadyRead(60'000)) << loop.readAllStandardError().toStdString();
        QElapsedTimer round;
        round.start();
        int said = 0;
        while (said < 2 && loop.waitForReadyRead(60'000)) {
            said += int(loop.readAll().count('\n'));
        }
        ASSERT_GE(said, 2) << loop.readAllStandardError().toStdString();
        const auto period = std::chrono::nanoseconds(round.nsecsElapsed());
        std::uniform_int_distribution<long long> moment(0, 2 * period.count());
        std::this_thread::sleep_for(std::chrono::nanoseconds(moment(random)));
        loop.kill();
        ASSERT_TRUE(loop.waitForFinished(30'000));
        ASSERT_EQ(loop.exitStatus(), QProcess::CrashExit) << "it saves until killed";

        const QByteArray held = Read(file);
        ASSERT_TRUE(held == documents[0] || held == documents[1])
            << "a mix or a stub of " << held.size() << " bytes";
        EXPECT_NO_THROW(TLabelmeDocument::Parse(held));
        const QStringList left = Beside(file);
        ASSERT_LE(left.size(), 1) << left.join(u' ').toStdString();
        if (!left.isEmpty()) {
            ++killedWhileWriting;
            EXPECT_TRUE(left[0].startsWith(
                TSaveFileForTesting::TemporaryPrefix(QStringLiteral("loop.json"))))
                << left[0].toStdString();
        }
    }
    // The kills came at every moment, writing included (the large document takes most of
    // the time, so most kills fall in its writing).
    EXPECT_GT(killedWhileWriting, 0);
    SaveFileContents(file, documents[0]);
    EXPECT_EQ(Beside(file), QStringList()) << "a later save clears what a killed one left";
}

// The safe save's order, as the system sees it: the new file written and flushed, then renamed
// over the old one, then the folder flushed. A kill cannot show a missing flush (the page cache
// outlives the process), the order of the calls does: traced with strace on a program that
// saves once.
TEST(SaveFaultTest, TheNewFileIsFlushedThenRenamedThenTheFolderFlushed) {
    const QString strace = QStringLiteral("/usr/bin/strace");
    if (!QFileInfo::exists(strace)) {
        POLYMARK_TOOL_MISSING("strace is not installed (scripts/setup installs it)");
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roof.json"));
    Write(file, SaveLoopDocument(1));
    const QString log = folder.filePath(QStringLiteral("trace"));
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // LeakSanitizer cannot run under ptrace: the sanitizer build's program is traced without it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    run.setProcessEnvironment(environment);
    run.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                       QStringLiteral("trace=open,openat,write,pwrite64,writev,fsync,fdatasync,"
                                      "sync_file_range,close,rename,renameat,renameat2"),
                       QStringLiteral(POLYMARK_SAVE_LOOP), QStringLiteral("--once"), file});
    ASSERT_TRUE(run.waitForFinished(60'000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    EXPECT_EQ(Read(file), SaveLoopDocument(0));

    // Each call's name, its first argument (the descriptor) and, for an open, the descriptor it
    // gave; in the order made.
    struct TCall {
        QString Name;
        QString Line;
        int Fd = -1;     // the descriptor it acts on
        int Opened = -1; // the descriptor an open returned
    };
    std::vector<TCall> calls;
    const QRegularExpression shape(QStringLiteral(R"(^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+))"));
    for (const QByteArray& line : Read(log).split('\n')) {
        const QRegularExpressionMatch m = shape.match(QString::fromLocal8Bit(line));
        if (!m.hasMatch()) {
            continue;
        }
        TCall call{m.captured(1), m.captured(0)};
        const QString arguments = m.captured(2);
        call.Fd = arguments.section(QLatin1Char(','), 0, 0).toInt();
        if (call.Name.startsWith(QStringLiteral("open"))) {
            call.Opened = m.captured(3).toInt();
        }
        calls.push_back(call);
    }
    const QString base = QStringLiteral("\"%1\"").arg(folder.path());
    const auto find = [&](std::size_t from, const std::function<bool(const TCall&)>& is) {
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (is(calls[i])) {
                return i;
            }
        }
        return calls.size();
    };
    // The folder, opened as a directory; the new file, created exclusively beside the old one.
    const std::size_t folderOpen = find(0, [&](const TCall& c) {
        return c.Name.startsWith(QStringLiteral("open")) && c.Line.contains(base) &&
               c.Line.contains(QStringLiteral("O_DIRECTORY"));
    });
    ASSERT_LT(folderOpen, calls.size()) << Read(log).toStdString();
    const int folderFd = calls[folderOpen].Opened;
    const std::size_t created = find(folderOpen, [&](const TCall& c) {
        return c.Name == QStringLiteral("openat") && c.Fd == folderFd &&
               c.Line.contains(QStringLiteral(".roof.json~polymark-")) &&
               c.Line.contains(QStringLiteral("O_CREAT")) &&
               c.Line.contains(QStringLiteral("O_EXCL"));
    });
    ASSERT_LT(created, calls.size()) << Read(log).toStdString();
    const int fd = calls[created].Opened;
    const auto on = [](int descriptor, std::initializer_list<const char*> names) {
        return [descriptor, names](const TCall& c) {
            return c.Fd == descriptor &&
                   std::any_of(names.begin(), names.end(),
                               [&](const char* name) { return c.Name == QLatin1String(name); });
        };
    };
    // Its last write, then its flush, then its close, then the rename, then the folder's flush.
    std::size_t lastWrite = calls.size();
    for (std::size_t i = created; i < calls.size(); ++i) {
        if (on(fd, {"write", "pwrite64", "writev"})(calls[i])) {
            lastWrite = i;
        }
        if (on(fd, {"close"})(calls[i])) {
            break;
        }
    }
    ASSERT_LT(lastWrite, calls.size()) << "the new file was never written\n"
                                       << Read(log).toStdString();
    const std::size_t flushed = find(lastWrite, on(fd, {"fsync", "fdatasync"}));
    const std::size_t closed = find(created, on(fd, {"close"}));
    const std::size_t renamed = find(created, [&](const TCall& c) {
        return c.Name.startsWith(QStringLiteral("rename")) &&
               c.Line.contains(QStringLiteral(".roof.json~polymark-")) &&
               c.Line.contains(QStringLiteral("\"roof.json\""));
    });
    const std::size_t folderFlushed = find(renamed, on(folderFd, {"fsync", "fdatasync"}));
    EXPECT_LT(flushed, closed) << "the new file is flushed before it is closed\n"
                               << Read(log).toStdString();
    EXPECT_LT(closed, renamed) << Read(log).toStdString();
    EXPECT_LT(flushed, renamed) << "the new file is flushed before the rename\n"
                                << Read(log).toStdString();
    ASSERT_LT(renamed, calls.size()) << "no rename\n" << Read(log).toStdString();
    EXPECT_LT(folderFlushed, calls.size()) << "the folder is flushed after the rename\n"
                                           << Read(log).toStdString();
}

// Runs a command; true when it succeeded.
bool RunCommand(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished(30'000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return ran;
}

// A file system mounted for the test, unmounted after it.
class TMount {
public:
    TMount(const QStringList& arguments, const QString& at) : At(at) {
        Mounted = RunCommand(QStringLiteral("mount"), arguments, &Why);
    }
    ~TMount() {
        if (Mounted) {
            RunCommand(QStringLiteral("umount"), {At});
        }
    }
    TMount(const TMount&) = delete;
    TMount& operator=(const TMount&) = delete;
    bool Mounted = false;
    QString Why;

private:
    QString At;
};

// The mount cases run in a user and mount namespace of their own, as root there, whoever runs
// the tests: the test program runs itself again for the one test, through unshare(1), and the
// mounts it makes there are gone with it. True where this is the run in the namespace, which
// does the test's work; false where the run there is over (and its result the test's).
constexpr char kInNamespace[] = "POLYMARK_IN_MOUNT_NAMESPACE";

bool InOwnMountNamespace() {
    if (qEnvironmentVariable(kInNamespace) == QLatin1String("1")) {
        return true;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
               QStringLiteral("--mount"),
               QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
               QStringLiteral("--gtest_filter=") + name});
    const bool ended = run.waitForFinished(60'000);
    const QString said = QString::fromLocal8Bit(run.readAll());
    EXPECT_TRUE(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                said.contains(QStringLiteral("[  PASSED  ] 1 test.")))
        << "in a namespace of its own (unshare --user --map-root-user --mount):\n"
        << said.toStdString();
    return false;
}

class SaveRefusedTest : public ::testing::Test {
protected:
    // A save the system refuses: it says which file and the system's reason, and leaves the
    // old file as it was with nothing beside it.
    void ExpectRefused(const QString& file, const QByteArray& old, const char* reason) {
        try {
            SaveFileContents(file, SaveLoopDocument(1));
            ADD_FAILURE() << "saved";
        } catch (const EFSaveError& error) {
            EXPECT_EQ(error.Message().toStdString(), QStringLiteral("Cannot save \"%1\". %2")
                                                         .arg(file, QString::fromUtf8(reason))
                                                         .toStdString());
        }
        EXPECT_EQ(Read(file), old);
        EXPECT_EQ(Beside(file), QStringList());
    }
    QTemporaryDir Folder;
};

TEST_F(SaveRefusedTest, AFullDisk) {
    if (!InOwnMountNamespace()) {
        return;
    }
    const QString disk = Folder.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const TMount mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=1m"), QStringLiteral("tmpfs"), disk},
                       disk);
    ASSERT_TRUE(mount.Mounted) << "cannot mount a small tmpfs: " << mount.Why.toStdString();
    const QString file = disk + QStringLiteral("/roof.json");
    const QByteArray old = SaveLoopDocument(0);
    SaveFileContents(file, old);
    // Some 5 MB do not fit on a disk of 1 MB.
    ExpectRefused(file, old, "No space left on device");
}

TEST_F(SaveRefusedTest, AReadOnlyFolder) {
    if (!InOwnMountNamespace()) {
        return;
    }
    const QString source = Folder.filePath(QStringLiteral("source"));
    const QString card = Folder.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QDir().mkpath(card));
    const QByteArray old = SaveLoopDocument(0);
    Write(source + QStringLiteral("/roof.json"), old);
    const TMount bound({QStringLiteral("--bind"), source, card}, card);
    ASSERT_TRUE(bound.Mounted) << "cannot bind-mount: " << bound.Why.toStdString();
    QString why;
    ASSERT_TRUE(RunCommand(QStringLiteral("mount"),
                           {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), card}, &why))
        << why.toStdString();
    ExpectRefused(card + QStringLiteral("/roof.json"), old, "Read-only file system");
}

// An immutable file, and an immutable folder (root passes over permission bits, not these).
TEST_F(SaveRefusedTest, AnImmutableFileOrFolder) {
    const QString folder = Folder.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/roof.json");
    const QByteArray old = SaveLoopDocument(0);
    Write(file, old);
    for (const QString& locked : {file, folder}) {
        SCOPED_TRACE(locked.toStdString());
        QString why;
        if (!RunCommand(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}, &why)) {
            GTEST_SKIP() << "cannot make a file immutable here: " << why.toStdString();
        }
        ExpectRefused(file, old, "Operation not permitted");
        EXPECT_TRUE(RunCommand(QStringLiteral("chattr"), {QStringLiteral("-i"), locked}));
    }
}

#else

// Another program holds the file open and shares no writing or deleting: the save says the
// file is in use, in Windows' words, and leaves the file, with nothing beside it.
TEST(SaveFaultTest, AFileHeldOpenWithoutSharingIsLeftAsItWas) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QDir::toNativeSeparators(folder.filePath(QStringLiteral("roof.json")));
    const QByteArray old = SaveLoopDocument(0);
    Write(file, old);
    const HANDLE held = CreateFileW(file.toStdWString().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        SaveFileContents(file, SaveLoopDocument(1));
        ADD_FAILURE() << "saved";
    } catch (const EFSaveError& error) {
        EXPECT_EQ(error.Message().toStdString(),
                  QStringLiteral("Cannot save \"%1\". %2")
                      .arg(file, SystemReasonText(ERROR_SHARING_VIOLATION))
                      .toStdString());
    }
    CloseHandle(held);
    EXPECT_EQ(Read(file), old);
    EXPECT_EQ(Beside(file), QStringList());
    // Let go, it saves.
    SaveFileContents(file, SaveLoopDocument(1));
    EXPECT_EQ(Read(file), SaveLoopDocument(1));
}

#endif

} // namespace
