/*
 * Checks the memory helpers and the bitmap size arithmetic against values worked out by hand or
 * asked of the system separately. The size text and byte counts run through tables of edge cases,
 * while the write hint is judged by comparing buffer contents before and after it. Each bitmap row
 * feeds both BitmapBytes and NewBitmap, so the predicted count and the image really made must
 * agree.
 */
#include "toolkit/system/Memory.h"

#include "toolkit/system/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The cases sit where rounding changes the text. 10 * 1024 - 52 bytes is 9.949 KiB and gives 9.9,
// but one byte more is 9.9502, which rounds up to 10 and drops the decimal. 1023 * 1024 + 600
// would round to 1024 KiB, so it has to move up to 1 MiB.
TEST(MemorySizeText, ReadsAsPeopleWriteSizes) {
    struct TCase {
        std::uint64_t Bytes;
        const char* Text;
    } const cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {10 * 1024 - 52, "9.9 KiB"},
        {10 * 1024 - 51, "10 KiB"},
        {1023 * 1024 + 600, "1 MiB"},
        {std::uint64_t{65500} * 65500 * 4, "16 GiB"},
        {std::uint64_t{3} << 40, "3 TiB"},
        {std::numeric_limits<std::uint64_t>::max(), "16 EiB"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MemorySizeText(c.Bytes), c.Text) << c.Bytes;
    }
}

// Only a hint: fresh memory stays zero, written memory keeps its bytes, whatever the range's
// alignment, and nothing at all is no call.
TEST(PrepareForWriting, LeavesEveryByteAsItWas) {
    constexpr std::size_t kBytes = std::size_t{9} << 20;
    std::unique_ptr<unsigned char, void (*)(void*)> fresh(
        static_cast<unsigned char*>(std::calloc(kBytes, 1)), std::free);
    ASSERT_NE(fresh, nullptr);
    // The range starts at an odd offset and ends 903 bytes before the buffer does, so neither end
    // falls on a page boundary.
    PrepareForWriting(fresh.get() + 4097, kBytes - 5000);
    EXPECT_TRUE(
        std::all_of(fresh.get(), fresh.get() + kBytes, [](unsigned char b) { return b == 0; }));

    std::vector<unsigned char> written(kBytes);
    for (std::size_t i = 0; i < written.size(); ++i) {
        // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks alike; adding
        // i / 4096 makes neighbouring blocks differ, so a swapped one would show.
        written[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    }
    const std::vector<unsigned char> before = written;
    PrepareForWriting(written.data() + 13, written.size() - 13);
    PrepareForWriting(written.data(), 1);
    PrepareForWriting(nullptr, 0);
    EXPECT_EQ(written, before);
}

#ifdef Q_OS_WIN
// The machine is what the system's memory status says, asked here on our own.
TEST(SystemMemory, IsTheSystemsMemoryStatus) {
    MEMORYSTATUSEX before{};
    // The call fails unless dwLength holds the structure's size beforehand.
    before.dwLength = sizeof before;
    ASSERT_TRUE(GlobalMemoryStatusEx(&before));
    const TMemoryStatus machine = SystemMemory();
    // Free memory moves while the test runs, so a second reading brackets the helper's, with 64
    // MiB of slack; the physical total must match exactly.
    MEMORYSTATUSEX after{};
    after.dwLength = sizeof after;
    ASSERT_TRUE(GlobalMemoryStatusEx(&after));
    EXPECT_EQ(machine.Physical, before.ullTotalPhys);
    EXPECT_GE(machine.Available, std::min(before.ullAvailPhys, after.ullAvailPhys) -
                                     std::min(before.ullAvailPhys, std::uint64_t{64} << 20));
    EXPECT_LE(machine.Available,
              std::max(before.ullAvailPhys, after.ullAvailPhys) + (std::uint64_t{64} << 20));
    EXPECT_GT(machine.Available, 0u);
    EXPECT_LE(machine.Available, machine.Physical);
}
#endif

TEST(BitmapBytes, CountsRowsPaddedAsQImageKeepsThem) {
    // Marks a size that cannot be had, as distinct from 0 for an empty bitmap.
    constexpr std::uint64_t kCannot = std::numeric_limits<std::uint64_t>::max();
    struct TCase {
        const char* Name;
        int Width;
        int Height;
        QImage::Format Format;
        std::uint64_t Bytes;
    } const cases[] = {
        {"one pixel", 1, 1, QImage::Format_RGB32, 4},
        {"grey row padded to 32 bits", 3, 2, QImage::Format_Indexed8, 8},
        {"no width", 0, 5, QImage::Format_RGB32, 0},
        {"negative height", 5, -1, QImage::Format_RGB32, 0},
        {"largest JPEG", 65500, 65500, QImage::Format_RGB32, std::uint64_t{65500} * 65500 * 4},
        // QImage counts a row's bits in an int.
        {"a row of 2^31 bits", 1 << 26, 1, QImage::Format_RGB32, kCannot},
        {"a row just under", (1 << 26) - 1, 1, QImage::Format_RGB32, ((1ull << 26) - 1) * 4},
        {"a grey row of 2^31 bits", 1 << 28, 1, QImage::Format_Indexed8, kCannot},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BitmapBytes(c.Width, c.Height, c.Format), c.Bytes);
        const QImage image = NewBitmap(c.Width, c.Height, c.Format);
        // Both 0 and kCannot must yield a null image. The row just under the limit takes 268435452
        // bytes, 4 short of 256 MiB, so it is still allocated; the 65500-pixel square has only its
        // count checked.
        if (c.Bytes == 0 || c.Bytes == kCannot) {
            EXPECT_TRUE(image.isNull());
        } else if (c.Bytes <= (std::uint64_t{256} << 20)) {
            // Pages never touched cost nothing, so this much is there anywhere.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(std::uint64_t(image.sizeInBytes()), c.Bytes);
        }
    }
}

} // namespace
