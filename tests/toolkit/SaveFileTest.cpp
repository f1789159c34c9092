#include "toolkit/system/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

class SaveFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return Folder.filePath(QString::fromUtf8(name)); }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    static void Write(const QString& path, const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The folder's names, sorted: whatever a save left beside the file shows here.
    QStringList Listed() const {
        return QDir(Folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    QTemporaryDir Folder;
};

// A new file, then its whole content replaced, longer and shorter, and emptied: nothing but
// the file is left in the folder.
TEST_F(SaveFileTest, WritesAndReplacesTheWholeContent) {
    const QString path = Path("north wall.json");
    for (const QByteArray& contents :
         {QByteArray("first"), QByteArray(300'000, 'x'), QByteArray("short"), QByteArray()}) {
        SaveFileContents(path, contents);
        EXPECT_EQ(Read(path), contents);
        EXPECT_EQ(Listed(), QStringList{QStringLiteral("north wall.json")});
    }
}

// A file left by a save that was killed is cleared by the next save of the same file; one of
// another file's, or one merely alike, is not touched.
TEST_F(SaveFileTest, ClearsWhatAKilledSaveOfTheSameFileLeft) {
    const QString path = Path("roof.json");
    const QString prefix = TSaveFileForTesting::TemporaryPrefix(QStringLiteral("roof.json"));
    const QString leftover = prefix + QStringLiteral("0123abcd");
    const QString other = TSaveFileForTesting::TemporaryPrefix(QStringLiteral("wall.json")) +
                          QStringLiteral("0123abcd");
    const QString alike = prefix + QStringLiteral("notmine");
    for (const QString& name : {leftover, other, alike}) {
        Write(Folder.filePath(name), "half");
    }
    SaveFileContents(path, "whole");
    EXPECT_EQ(Read(path), QByteArray("whole"));
    QStringList expected{alike, other, QStringLiteral("roof.json")};
    expected.sort();
    EXPECT_EQ(Listed(), expected);
}

#ifndef Q_OS_WIN
// A new file may be read by whom the user's umask lets read it, as any file the user makes;
// not only by its owner, as a temporary file would be.
TEST_F(SaveFileTest, ANewFileHasTheUsersUsualPermissions) {
    const mode_t mask = ::umask(022);
    const QString path = Path("roof.json");
    SaveFileContents(path, "new");
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A link stays a link, through a chain of them and to another folder; its target gets the
// new content and keeps its permissions.
TEST_F(SaveFileTest, FollowsSymbolicLinksAndKeepsPermissions) {
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("real")));
    const QString target = Path("real/roof.json");
    Write(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/roof.json"), Path("middle.json")));
    ASSERT_TRUE(QFile::link(Path("middle.json"), Path("roof.json")));
    SaveFileContents(Path("roof.json"), "new");
    EXPECT_TRUE(QFileInfo(Path("roof.json")).isSymbolicLink());
    EXPECT_TRUE(QFileInfo(Path("middle.json")).isSymbolicLink());
    EXPECT_EQ(Read(target), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                              QFile::WriteUser | QFile::ReadGroup |
                                              QFile::ReadOther);
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("roof.json")});

    // A dangling link gets its target made.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/new.json"), Path("new.json")));
    SaveFileContents(Path("new.json"), "made");
    EXPECT_EQ(Read(Path("real/new.json")), QByteArray("made"));
    EXPECT_TRUE(QFileInfo(Path("new.json")).isSymbolicLink());
}
#endif

// What cannot be saved says which file and why, in the system's words, and leaves nothing.
TEST_F(SaveFileTest, SaysWhichFileAndWhyWhenItCannotSave) {
    const QString missing = Path("no such folder/roof.json");
    try {
        SaveFileContents(missing, "x");
        ADD_FAILURE() << "saved";
    } catch (const EFSaveError& error) {
        const QString start =
            QStringLiteral("Cannot save \"%1\". ").arg(QDir::toNativeSeparators(missing));
        EXPECT_TRUE(error.Message().startsWith(start)) << error.Message().toStdString();
        EXPECT_GT(error.Message().size(), start.size()) << "a reason";
        EXPECT_FALSE(error.Message().endsWith(u'.')) << error.Message().toStdString();
    }
    // A folder where the file should be: the file cannot take its place.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("roof.json")));
    EXPECT_THROW(SaveFileContents(Path("roof.json"), "x"), EFSaveError);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("roof.json")});
}

// A name as long as the system allows still saves: the file being written fits beside it.
TEST_F(SaveFileTest, SavesUnderTheLongestNameAndRefusesALongerOne) {
    const QString longest = QString(250, u'n') + QStringLiteral(".json");
    SaveFileContents(Folder.filePath(longest), "long");
    EXPECT_EQ(Read(Folder.filePath(longest)), QByteArray("long"));
    const QString tooLong = QString(300, u'n') + QStringLiteral(".json");
    try {
        SaveFileContents(Folder.filePath(tooLong), "x");
        ADD_FAILURE() << "saved";
    } catch (const EFSaveError& error) {
        EXPECT_TRUE(error.Message().contains(tooLong)) << error.Message().toStdString();
    }
    EXPECT_EQ(Listed(), QStringList{longest});
}

} // namespace
