#include "toolkit/Bitmap.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct TBitmapCase {
    const char* Name;
    int Width;
    int Height;
    QImage::Format Format;
};

class NewBitmapSizes : public ::testing::TestWithParam<TBitmapCase> {};

// Every byte of every row, padding included, starts as zero.
TEST_P(NewBitmapSizes, StartsAllZeroWithTheAskedShape) {
    const TBitmapCase& param = GetParam();
    const QImage bitmap = NewBitmap(param.Width, param.Height, param.Format);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), QSize(param.Width, param.Height));
    EXPECT_EQ(bitmap.format(), param.Format);
    EXPECT_GE(bitmap.bytesPerLine(), qsizetype(param.Width) * bitmap.depth() / 8);
    const uchar* bits = bitmap.constBits();
    std::size_t nonZero = 0;
    for (qsizetype i = 0; i < bitmap.sizeInBytes(); ++i) {
        nonZero += bits[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
}

// What is written at once, while the pages may still be faulted in behind the writer, stays
// written: every page gets its own mark straight away, and all marks must be there after.
TEST_P(NewBitmapSizes, KeepsWhatIsWrittenAtOnce) {
    const TBitmapCase& param = GetParam();
    QImage bitmap = NewBitmap(param.Width, param.Height, param.Format);
    ASSERT_FALSE(bitmap.isNull());
    uchar* bits = bitmap.bits();
    const qsizetype size = bitmap.sizeInBytes();
    // The first byte of every page, from the end, where helpers working from the top arrive
    // last, so that the two meet somewhere on the way.
    const qsizetype pages = (size + 4095) / 4096;
    auto mark = [](qsizetype page) {
        return static_cast<uchar>(1 + page % 251);
    };
    for (qsizetype page = pages - 1; page >= 0; --page) {
        bits[page * 4096] = mark(page);
    }
    const QImage kept = bitmap; // a shallow copy must not end the mapping early either
    bitmap = QImage();
    const uchar* seen = kept.constBits();
    std::size_t lost = 0;
    for (qsizetype page = 0; page < pages; ++page) {
        lost += seen[page * 4096] != mark(page);
    }
    EXPECT_EQ(lost, 0u);
}

template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
    return test.param.Name;
}

// From the allocator, from the system below the size that gets helpers, and with helpers; a
// greyscale row whose width needs padding to whole words.
INSTANTIATE_TEST_SUITE_P(
    Sizes, NewBitmapSizes,
    ::testing::Values(TBitmapCase{"Small", 37, 21, QImage::Format_RGB32},
                      TBitmapCase{"MappedBelowHelpers", 1500, 1000, QImage::Format_RGB32},
                      TBitmapCase{"MappedWithHelpers", 4000, 3000, QImage::Format_RGB32},
                      TBitmapCase{"PaddedRowsWithHelpers", 6001, 6000, QImage::Format_Indexed8}),
    CaseName<TBitmapCase>);

TEST(NewBitmap, IsNullForNoPixels) {
    EXPECT_TRUE(NewBitmap(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(NewBitmap(10, -1, QImage::Format_RGB32).isNull());
}

} // namespace
