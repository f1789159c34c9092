/*
 * Checks that a new bitmap has the asked size and format, starts with all its bytes at zero, and
 * is null when a side is zero or negative. The same test runs over small and large sizes, so that
 * each way of getting the memory is held to the same promise.
 */
#include "toolkit/system/Bitmap.h"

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
    // A row may be longer than its pixels but not shorter: 37 pixels of 32 bits need at least 148
    // bytes.
    EXPECT_GE(bitmap.bytesPerLine(), qsizetype(param.Width) * bitmap.depth() / 8);
    const uchar* bits = bitmap.constBits();
    std::size_t nonZero = 0;
    // sizeInBytes() is the row length times the height, so this walk takes in the padding too.
    // Counting first gives one failure with a total, not one for each byte.
    for (qsizetype i = 0; i < bitmap.sizeInBytes(); ++i) {
        nonZero += bits[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
}

// Makes the last part of the test's name, so each Name must be unique and hold only letters,
// digits or underscores.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
    return test.param.Name;
}

// From the allocator, and mapped from the system; a greyscale row whose width needs padding
// to whole words.
INSTANTIATE_TEST_SUITE_P(Sizes, NewBitmapSizes,
                         ::testing::Values(TBitmapCase{"Small", 37, 21, QImage::Format_RGB32},
                                           TBitmapCase{"Mapped", 1500, 1000, QImage::Format_RGB32},
                                           TBitmapCase{"MappedPaddedRows", 6001, 600,
                                                       QImage::Format_Indexed8}),
                         CaseName<TBitmapCase>);

TEST(NewBitmap, IsNullForNoPixels) {
    EXPECT_TRUE(NewBitmap(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(NewBitmap(10, -1, QImage::Format_RGB32).isNull());
}

} // namespace
