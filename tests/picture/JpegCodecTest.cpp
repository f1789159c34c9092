/*
 * Exercises the JPEG header reader and the one-thread and two-thread decoders, on files encoded in
 * memory and on a folder of real ones. The usual path is Encode, then HeaderOf, then a TBitmap
 * built from that info, then a decode into its Target: the header comes first because it gives the
 * size, pixel format and working memory. Results are compared with the source through CompareRows,
 * with an outside reference through ComparePictures, or byte for byte with another decode. A
 * return of 0 means a picture; other codes are libjpeg's own or, from kJpegErrOwnBase up, the
 * codec's.
 */
#include "JpegCodec.h"

#include "JpegFixtures.h"
#include "RequiredTools.h"
#include "TargetBitmap.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

// jerror.h after jpeglib.h: jconfig.h decides which codes jerror.h lists (the arithmetic-coding
// ones), and the other way round every code from JWRN_BOGUS_ICC on is wrong.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

struct TDifference {
    // Max is the worst single channel of a single pixel, Mean the average over every channel
    // compared. Tests use both: Max finds one wrong pixel, Mean finds a small shift spread over
    // the whole picture.
    int Max = 0;
    double Mean = 0;
};

// Takes rows firstRow up to but not including endRow, so a damaged picture can be judged in parts:
// 0 to 16 above a cut, 56 to 64 below it. The bitmap must be at least as wide as the source and
// hold the rows asked for.
static TDifference CompareRows(const TBitmap& bitmap, const TSourceImage& source, int firstRow,
                               int endRow) {
    TDifference difference;
    long long sum = 0;
    long long count = 0;
    for (int y = firstRow; y < endRow; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            const auto got = bitmap.Rgb(x, y);
            const auto want = ExpectedRgb(source, x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got[c] - want[c]);
                difference.Max = std::max(difference.Max, d);
                sum += d;
                ++count;
            }
        }
    }
    // An empty row range leaves count at 0. Dividing would then give NaN, and a comparison such as
    // EXPECT_LT fails on NaN.
    difference.Mean = count != 0 ? double(sum) / double(count) : 0;
    return difference;
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so cannot
// stand in a function that returns one. After a failure the caller goes on with whatever info
// holds.
static TJpegInfo HeaderOf(const std::vector<unsigned char>& bytes) {
    TJpegInfo info;
    EXPECT_EQ(ReadJpegHeader(bytes.data(), bytes.size(), info), 0);
    return info;
}

// ---------------------------------------------------------------------------------------------
// Header

struct THeaderCase {
    const char* Name;
    // Samples a pixel in the source: 1 for grey, 3 for colour, 4 for ink. It has to agree with
    // Options.FileSpace where a case sets one.
    int Components;
    TEncodeOptions Options;
    bool Grayscale;
    bool MultiScan;
};

TEST(JpegHeader, ReportsSizeColourAndScans) {
    const THeaderCase cases[] = {
        {"colour baseline", 3, {}, false, false},
        {"colour progressive", 3, {.Progressive = true}, false, true},
        {"colour arithmetic", 3, {.Arithmetic = true}, false, false},
        {"colour arithmetic progressive",
         3,
         {.Progressive = true, .Arithmetic = true},
         false,
         true},
        {"grey baseline", 1, {.FileSpace = JCS_GRAYSCALE}, true, false},
        {"grey progressive", 1, {.FileSpace = JCS_GRAYSCALE, .Progressive = true}, true, true},
        {"ink with Adobe marker", 4, {.FileSpace = JCS_CMYK}, false, false},
        {"ink as YCCK", 4, {.FileSpace = JCS_YCCK}, false, false},
    };
    for (const THeaderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // 37 x 23 is a multiple of 8 in neither direction, so a header reader that reported the
        // size padded to whole blocks, 40 x 24, would fail.
        const TEncoded file = Encode(Ramps(37, 23, c.Components), c.Options);
        TJpegInfo info;
        ASSERT_EQ(ReadJpegHeader(file.Bytes.data(), file.Bytes.size(), info), 0);
        EXPECT_EQ(info.Width, 37);
        EXPECT_EQ(info.Height, 23);
        EXPECT_EQ(info.Grayscale, c.Grayscale);
        EXPECT_EQ(info.MultiScan, c.MultiScan);
        // Only grey files get the indexed format. Ink files have four components but are still
        // written as Bgra32, like colour ones.
        EXPECT_EQ(PixelsFor(info), c.Grayscale ? TJpegPixels::Indexed8 : TJpegPixels::Bgra32);
    }
}

// What libjpeg keeps for the whole picture of a multi-scan file: every coefficient of every
// 8x8 block of every component, the blocks counted in whole MCUs.
static std::uint64_t CoefficientBytes(int width, int height, int components, bool subsampled) {
    // Rounds up twice: pixels to blocks, then blocks to whole MCUs. For a width of 17 in a 4:2:0
    // file, the first component has (17 + 7) / 8 = 3 blocks, raised to 4 because an MCU takes two
    // across; the others have (17 + 15) / 16 = 2 blocks. Both come to two MCUs.
    auto blocks = [](int pixels, int scale, int samp) {
        const int perBlock = 8 * scale;
        const std::uint64_t count = std::uint64_t((pixels + perBlock - 1) / perBlock);
        return (count + samp - 1) / samp * samp;
    };
    std::uint64_t bytes = 0;
    for (int c = 0; c < components; ++c) {
        // libjpeg's 4:2:0 default gives the first component 2x2 sampling, the others 1x1.
        const bool full = subsampled && c == 0;
        // In a subsampled file the later components are stored at half size, so one of their
        // 8-sample blocks spans 16 pixels, which is scale 2. The first component keeps scale 1 but
        // puts two blocks in each direction of an MCU.
        const int samp = full ? 2 : 1;
        const int scale = subsampled && !full ? 2 : 1;
        // A block is 64 coefficients of two bytes each, 128 bytes. The count is 64 bits wide
        // because the largest picture needs it: 8188 x 8188 blocks x 128 is about 8.6 thousand
        // million bytes for one full-size component. A 1001 x 77 grey file needs 126 x 10 x 128 =
        // 161,280.
        bytes += blocks(width, scale, samp) * blocks(height, scale, samp) * 128;
    }
    return bytes;
}

// Any size libjpeg accepts is read, up to its 65500 x 65500; the working memory grows with the
// picture, and by the whole coefficient buffer for multi-scan files.
TEST(JpegHeader, ReadsEverySizeLibjpegAcceptsWithTheMemoryItsDecodingTakes) {
    struct TCase {
        const char* Name;
        int Components;
        TEncodeOptions Options;
        int Width;
        int Height;
    } const cases[] = {
        {"baseline beyond 2^28 pixels", 3, {}, 16384, 16385},
        {"baseline, the largest", 3, {}, 65500, 65500},
        {"100 megapixels progressive", 3, {.Progressive = true}, 12500, 8000},
        {"progressive 4:2:0, the largest",
         3,
         {.Subsampled = true, .Progressive = true},
         65500,
         65500},
        {"progressive ink, the largest",
         4,
         {.FileSpace = JCS_CMYK, .Progressive = true},
         65500,
         65500},
        {"grey progressive, odd size",
         1,
         {.FileSpace = JCS_GRAYSCALE, .Progressive = true},
         1001,
         77},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the header is read here, so a 16 x 16 file with another size written into its frame
        // will do. That lets sizes of thousands of millions of pixels be tested without encoding
        // them.
        const auto bytes =
            WithFrameSize(Encode(Ramps(16, 16, c.Components), c.Options).Bytes, c.Width, c.Height);
        TJpegInfo info;
        ASSERT_EQ(ReadJpegHeader(bytes.data(), bytes.size(), info), 0);
        EXPECT_EQ(info.Width, c.Width);
        EXPECT_EQ(info.Height, c.Height);
        // Row buffers: a few dozen rows of the picture's width, never its area.
        const std::uint64_t rows = std::uint64_t{512} * c.Width * c.Components;
        // Only multi-scan files keep coefficients for the whole picture. Baseline files get 0
        // here, so their estimate has to fit in the row allowance alone, even at 65500 x 65500.
        const std::uint64_t coefficients =
            info.MultiScan ? CoefficientBytes(c.Width, c.Height, c.Components, c.Options.Subsampled)
                           : 0;
        EXPECT_EQ(info.MultiScan, c.Options.Progressive);
        // The estimate is held from both sides. Too low, and a decode limited to it would run out
        // of memory; too high, and files that fit would be refused. The margin above the
        // coefficients is the row allowance, 512 x 65500 x 3 or about 100 MB for the widest colour
        // file, plus 1 MiB that does not depend on the size.
        EXPECT_GE(info.WorkingBytes, coefficients);
        EXPECT_LE(info.WorkingBytes, coefficients + rows + (std::uint64_t{1} << 20));
    }
}

// A decode held to a memory limit stops at the header when libjpeg's working memory is over it,
// and runs when the limit is what the header said: the estimate is never short of what libjpeg
// really takes, or libjpeg itself would stop with JERR_NO_BACKING_STORE.
TEST(JpegDecode, HoldsLibjpegToTheMemoryLimit) {
    const struct {
        const char* Name;
        int Components;
        TEncodeOptions Options;
    } files[] = {
        {"baseline", 3, {}},
        {"progressive", 3, {.Progressive = true}},
        {"progressive 4:2:0", 3, {.Subsampled = true, .Progressive = true}},
        {"grey progressive", 1, {.FileSpace = JCS_GRAYSCALE, .Progressive = true}},
        {"ink progressive", 4, {.FileSpace = JCS_YCCK, .Progressive = true}},
        {"arithmetic progressive", 3, {.Progressive = true, .Arithmetic = true}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Name);
        const auto bytes = Encode(Ramps(300, 200, file.Components), file.Options).Bytes;
        const TJpegInfo info = HeaderOf(bytes);
        TBitmap refused(info);
        // One byte under the estimate must be refused and the estimate itself accepted below, so
        // the limit is inclusive and the comparison cannot drift by one unnoticed.
        EXPECT_EQ(DecodeJpeg(bytes.data(), bytes.size(), refused.Target,
                             {.MaxMemory = info.WorkingBytes - 1}),
                  kJpegErrTooLarge);
        // The refusal has to come before the first row is written. A caller may then treat the
        // target as unchanged after kJpegErrTooLarge.
        EXPECT_TRUE(refused.Untouched());
        TBitmap decoded(info);
        EXPECT_EQ(DecodeJpeg(bytes.data(), bytes.size(), decoded.Target,
                             {.MaxMemory = info.WorkingBytes}),
                  0);
        decoded.ExpectWellFormed();
    }
}

TEST(JpegDecode, RefusesAHugeProgressiveFileBeforeWriting) {
    const auto bytes =
        WithFrameSize(Encode(Ramps(16, 16, 3), {.Progressive = true}).Bytes, 30000, 20000);
    const TJpegInfo info = HeaderOf(bytes);
    // Checks that the case tests what it claims to. Three full-size components of 3750 x 2500
    // blocks x 128 bytes come to 3.6 thousand million bytes, well over the limit of 1 GiB used
    // below.
    ASSERT_GT(info.WorkingBytes, std::uint64_t{1} << 30);
    // A target that claims the size: the decode must stop at the header, not start writing.
    unsigned char pixel[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // Size, stride and format all agree with the header, so the target itself gives no ground for
    // kJpegErrBadTarget, and the code returned has to come from the memory limit.
    TJpegTarget target{pixel, 30000 * 4, 30000, 20000, TJpegPixels::Bgra32, nullptr, 0};
    EXPECT_EQ(DecodeJpeg(bytes.data(), bytes.size(), target, {.MaxMemory = std::uint64_t{1} << 30}),
              kJpegErrTooLarge);
    EXPECT_EQ(pixel[0], kUntouched);
}

// ---------------------------------------------------------------------------------------------
// Decoding synthetic files

struct TRoundTripCase {
    // Becomes part of the gtest test name, so it may hold only letters and digits and must differ
    // from the others in the list.
    const char* Name;
    int Components;
    TEncodeOptions Options;
    int Tolerance; // largest difference to the source on any channel
};

// gtest finds this function by the argument's type and uses it to show a parameter. Without it, it
// would print the struct as raw bytes.
void PrintTo(const TRoundTripCase& c, std::ostream* out) {
    *out << c.Name;
}

// Both TEST_P bodies below run for every entry of the instantiation, so a new entry gets the
// comparison with the source and the check of prepared bands together.
class JpegRoundTrip : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(JpegRoundTrip, MatchesTheSourceWithinJpegLoss) {
    const TRoundTripCase& c = GetParam();
    // 53 and 41 are not multiples of 8, so the last blocks are cut at the right and bottom edges
    // and the decoder must drop their padding.
    const TSourceImage source = Ramps(53, 41, c.Components);
    const TEncoded file = Encode(source, c.Options);
    const TJpegInfo info = HeaderOf(file.Bytes);
    TBitmap bitmap(info);

    ASSERT_EQ(DecodeJpeg(file.Bytes.data(), file.Bytes.size(), bitmap.Target), 0);

    bitmap.ExpectWellFormed();
    const TDifference difference = CompareRows(bitmap, source, 0, source.Height);
    // The two bounds catch different faults. A picture off by 2 on every channel would pass a
    // tolerance of 6 but fail the mean of 1.5, while one badly wrong pixel hardly moves the mean
    // and fails the maximum.
    EXPECT_LE(difference.Max, c.Tolerance);
    EXPECT_LT(difference.Mean, 1.5);
}

// The subsampled case is allowed 10 where other colour files get 6, because one chroma sample is
// shared by 2 x 2 pixels and the source's ramps are smoothed across them. The lambda at the end
// takes each test's name from the case.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegRoundTrip,
    testing::Values(
        TRoundTripCase{"RgbBaseline", 3, {}, 6},
        TRoundTripCase{"RgbSubsampled", 3, {.Subsampled = true}, 10},
        TRoundTripCase{"RgbInRgbSpace", 3, {.FileSpace = JCS_RGB}, 6},
        TRoundTripCase{"RgbProgressive", 3, {.Progressive = true}, 6},
        TRoundTripCase{"RgbArithmetic", 3, {.Arithmetic = true}, 6},
        TRoundTripCase{"RgbArithmeticProgressive", 3, {.Progressive = true, .Arithmetic = true}, 6},
        TRoundTripCase{"RgbRestartEveryRow", 3, {.RestartRows = 1}, 6},
        TRoundTripCase{"GreyBaseline", 1, {.FileSpace = JCS_GRAYSCALE}, 4},
        TRoundTripCase{"GreyProgressive", 1, {.FileSpace = JCS_GRAYSCALE, .Progressive = true}, 4},
        TRoundTripCase{"GreyRestart", 1, {.FileSpace = JCS_GRAYSCALE, .RestartRows = 2}, 4},
        TRoundTripCase{"InkAdobe", 4, {.FileSpace = JCS_CMYK}, 6},
        TRoundTripCase{"InkPlain", 4, {.FileSpace = JCS_CMYK, .AdobeMarker = false}, 6},
        TRoundTripCase{"InkYcck", 4, {.FileSpace = JCS_YCCK}, 6},
        TRoundTripCase{"InkYcckProgressive", 4, {.FileSpace = JCS_YCCK, .Progressive = true}, 6}),
    [](const testing::TestParamInfo<TRoundTripCase>& param) { return param.param.Name; });

// Bands of whole rows, the last one's padding aside. Wide enough that a band holds several
// rows and the picture several bands.
TEST_P(JpegRoundTrip, PreparesEveryRowOnceInOrderBeforeWritingIt) {
    const TRoundTripCase& c = GetParam();
    const TEncoded file = Encode(Ramps(3001, 300, c.Components), c.Options);
    const TJpegInfo info = HeaderOf(file.Bytes);
    TBitmap plain(info);
    ASSERT_EQ(DecodeJpeg(file.Bytes.data(), file.Bytes.size(), plain.Target), 0);
    TBitmap prepared(info);
    prepared.Target.PrepareRows = RecordBand;
    // The record is a global shared with the RecordBand callback and by every case. It is cleared
    // right before the decode it should describe; bands left from an earlier case would break the
    // chain followed below.
    gPrepared = {};

    ASSERT_EQ(DecodeJpeg(file.Bytes.data(), file.Bytes.size(), prepared.Target), 0);

    EXPECT_EQ(prepared.Bytes, plain.Bytes) << "preparing changed what was decoded";
    EXPECT_FALSE(gPrepared.WrittenBefore) << "a band prepared after rows of it were written";
    // With fewer bands the order between them would hardly be tested, and with none the loop below
    // would check nothing.
    ASSERT_GT(gPrepared.Bands.size(), 2u);
    const unsigned char* next = prepared.Target.Pixels;
    for (const auto& [first, bytes] : gPrepared.Bands) {
        EXPECT_EQ(first, next) << "bands not one after the other";
        // A band's byte count leaves out the padding of its last row, so that padding is added to
        // reach the next row. With 3001 bytes a row and a stride of 3004, a band of two rows has
        // 3004 + 3001 = 6005 bytes, and the next band must start at 6005 + 3 = 6008, two strides
        // further on. A gap, an overlap or a repeat makes first differ from next.
        next = first + bytes + (prepared.Target.Stride - prepared.RowBytes);
    }
    // The loop proves only that the bands touch each other. This proves that they reach the end: a
    // missing last band would otherwise go unnoticed.
    EXPECT_EQ(next, prepared.Row(info.Height - 1) + prepared.Target.Stride)
        << "the bands do not end with the last row";
}

// Flat 16x16 blocks of known ink: a flat block survives JPEG almost exactly, so the colour
// conversion itself is what is checked, both for Adobe's inverted ink and for plain ink.
TEST(JpegInk, KnownColoursComeOutRight) {
    struct TInk {
        const char* Name;
        // Here 0 is no ink and 255 full ink, whichever way the file stores it. Each expected
        // channel is (255 - ink) x (255 - black) / 255. For orange, with black 51: red 255 x 204 /
        // 255 = 204, green 153 x 204 / 255 = 122, blue 51 x 204 / 255 = 41.
        std::array<int, 4> Cmyk;
        std::array<int, 3> Rgb;
    } const inks[] = {
        {"paper", {0, 0, 0, 0}, {255, 255, 255}},
        {"black", {0, 0, 0, 255}, {0, 0, 0}},
        {"red", {0, 255, 255, 0}, {255, 0, 0}},
        {"green", {255, 0, 255, 0}, {0, 255, 0}},
        {"blue", {255, 255, 0, 0}, {0, 0, 255}},
        {"half black", {0, 0, 0, 128}, {127, 127, 127}},
        {"cyan on half black", {255, 0, 0, 128}, {0, 127, 127}},
        {"orange", {0, 102, 204, 51}, {204, 122, 41}},
    };
    // A 16-pixel square contains whole 8 x 8 blocks only, so no block mixes two inks and no colour
    // bleeds into its neighbour.
    constexpr int kBlock = 16;
    const int count = static_cast<int>(std::size(inks));
    TSourceImage source{kBlock * count, kBlock, 4, {}};
    for (int y = 0; y < kBlock; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            // The picture is one row of squares, and x / kBlock picks the ink: x = 37 gives 37 /
            // 16 = 2, red. The four ink samples of a pixel are stored next to each other.
            for (int ink : inks[x / kBlock].Cmyk) {
                source.Samples.push_back(static_cast<unsigned char>(ink));
            }
        }
    }
    const struct {
        const char* Name;
        TEncodeOptions Options;
    } files[] = {
        {"Adobe CMYK", {.FileSpace = JCS_CMYK, .Quality = 100}},
        {"plain CMYK", {.FileSpace = JCS_CMYK, .AdobeMarker = false, .Quality = 100}},
        {"Adobe YCCK", {.FileSpace = JCS_YCCK, .Quality = 100}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Name);
        const TEncoded encoded = Encode(source, file.Options);
        TBitmap bitmap(HeaderOf(encoded.Bytes));
        ASSERT_EQ(DecodeJpeg(encoded.Bytes.data(), encoded.Bytes.size(), bitmap.Target), 0);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(inks[i].Name);
            // Reads the middle of the square: for ink 2, x = 2 x 16 + 8 = 40 and y = 8.
            const auto got = bitmap.Rgb(i * kBlock + kBlock / 2, kBlock / 2);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[c], inks[i].Rgb[c], 2) << "channel " << c;
            }
        }
    }
}

TEST(JpegGrey, PaletteIsOpaqueGreysFromBlackToWhite) {
    const TEncoded file = Encode(Ramps(64, 8, 1), {.FileSpace = JCS_GRAYSCALE});
    TBitmap bitmap(HeaderOf(file.Bytes));
    ASSERT_EQ(DecodeJpeg(file.Bytes.data(), file.Bytes.size(), bitmap.Target), 0);

    // Grey pixels are indexes into these 236 entries, not grey levels. 256 levels do not fit, so
    // the step between entries is sometimes more than 1, and code that took an index for a level
    // would come out too dark.
    ASSERT_EQ(bitmap.Target.ColourCount, 236);
    EXPECT_EQ(bitmap.Palette[0], 0xFF000000u);
    EXPECT_EQ(bitmap.Palette[235], 0xFFFFFFFFu);
    for (int i = 1; i < 236; ++i) {
        const std::uint32_t c = bitmap.Palette[i];
        const std::uint32_t grey = c & 0xFF;
        // The entry is rebuilt from its lowest byte, which checks full alpha and equal red, green
        // and blue in one comparison. The next check wants strictly rising greys, so no entry is
        // wasted on a duplicate.
        EXPECT_EQ(c, 0xFF000000u | grey << 16 | grey << 8 | grey) << "entry " << i;
        EXPECT_GT(grey, bitmap.Palette[i - 1] & 0xFF) << "entry " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Targets that cannot hold the picture

TEST(JpegTarget, RefusesATargetThatDoesNotFitWithoutWriting) {
    const TEncoded colour = Encode(Ramps(20, 10, 3));
    const TEncoded grey = Encode(Ramps(20, 10, 1), {.FileSpace = JCS_GRAYSCALE});
    struct TCase {
        const char* Name;
        const TEncoded* File;
        // Changes one property of a target that otherwise fits, so a refusal can have only that
        // cause. The first case sets the stride to exactly 20 x 4 = 80 bytes and must succeed,
        // which together with the 79-byte case fixes the boundary.
        void (*Spoil)(TJpegTarget&);
        int Code;
    } const cases[] = {
        {"rows exactly as long as needed", &colour, [](TJpegTarget& t) { t.Stride = 20 * 4; }, 0},
        {"no pixels", &colour, [](TJpegTarget& t) { t.Pixels = nullptr; }, kJpegErrBadTarget},
        {"stride one byte short", &colour, [](TJpegTarget& t) { t.Stride = 20 * 4 - 1; },
         kJpegErrBadTarget},
        {"negative stride", &colour, [](TJpegTarget& t) { t.Stride = -20 * 4; }, kJpegErrBadTarget},
        {"one column narrower", &colour, [](TJpegTarget& t) { t.Width = 19; }, kJpegErrBadTarget},
        {"one row lower", &colour, [](TJpegTarget& t) { t.Height = 9; }, kJpegErrBadTarget},
        {"indexed for a colour file", &colour,
         [](TJpegTarget& t) { t.Format = TJpegPixels::Indexed8; }, kJpegErrBadTarget},
        {"colour for a grey file", &grey, [](TJpegTarget& t) { t.Format = TJpegPixels::Bgra32; },
         kJpegErrBadTarget},
        {"grey without a palette", &grey, [](TJpegTarget& t) { t.Palette = nullptr; },
         kJpegErrBadTarget},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Allocated for the largest layout, so a decode that ignored the check would show by
        // writing rather than by crashing.
        TJpegInfo info = HeaderOf(c.File->Bytes);
        info.Grayscale = false;
        TBitmap bitmap(info);
        // Puts back the format the file really needs, after the larger allocation and before
        // Spoil. Left at Bgra32, a grey file would be refused for its format, and the case without
        // a palette would prove nothing.
        bitmap.Target.Format = PixelsFor(HeaderOf(c.File->Bytes));
        c.Spoil(bitmap.Target);
        EXPECT_EQ(DecodeJpeg(c.File->Bytes.data(), c.File->Bytes.size(), bitmap.Target), c.Code);
        if (c.Code != 0) {
            EXPECT_TRUE(bitmap.Untouched());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Malformed input: which error libjpeg reports

// The second scan of a progressive file made to send DC and AC coefficients together, which only
// sequential files may do. The header (up to the first scan) is still fine.

TEST(JpegErrors, MalformedFilesFailWithLibjpegsCode) {
    // The cut cases are prefixes of this one good file. Where the cut falls decides the code:
    // before a frame header has been read it is JERR_NO_IMAGE, after the frame header but before a
    // scan it is JERR_SOF_NO_SOS.
    const std::vector<unsigned char> good = Encode(Ramps(32, 32, 3)).Bytes;
    const std::vector<unsigned char> progressive =
        Encode(Ramps(32, 32, 3), {.Progressive = true}).Bytes;
    const std::size_t sos = FindMarker(good, 0xDA);
    // 0xDB marks a quantisation table. With 8-bit entries its segment takes 2 + 2 + 1 + 64 = 69
    // bytes, so a cut 30 bytes after the marker falls inside the table.
    const std::size_t dqt = FindMarker(good, 0xDB);
    ASSERT_NE(sos, std::string::npos);
    ASSERT_NE(dqt, std::string::npos);
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D};
    struct TCase {
        const char* Name;
        std::vector<unsigned char> Bytes;
        // The two codes differ where the header is sound and the damage lies in what a scan needs:
        // the header reader returns 0 and only the decode fails.
        int HeaderCode;
        int DecodeCode;
    } const cases[] = {
        {"empty", {}, JERR_INPUT_EMPTY, JERR_INPUT_EMPTY},
        {"PNG signature", {std::begin(png), std::end(png)}, JERR_NO_SOI, JERR_NO_SOI},
        {"only the SOI marker", {good.begin(), good.begin() + 2}, JERR_NO_IMAGE, JERR_NO_IMAGE},
        {"cut inside a quantisation table",
         {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(dqt + 30)},
         JERR_NO_IMAGE,
         JERR_NO_IMAGE},
        {"cut before the scan",
         {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos)},
         JERR_SOF_NO_SOS,
         JERR_SOF_NO_SOS},
        {"scan uses an undefined Huffman table", WithUndefinedHuffmanTable(good), 0,
         JERR_NO_HUFF_TABLE},
        {"later scan breaks the progression", WithBadSecondScan(progressive), 0,
         JERR_BAD_PROGRESSION},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts from values none of these files would give, so that a reader which wrote to info
        // before failing is noticed. Callers can rely on info keeping its old contents after an
        // error.
        TJpegInfo info{7, 5, true, true};
        EXPECT_EQ(ReadJpegHeader(c.Bytes.data(), c.Bytes.size(), info), c.HeaderCode);
        if (c.HeaderCode != 0) {
            EXPECT_EQ(info.Width, 7) << "info changed on failure";
            EXPECT_TRUE(info.Grayscale) << "info changed on failure";
        }
        // The target fits the 32 x 32 files, so the cases that get past the header reach the scan
        // data instead of stopping at kJpegErrBadTarget.
        TJpegInfo good32{32, 32, false, false};
        TBitmap bitmap(good32);
        EXPECT_EQ(DecodeJpeg(c.Bytes.data(), c.Bytes.size(), bitmap.Target), c.DecodeCode);
    }
}

TEST(JpegErrors, NullDataIsAnEmptyFile) {
    TJpegInfo info;
    EXPECT_EQ(ReadJpegHeader(nullptr, 0, info), JERR_INPUT_EMPTY);
    TBitmap bitmap(TJpegInfo{4, 4, false, false});
    EXPECT_EQ(DecodeJpeg(nullptr, 0, bitmap.Target), JERR_INPUT_EMPTY);
    EXPECT_TRUE(bitmap.Untouched());
}

// Every cut of the header must fail cleanly with some libjpeg code, never succeed or crash.
TEST(JpegErrors, EveryCutOfTheHeaderFails) {
    const std::vector<unsigned char> good = Encode(Ramps(16, 16, 3), {.Progressive = true}).Bytes;
    const std::size_t sos = FindMarker(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    std::map<int, int> codes;
    // The last prefix tried has sos + 3 bytes: the scan marker and one of its two length bytes.
    // Every prefix therefore stops short of a complete scan header.
    for (std::size_t cut = 0; cut < sos + 4; ++cut) {
        SCOPED_TRACE(cut);
        TJpegInfo info;
        const int code = ReadJpegHeader(good.data(), cut, info);
        EXPECT_GT(code, 0);
        // The code must be one of libjpeg's. The codec's own codes start at kJpegErrOwnBase and
        // would mean that a short file was taken for a limit or a target problem.
        EXPECT_LT(code, kJpegErrOwnBase);
        // The tally is printed but not asserted, so another libjpeg may spread the codes
        // differently without failing the test.
        ++codes[code];
    }
    for (const auto& [code, count] : codes) {
        std::printf("header cut: %d times code %d (%s)\n", count, code, JpegErrorText(code));
    }
}

TEST(JpegErrors, TruncatedScanDecodesTheRowsThatArrived) {
    const TSourceImage source = Ramps(48, 64, 3);
    const std::vector<unsigned char> good = Encode(source).Bytes;
    const std::size_t sos = FindMarker(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    // Keep the header and the first half of the scan data.
    const std::size_t cut = sos + (good.size() - sos) / 2;
    const std::vector<unsigned char> truncated(good.begin(),
                                               good.begin() + static_cast<std::ptrdiff_t>(cut));
    TBitmap bitmap(HeaderOf(truncated));

    // Data that ends inside a scan is a warning to libjpeg, not an error, so the decode reports
    // success. A caller cannot tell from the code alone that part of the picture is missing.
    EXPECT_EQ(DecodeJpeg(truncated.data(), truncated.size(), bitmap.Target), 0);

    bitmap.ExpectWellFormed(); // libjpeg fills the rows past the end itself
    EXPECT_LE(CompareRows(bitmap, source, 0, 16).Max, 6) << "rows before the cut";
    // Makes sure the cut really took rows away. If the last rows still matched the source, the
    // success above would say nothing about missing data.
    EXPECT_GT(CompareRows(bitmap, source, 56, 64).Max, 20) << "rows after the cut are not data";
}

TEST(JpegErrors, CorruptScanDataIsOnlyAWarning) {
    const TSourceImage source = Ramps(48, 64, 3);
    std::vector<unsigned char> bytes = Encode(source).Bytes;
    const std::size_t sos = FindMarker(bytes, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    const std::size_t middle = sos + (bytes.size() - sos) / 2;
    for (std::size_t i = middle; i < middle + 16; ++i) {
        // Overwrites 16 bytes in the middle of the scan with a fixed pattern, so each run meets
        // the same damage. Huffman codes have no fixed length, so one wrong byte can upset
        // everything decoded after it; that is why only the first 8 rows are compared below.
        bytes[i] = static_cast<unsigned char>(i * 37);
    }
    TBitmap bitmap(HeaderOf(bytes));

    EXPECT_EQ(DecodeJpeg(bytes.data(), bytes.size(), bitmap.Target), 0);

    bitmap.ExpectWellFormed();
    EXPECT_LE(CompareRows(bitmap, source, 0, 8).Max, 6) << "rows before the damage";
}

// ---------------------------------------------------------------------------------------------
// Two threads

// Narrow and tall, so that even the 1/8 decode has rows enough to be split; noise over ramps,
// so that a row taken from the wrong place, or context rows missing at the seam, show.
static TSourceImage Textured(int width, int height, int components) {
    TSourceImage image = Ramps(width, height, components);
    std::uint32_t state = 12345;
    for (unsigned char& sample : image.Samples) {
        // A linear congruential generator: unsigned arithmetic wraps by definition and the start
        // value is fixed, so the texture is the same in each run. The top five bits are used, 0 to
        // 31, because the low bits of such a generator repeat quickly. The sum wraps at 256: 250 +
        // 31 = 281 becomes 25.
        state = state * 1664525u + 1013904223u;
        sample = static_cast<unsigned char>((sample + (state >> 27)) & 0xFF);
    }
    return image;
}

struct TSplitCase {
    const char* Name;
    int Components;
    TEncodeOptions Options;
    int Decoders; // how many the two-thread decode should use
};

TEST(JpegTwoThreads, WritesWhatOneDecodeWritesAtEveryScaleAndTurn) {
    const TSplitCase cases[] = {
        {"Rgb444", 3, {}, 2},
        {"Rgb420", 3, {.Subsampled = true}, 2},
        {"Rgb420Restarts", 3, {.Subsampled = true, .RestartRows = 3}, 2},
        {"RgbInRgbSpace", 3, {.FileSpace = JCS_RGB}, 2},
        {"InkAdobe", 4, {.FileSpace = JCS_CMYK}, 2},
        {"Arithmetic420", 3, {.Subsampled = true, .Arithmetic = true}, 2},
        {"Progressive", 3, {.Subsampled = true, .Progressive = true}, 1},
        {"Grey", 1, {.FileSpace = JCS_GRAYSCALE}, 1},
    };
    for (const TSplitCase& c : cases) {
        // EXIF orientation values: 1 is upright, 3 a half turn, 6 and 8 quarter turns, 2 and 5
        // mirrored. A turn changes where a decoded row lands in the target, so the place where two
        // decoders meet is tested along rows and along columns.
        for (const int orientation : {1, 3, 6, 8, 2, 5}) {
            TEncodeOptions options = c.Options;
            options.App1 = {ExifBody(orientation)};
            const TEncoded file = Encode(Textured(40, 4200, c.Components), options);
            for (const int scale : {1, 2, 4, 8}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << ", orientation " << orientation << ", 1/" << scale);
                TJpegInfo info = HeaderOf(file.Bytes);
                // The header gives the full size, and the target must have the scaled one, so both
                // sides are scaled before the bitmap is built. At 1/8, 40 x 4200 becomes 5 x 525.
                info.Width = JpegScaledSide(info.Width, scale);
                info.Height = JpegScaledSide(info.Height, scale);
                TBitmap one(info);
                one.Target.ScaleDenom = scale;
                TBitmap two(info);
                two.Target.ScaleDenom = scale;
                int decoders = 0;

                ASSERT_EQ(DecodeJpeg(file.Bytes.data(), file.Bytes.size(), one.Target), 0);
                ASSERT_EQ(DecodeJpegOnTwoThreads(file.Bytes.data(), file.Bytes.size(), two.Target,
                                                 {}, &decoders),
                          0);

                // Equal pictures alone would prove little, since falling back to one decoder gives
                // them too. The count shows that the split took place, and that progressive and
                // grey files stay with one decoder.
                EXPECT_EQ(decoders, c.Decoders);
                EXPECT_TRUE(two.Bytes == one.Bytes) << "the two parts differ from one decode";
                EXPECT_EQ(two.Palette, one.Palette);
                EXPECT_EQ(two.Target.ColourCount, one.Target.ColourCount);
            }
        }
    }
}

// Damage read by both decoders, and an end that comes early, come out as in one decode.
TEST(JpegTwoThreads, DamagedAndCutFilesComeOutAsInOneDecode) {
    const std::vector<unsigned char> good =
        Encode(Textured(40, 4200, 3), {.Subsampled = true}).Bytes;
    const std::size_t sos = FindMarker(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    std::vector<unsigned char> damagedAbove = good;
    std::vector<unsigned char> damagedBelow = good;
    for (std::size_t i = 0; i < 16; ++i) {
        // The damage starts a third of the way through the scan in one copy and nine tenths in the
        // other. This file has one long run of Huffman data, so what precedes a row must be read
        // to reach it, and early damage has to affect both decoders alike.
        damagedAbove[sos + (good.size() - sos) / 3 + i] = static_cast<unsigned char>(i * 37);
        damagedBelow[sos + (good.size() - sos) * 9 / 10 + i] = static_cast<unsigned char>(i * 37);
    }
    const std::vector<unsigned char> cutAbove(good.begin(),
                                              good.begin() + std::ptrdiff_t(good.size() / 2));
    const std::vector<unsigned char> cutBelow(good.begin(),
                                              good.begin() + std::ptrdiff_t(good.size() * 9 / 10));
    const std::pair<const char*, const std::vector<unsigned char>*> files[] = {
        {"damaged above the seam", &damagedAbove},
        {"damaged below it", &damagedBelow},
        {"cut above it", &cutAbove},
        {"cut below it", &cutBelow}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const TJpegInfo info = HeaderOf(*bytes);
        TBitmap one(info);
        TBitmap two(info);
        int decoders = 0;

        const int oneCode = DecodeJpeg(bytes->data(), bytes->size(), one.Target);
        const int twoCode =
            DecodeJpegOnTwoThreads(bytes->data(), bytes->size(), two.Target, {}, &decoders);

        // Compares with the one-thread code instead of a fixed one: what matters is that both ways
        // end alike, whatever libjpeg makes of the damage.
        EXPECT_EQ(twoCode, oneCode);
        EXPECT_EQ(decoders, 2);
        EXPECT_TRUE(two.Bytes == one.Bytes) << "the two parts differ from one decode";
    }
}

// Each decoder is held to the limit: where two would not fit, one decodes.
TEST(JpegTwoThreads, SplitsOnlyWhereBothDecodersFitTheLimit) {
    const TEncoded file = Encode(Textured(40, 4200, 3), {});
    const TJpegInfo info = HeaderOf(file.Bytes);
    // Twice the header's estimate is just enough for two decoders; one byte less leaves room for
    // only one. The second case must still return 0, since a limit too tight for splitting is no
    // reason to refuse the file.
    for (const auto& [limit, expected] :
         {std::pair{info.WorkingBytes * 2, 2}, std::pair{info.WorkingBytes * 2 - 1, 1}}) {
        TBitmap bitmap(info);
        TJpegLimits limits;
        limits.MaxMemory = limit;
        int decoders = 0;
        EXPECT_EQ(DecodeJpegOnTwoThreads(file.Bytes.data(), file.Bytes.size(), bitmap.Target,
                                         limits, &decoders),
                  0);
        EXPECT_EQ(decoders, expected) << "limit " << limit;
    }
}

// ---------------------------------------------------------------------------------------------
// Scan limit

// A valid progressive script for one component with very many scans: the DC, then every AC
// coefficient on its own, each sent in (bits + 1) passes of successive approximation.
TEST(JpegScans, StopsAtTheLimitAndNotBefore) {
    const TEncoded progressive = Encode(Ramps(24, 24, 3), {.Progressive = true});
    const TEncoded many =
        Encode(Ramps(24, 24, 1), {.FileSpace = JCS_GRAYSCALE, .Scans = ManyScans(8)});
    const TEncoded baseline = Encode(Ramps(24, 24, 3));
    // Also keeps the case with one scan fewer meaningful: a limit of 0 means no limit, so a file
    // with a single scan could not be tested that way.
    ASSERT_GT(progressive.Scans, 2);
    // Each of the 63 AC coefficients takes 8 + 1 = 9 passes, which gives 567 scans before the DC
    // is counted. The file has to exceed the default limit for the refusal below to happen.
    ASSERT_GT(many.Scans, 500);
    struct TCase {
        const char* Name;
        const TEncoded* File;
        // The largest number of scans accepted, itself included; 0 turns the check off.
        int MaxScans;
        int Code;
    } const cases[] = {
        {"as many as allowed", &progressive, progressive.Scans, 0},
        {"one more than allowed", &progressive, progressive.Scans - 1, kJpegErrTooManyScans},
        {"hundreds with the default limit", &many, TJpegLimits{}.MaxScans, kJpegErrTooManyScans},
        {"hundreds with a raised limit", &many, many.Scans, 0},
        {"hundreds without a limit", &many, 0, 0},
        {"one scan without a limit", &baseline, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap(HeaderOf(c.File->Bytes));
        EXPECT_EQ(DecodeJpeg(c.File->Bytes.data(), c.File->Bytes.size(), bitmap.Target,
                             TJpegLimits{.MaxScans = c.MaxScans}),
                  c.Code);
        if (c.Code == 0) {
            bitmap.ExpectWellFormed();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Real files

static const std::filesystem::path kCorpus = POLYMARK_JPEG_CORPUS;

// A file that cannot be opened gives an empty vector, not an error. ParsePnm then returns false
// and ReadJpegHeader reports JERR_INPUT_EMPTY. Binary mode keeps Windows from translating line
// ends inside the data.
static std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The iterator throws if the folder is missing, so this is called only from JpegCorpus tests,
// whose SetUp skips them in that case. The result is sorted because directories are listed in no
// fixed order.
static std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus)) {
        std::string extension = entry.path().extension().string();
        // Lower-casing lets .JPG count too. The lambda takes unsigned char because std::tolower is
        // undefined for negative values, which a plain char may hold.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (entry.is_regular_file() && (extension == ".jpg" || extension == ".jpeg")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A binary PNM (P5 grey or P6 colour, maxval 255) as djpeg and libjpeg-turbo's tests write it.
struct TPnm {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    std::vector<unsigned char> Samples;

    // The cast comes first, so the offset is computed in std::size_t and not in int. A grey sample
    // is repeated on all three channels, so both kinds of file compare with a bitmap in the same
    // way. x and y are not checked.
    std::array<int, 3> Rgb(int x, int y) const {
        const unsigned char* p =
            Samples.data() + (static_cast<std::size_t>(y) * Width + x) * Channels;
        return Channels == 1 ? std::array<int, 3>{p[0], p[0], p[0]}
                             : std::array<int, 3>{p[0], p[1], p[2]};
    }
};

// On false, pnm may already hold a channel count and a size, so it may be used only after true.
static bool ParsePnm(const std::vector<unsigned char>& bytes, TPnm& pnm) {
    std::size_t at = 0;
    // Skips white space, then reads digits, moving the shared position at. The calls below must
    // therefore follow the order in the file: width, height, maxval. Where no digit follows, it
    // returns 0, which fails the check for 255.
    auto number = [&]() {
        while (at < bytes.size() && std::isspace(bytes[at])) {
            ++at;
        }
        int value = 0;
        while (at < bytes.size() && std::isdigit(bytes[at])) {
            value = value * 10 + (bytes[at++] - '0');
        }
        return value;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
        return false;
    }
    pnm.Channels = bytes[1] == '5' ? 1 : 3;
    at = 2;
    pnm.Width = number();
    pnm.Height = number();
    if (number() != 255) {
        return false;
    }
    ++at; // the one whitespace byte before the samples
    const std::size_t size = static_cast<std::size_t>(pnm.Width) * pnm.Height * pnm.Channels;
    // The samples must fill the rest exactly. For a P6 header "P6 2 1 255" and a line end, at is
    // 11 and 2 x 1 x 3 = 6 samples follow, 17 bytes in all. If the file stops right after 255, at
    // is one past its size, the unsigned subtraction wraps to a huge number, and the file is
    // refused.
    if (bytes.size() - at != size) {
        return false;
    }
    pnm.Samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

static bool DecodeWithDjpeg(const std::filesystem::path& file, TPnm& pnm) {
#ifdef _WIN32
    // libjpeg-turbo's own djpeg.exe of the same version; cmd.exe runs the line, and takes off
    // the outer quotes only.
    const std::string command =
        "\"\"" + std::filesystem::path(POLYMARK_DJPEG).make_preferred().string() +
        "\" -dct int -pnm \"" + std::filesystem::path(file).make_preferred().string() +
        "\" 2>NUL\"";
    std::FILE* pipe = _popen(command.c_str(), "rb");
#else
    const std::string command =
        std::string(POLYMARK_DJPEG) + " -dct int -pnm '" + file.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
#endif
    if (pipe == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t got = 0;
    // Reads until the pipe ends, since one read may return only part of the picture. Closing
    // earlier could stop djpeg in the middle of its output and spoil its exit code.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // djpeg exits with 2 when libjpeg warned (corrupt data) but still wrote the picture.
#ifdef _WIN32
    const int code = _pclose(pipe);
    const bool wrote = code == 0 || code == 2;
#else
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first; a djpeg killed
    // by a signal counts as a failure. A shell that cannot find the program exits with 127 and
    // fails here too.
    const bool wrote = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
#endif
    return wrote && ParsePnm(bytes, pnm);
}

// Goes by the reference's size, so the bitmap must be at least as large.
static TDifference ComparePictures(const TBitmap& bitmap, const TPnm& reference) {
    TDifference difference;
    // An int could overflow on a photograph: at up to 3 x 255 = 765 a pixel, about 2.8 million
    // pixels would be enough.
    long long sum = 0;
    for (int y = 0; y < reference.Height; ++y) {
        for (int x = 0; x < reference.Width; ++x) {
            const auto got = bitmap.Rgb(x, y);
            const auto want = reference.Rgb(x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got[c] - want[c]);
                difference.Max = std::max(difference.Max, d);
                sum += d;
            }
        }
    }
    // Starting with 3.0 makes the whole product a double, so a large picture's width times height
    // is never formed in int.
    difference.Mean = double(sum) / (3.0 * reference.Width * reference.Height);
    return difference;
}

class JpegCorpus : public testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so the tests below can take the
    // folder for granted.
    void SetUp() override {
        if (!std::filesystem::is_directory(kCorpus)) {
            GTEST_SKIP() << "no JPEG corpus at " << kCorpus;
        }
    }
};

// Whatever a real file holds, header and decode end in a picture or in a code, and the decode
// fits in the working memory the header gave.
TEST_F(JpegCorpus, EveryFileDecodesOrFailsWithACode) {
    const auto files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const std::vector<unsigned char> bytes = ReadFile(path);
        TJpegInfo info;
        int code = ReadJpegHeader(bytes.data(), bytes.size(), info);
        const char* stage = "header";
        if (code == 0) {
            EXPECT_GT(info.Width, 0);
            EXPECT_GT(info.Height, 0);
            TBitmap bitmap(info);
            // Held to what the header said libjpeg would take: never less than it takes.
            code = DecodeJpeg(bytes.data(), bytes.size(), bitmap.Target,
                              {.MaxMemory = info.WorkingBytes});
            stage = "decode";
            // Any other code is accepted here, since the corpus holds broken files. Running out of
            // memory is not, because the limit is the header's own estimate: it would mean that
            // the estimate was too low.
            EXPECT_FALSE(IsJpegOutOfMemory(code)) << JpegErrorText(code);
            if (code == 0) {
                bitmap.ExpectWellFormed();
            }
        }
        std::printf("%-66s %5dx%-5d %s%s %s %d %s\n",
                    std::filesystem::relative(path, kCorpus).string().c_str(), info.Width,
                    info.Height, info.Grayscale ? "G" : "-", info.MultiScan ? "M" : "-", stage,
                    code, code == 0 ? "" : JpegErrorText(code));
    }
}

// djpeg with its defaults (slow integer DCT, fancy upsampling) is the reference decode. Colour
// files must match it exactly; greys differ by the palette's dithering only.
TEST_F(JpegCorpus, DecodesLikeDjpeg) {
    if (std::string(POLYMARK_DJPEG).empty()) {
        POLYMARK_TOOL_MISSING("djpeg (libjpeg-turbo-progs) not installed");
    }
    int compared = 0;
    for (const auto& path : CorpusFiles()) {
        const std::vector<unsigned char> bytes = ReadFile(path);
        TJpegInfo info;
        if (ReadJpegHeader(bytes.data(), bytes.size(), info) != 0) {
            // Files that the codec refuses are passed over, since there is no picture to compare.
            // From here on a failure of djpeg is a test failure, because the codec has already
            // read the same file.
            continue;
        }
        TBitmap bitmap(info);
        if (DecodeJpeg(bytes.data(), bytes.size(), bitmap.Target) != 0) {
            continue;
        }
        SCOPED_TRACE(path.string());
        TPnm reference;
        ASSERT_TRUE(DecodeWithDjpeg(path, reference));
        ASSERT_EQ(reference.Width, info.Width);
        ASSERT_EQ(reference.Height, info.Height);
        const TDifference difference = ComparePictures(bitmap, reference);
        // Colour allows no difference at all. Grey allows 2 levels, since 236 palette entries
        // cannot hold all 256 greys.
        EXPECT_LE(difference.Max, info.Grayscale ? 2 : 0);
        ++compared;
    }
    // Guards against a pass in which nearly every file was skipped and hardly anything was
    // compared.
    EXPECT_GT(compared, 10);
}

// testorig.ppm is the picture libjpeg-turbo's tests start from, not libjpeg-turbo 2.1's decode
// of testorig.jpg: the two differ by up to 3 levels, mostly by none (DecodesLikeDjpeg holds the
// exact comparison). Still a check on size, orientation and channel order against an outside
// reference.
TEST_F(JpegCorpus, TestorigMatchesItsPicture) {
    const std::vector<unsigned char> bytes = ReadFile(kCorpus / "libjpeg-turbo/testorig.jpg");
    TPnm picture;
    ASSERT_TRUE(ParsePnm(ReadFile(kCorpus / "libjpeg-turbo/testorig.ppm"), picture));
    const TJpegInfo info = HeaderOf(bytes);
    ASSERT_EQ(info.Width, 227);
    ASSERT_EQ(info.Height, 149);
    EXPECT_FALSE(info.MultiScan);
    TBitmap bitmap(info);
    ASSERT_EQ(DecodeJpeg(bytes.data(), bytes.size(), bitmap.Target), 0);
    const TDifference difference = ComparePictures(bitmap, picture);
    EXPECT_LE(difference.Max, 3);
    // A mean under 0.25 allows, for instance, fewer than one channel in four to be off by one
    // level. A shift by a pixel or swapped channels would go far beyond both bounds.
    EXPECT_LT(difference.Mean, 0.25);
}

// What libjpeg makes of the corpus's oddities, as found when these tests were written: a
// regression here means a broken file got through or a readable one stopped being read.
TEST_F(JpegCorpus, KnownFilesEndAsBefore) {
    struct TCase {
        const char* File;
        int Code; // from ReadJpegHeader, then (if 0) from DecodeJpeg
        bool Grayscale;
        bool MultiScan;
    } const cases[] = {
        {"jpeg-decoder-crashtest/empty.jpg", JERR_INPUT_EMPTY, false, false},
        {"jpeg-decoder-crashtest/derive-huffman-codes-overflow.jpg", JERR_BAD_HUFF_TABLE, false,
         false},
        {"jpeg-decoder-crashtest/invalid-dimensions.jpg", JERR_EMPTY_IMAGE, false, false},
        {"jpeg-decoder-crashtest/null_height.jpg", JERR_EMPTY_IMAGE, false, false},
        {"jpeg-decoder-crashtest/invalid-prediction-shift.jpg", JERR_SOF_UNSUPPORTED, false, false},
        {"jpeg-decoder-crashtest/max_size.jpg", JERR_IMAGE_TOO_BIG, false, false},
        {"jpeg-decoder-crashtest/missing-frame-image-1410.jpg", JERR_NO_IMAGE, false, false},
        {"jpeg-decoder-crashtest/missing-sof.jpg", JERR_NO_IMAGE, false, false},
        {"jpeg-decoder-crashtest/missing-sos.jpg", JERR_SOF_NO_SOS, false, false},
        {"libjpeg-turbo/monkey12.jpg", JERR_BAD_PRECISION, false, false},
        {"seed-corpora-8bit/8x8_420_tables.jpg", JERR_NO_IMAGE, false, false},
        // Damaged but readable: libjpeg only warns.
        {"jpeg-decoder-crashtest/dc-predictor-overflow.jpg", 0, true, false},
        {"jpeg-decoder-crashtest/extraneous-bytes-after-sos.jpg", 0, false, false},
        {"jpeg-decoder-crashtest/subtract-with-overflow.jpg", 0, false, true},
        {"jpeg-decoder-reftest/extraneous-data.jpg", 0, false, false},
        {"libjpeg-turbo/testimgari.jpg", 0, false, false},
        {"seed-corpora-8bit/testorig_grayscale_q80_rst8.jpg", 0, true, false},
        {"seed-corpora-8bit/testorig_rot180_cmyk_411_q50_opt_rst1B_test1icc.jpg", 0, false, false},
        {"seed-corpora-8bit/testorig_rot90_441_q25_scan_script.jpg", 0, false, true},
        {"seed-corpora-8bit/testorig_transverse_422_q95_prog_ari.jpg", 0, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const auto path = kCorpus / c.File;
        if (!std::filesystem::exists(path)) {
            continue; // the corpus may shrink; EveryFileDecodesOrFailsWithACode covers the rest
        }
        const std::vector<unsigned char> bytes = ReadFile(path);
        TJpegInfo info;
        int code = ReadJpegHeader(bytes.data(), bytes.size(), info);
        if (code == 0) {
            // Compared only when the header could be read; in the rows whose header fails, the two
            // flags are not used.
            EXPECT_EQ(info.Grayscale, c.Grayscale);
            EXPECT_EQ(info.MultiScan, c.MultiScan);
            TBitmap bitmap(info);
            code = DecodeJpeg(bytes.data(), bytes.size(), bitmap.Target);
        }
        EXPECT_EQ(code, c.Code) << JpegErrorText(code);
    }
}

TEST(JpegErrorText, NamesLibjpegsAndOurCodes) {
    EXPECT_STREQ(JpegErrorText(JERR_INPUT_EMPTY), "Empty input file");
    // The text comes back as libjpeg's table holds it, with its printf fields unfilled, because
    // JpegErrorText is given only the code and not the two bytes.
    EXPECT_STREQ(JpegErrorText(JERR_NO_SOI), "Not a JPEG file: starts with 0x%02x 0x%02x");
    const int ours[] = {kJpegErrTooManyScans, kJpegErrTooLarge, kJpegErrBadTarget};
    for (int code : ours) {
        SCOPED_TRACE(code);
        // A code of -1 stands for an unknown one. Each of the codec's own codes must have a text
        // that differs from the one for unknown codes.
        EXPECT_STRNE(JpegErrorText(code), JpegErrorText(-1));
    }
    EXPECT_STRNE(JpegErrorText(kJpegErrTooManyScans), JpegErrorText(kJpegErrTooLarge));
    EXPECT_STRNE(JpegErrorText(kJpegErrTooLarge), JpegErrorText(kJpegErrBadTarget));
    // JMSG_LASTMSGCODE is one past libjpeg's last message, so it is the first index that must not
    // be looked up in the table.
    EXPECT_STREQ(JpegErrorText(JMSG_LASTMSGCODE), JpegErrorText(-1)) << "past libjpeg's table";
}
