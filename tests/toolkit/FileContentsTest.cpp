#include "toolkit/system/FileContents.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

class FileContentsSizes : public ::testing::TestWithParam<std::size_t> {};

// The whole file, byte for byte, in a buffer of exactly its size: a photo's file is held
// once, not in a buffer grown past it. Sizes around the small read that looks for more.
TEST_P(FileContentsSizes, IsTheWholeFileHeldOnce) {
    const std::size_t size = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Image.jpg"));
    std::vector<unsigned char> written(size);
    std::mt19937 random(static_cast<unsigned>(size));
    for (unsigned char& byte : written) {
        byte = static_cast<unsigned char>(random());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(written.data()), qint64(size)),
              qint64(size));
    file.close();

    const std::vector<unsigned char> read = ReadFileContents(path, kNoLimit);
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.capacity(), size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileContentsSizes,
                         ::testing::Values(0u, 1u, 16u * 1024 - 1, 16u * 1024, 16u * 1024 + 1,
                                           3u * 1024 * 1024 + 7));

#if defined(Q_OS_LINUX)
// A file whose size the system does not know beforehand is still read to its end.
TEST(FileContents, ReadsAFileOfUnknownSizeToItsEnd) {
    QFile file(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    ASSERT_GT(expected.size(), 0);
    const std::vector<unsigned char> read =
        ReadFileContents(QStringLiteral("/proc/self/maps"), kNoLimit);
    // The maps change a little as the test allocates; their start does not.
    ASSERT_GT(read.size(), std::size_t(expected.size()) / 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.data()), 64), expected.left(64));
}

// Over the limit it is given, a file is refused, whether its size is known up front or found
// only by reading.
TEST(FileContents, RefusesAFileOverItsLimit) {
    EXPECT_THROW(ReadFileContents(QStringLiteral("/proc/self/maps"), 100), EFOpenError);
}
#endif

TEST(FileContents, RefusesAFileOverItsLimitBeforeReadingIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Image.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(101, 'x')), 101);
    file.close();
    EXPECT_THROW(ReadFileContents(path, 100), EFOpenError);
    EXPECT_EQ(ReadFileContents(path, 101).size(), 101u);
}

} // namespace
