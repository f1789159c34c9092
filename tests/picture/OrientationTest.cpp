/*
 * Tests how a JPEG's Exif Orientation tag is read and how the decoder turns the picture to match.
 * The parameterised tests encode a generated picture with a tag, take the upright size from
 * ReadJpegHeader, decode into a bitmap of that size, and compare it with the untagged decode
 * turned by StoredPixelOf, or check the bands recorded in the shared gPrepared, which has to be
 * cleared before the decode. The oracle test writes tagged files, passes them to an external
 * Python run and compares its results in the same order. The remaining tests give
 * ReadJpegOrientation damaged tags and unusual marker sequences, where 1 is the answer when no
 * usable tag is found.
 */
#include "ExifOrientation.h"
#include "JpegCodec.h"
#include "JpegFixtures.h"
#include "LinuxTool.h"
#include "RequiredTools.h"
#include "TargetBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

// A failed read is reported with EXPECT because the ASSERT macros return without a value and so
// cannot be used in a function that returns one. The caller still gets the info and carries on.
TJpegInfo HeaderOf(const std::vector<unsigned char>& bytes) {
    TJpegInfo info;
    EXPECT_EQ(ReadJpegHeader(bytes.data(), bytes.size(), info), 0);
    return info;
}

// The options come by value, so replacing App1 here leaves the caller's options untagged and
// reusable for the next orientation.
std::vector<unsigned char> Tagged(const TSourceImage& source, TEncodeOptions options,
                                  int orientation, bool bigEndian = true) {
    options.App1 = {ExifBody(orientation, bigEndian)};
    return Encode(source, options).Bytes;
}

// Where upright pixel (x, y) comes from in a stored picture of width x height, as the Exif
// standard describes each orientation: written from the other side, the upright one, so that
// it does not share a mistake with the decode.
std::pair<int, int> StoredPixelOf(int orientation, int x, int y, int width, int height) {
    // Here width and height are the stored sides. From 5 on, y picks the stored column and x the
    // stored row, so upright x runs below height and y below width. With a stored 75 x 67 picture
    // and orientation 6, upright (0, 0) comes from (0, 66), the bottom left corner, and upright
    // (66, 0) from (0, 0). Values outside 2 to 8 map a pixel to itself.
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

// The stored decode turned pixel by pixel into a bitmap of the upright size.
TBitmap TurnedReference(const TBitmap& stored, const TJpegInfo& upright, std::ptrdiff_t padding) {
    TBitmap turned(upright, padding);
    // Indexed pixels are copied as palette indices, not colours, which is why the palette has to
    // be carried over as well.
    const int pixelBytes = stored.Target.Format == TJpegPixels::Indexed8 ? 1 : 4;
    for (int y = 0; y < upright.Height; ++y) {
        for (int x = 0; x < upright.Width; ++x) {
            // The orientation and the loop bounds come from the upright header, while the sides
            // given to the mapping are those of the stored bitmap. Mixing them up would read
            // outside the stored rows for orientations that swap the sides.
            const auto [sx, sy] = StoredPixelOf(int(upright.Orientation), x, y, stored.Target.Width,
                                                stored.Target.Height);
            std::copy_n(stored.Row(sy) + sx * pixelBytes, pixelBytes,
                        turned.Bytes.data() + y * turned.Target.Stride + x * pixelBytes);
        }
    }
    turned.Palette = stored.Palette;
    return turned;
}

struct TKind {
    const char* Name;
    int Components;
    TEncodeOptions Options;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter
// instead of a dump of the struct's bytes.
void PrintTo(const TKind& kind, std::ostream* out) {
    *out << kind.Name;
}

class JpegOrientation : public testing::TestWithParam<TKind> {};

// Every orientation of one file decodes to the untagged file's decode turned, exactly: the
// tag moves pixels and changes none. 75 x 67 leaves the blocks of rows a part block at the end.
TEST_P(JpegOrientation, DecodesToThePlainDecodeTurned) {
    const TKind& kind = GetParam();
    // The two sides differ, so a turn that forgets to swap them, or swaps them when it should not,
    // shows in the size alone.
    const TSourceImage source = Ramps(75, 67, kind.Components);
    const std::vector<unsigned char> plain = Encode(source, kind.Options).Bytes;
    const TJpegInfo plainInfo = HeaderOf(plain);
    TBitmap stored(plainInfo);
    // The reference has to decode before the loop starts, since each orientation is judged against
    // it.
    ASSERT_EQ(DecodeJpeg(plain.data(), plain.size(), stored.Target), 0);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        // Alternating the byte order covers both within the eight files: odd orientations are
        // written little-endian, even ones big-endian.
        const bool bigEndian = orientation % 2 == 0;
        const std::vector<unsigned char> file =
            Tagged(source, kind.Options, orientation, bigEndian);
        const TJpegInfo info = HeaderOf(file);
        // Orientations 5 to 8 exchange rows and columns, so the header has to report 67 x 75 for
        // them, the size the caller allocates.
        const bool swapped = orientation >= 5;
        EXPECT_EQ(int(info.Orientation), orientation);
        EXPECT_EQ(info.Width, swapped ? 67 : 75);
        EXPECT_EQ(info.Height, swapped ? 75 : 67);
        EXPECT_EQ(info.Grayscale, plainInfo.Grayscale);
        // A turned decode may ask for more working memory than the plain one, but not for less.
        EXPECT_GE(info.WorkingBytes, plainInfo.WorkingBytes);
        // Rows of whole cache lines too, where a turn that swaps the sides writes whole lines
        // after a short first block, however the bitmap lies to the lines.
        const std::ptrdiff_t rowBytes = JpegRowBytes(info);
        // The second padding makes the stride a multiple of 64. For a row of 268 bytes, 268 % 64
        // is 12, the padding is 116 and the stride 384, six lines of 64. The padding stays between
        // 65 and 128, so the rows are never packed without a gap.
        for (const std::ptrdiff_t padding : {std::ptrdiff_t{12}, 128 - rowBytes % 64}) {
            SCOPED_TRACE("stride " + std::to_string(rowBytes + padding));
            TBitmap upright(info, padding);

            ASSERT_EQ(DecodeJpeg(file.data(), file.size(), upright.Target), 0);

            upright.ExpectWellFormed();
            const TBitmap want = TurnedReference(stored, info, padding);
            // Whole buffers are compared, the padding between rows included, so both bitmaps need
            // the same stride. EXPECT_TRUE keeps a mismatch from printing thousands of bytes.
            EXPECT_TRUE(upright.Bytes == want.Bytes) << "pixels not in their upright places";
            EXPECT_EQ(upright.Palette, stored.Palette);
        }
    }
}

// Turned, every row is still prepared once and before anything is written to it, whichever
// order the turn writes the rows in.
TEST_P(JpegOrientation, PreparesEveryRowOnceBeforeWritingIt) {
    const TKind& kind = GetParam();
    const TSourceImage source = Ramps(3001, 300, kind.Components);
    // Orientations 3 and 4 keep the sides but reverse the order of rows; 6 and 8 swap the sides.
    for (const int orientation : {3, 4, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::vector<unsigned char> file = Tagged(source, kind.Options, orientation);
        const TJpegInfo info = HeaderOf(file);
        // Decoded without the callback first, to show that preparing rows has no effect on the
        // pixels.
        TBitmap plain(info);
        ASSERT_EQ(DecodeJpeg(file.data(), file.size(), plain.Target), 0);
        TBitmap prepared(info);
        prepared.Target.PrepareRows = RecordBand;
        // The record is global and outlives one decode, so bands left from the previous
        // orientation would be counted again without this.
        gPrepared = {};

        ASSERT_EQ(DecodeJpeg(file.data(), file.size(), prepared.Target), 0);

        EXPECT_TRUE(prepared.Bytes == plain.Bytes) << "preparing changed what was decoded";
        EXPECT_FALSE(gPrepared.WrittenBefore) << "a band prepared after rows of it were written";
        // With only one or two bands the order and coverage checks below would prove little, so
        // the picture has to be large enough to be split further.
        ASSERT_GT(gPrepared.Bands.size(), 2u);
        // Sorted by address in a copy, because the bands may have been prepared from the bottom
        // up, while the check for gaps walks from the first row down.
        std::vector<std::pair<const unsigned char*, std::size_t>> bands = gPrepared.Bands;
        std::sort(bands.begin(), bands.end());
        const unsigned char* next = prepared.Target.Pixels;
        for (const auto& [first, bytes] : bands) {
            EXPECT_EQ(first, next) << "bands that overlap or leave a gap";
            // A band's byte count ends with the pixels of its last row, not with that row's
            // padding. Adding stride minus row bytes steps over the padding to the start of the
            // next row, where the next band must begin.
            next = first + bytes + (prepared.Target.Stride - prepared.RowBytes);
        }
        // After the last band, next has also stepped over the last row's padding, so it must equal
        // that row's start plus one stride.
        EXPECT_EQ(next, prepared.Row(info.Height - 1) + prepared.Target.Stride)
            << "the bands do not end with the last row";
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegOrientation,
    testing::Values(TKind{"RgbBaseline", 3, {}}, TKind{"RgbSubsampled", 3, {.Subsampled = true}},
                    TKind{"RgbProgressive", 3, {.Progressive = true}},
                    TKind{"RgbArithmetic", 3, {.Arithmetic = true}},
                    TKind{"GreyBaseline", 1, {.FileSpace = JCS_GRAYSCALE}},
                    TKind{"GreyProgressive", 1, {.FileSpace = JCS_GRAYSCALE, .Progressive = true}},
                    TKind{"InkAdobe", 4, {.FileSpace = JCS_CMYK}},
                    TKind{"InkYcckProgressive", 4, {.FileSpace = JCS_YCCK, .Progressive = true}}),
    [](const testing::TestParamInfo<TKind>& param) { return param.param.Name; });

// A file that cannot be opened gives an empty vector, which callers notice through a failed header
// read or a size check.
std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// If the file cannot be opened the stream is already in a failed state, the write does nothing and
// the result is false.
bool WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// labelme opens a picture with PIL and turns it with its own apply_exif_orientation: the frame
// its documents' points are in. Each orientation of one picture, as labelme shows it, against
// our decode; PIL decodes with libjpeg too, so colour matches exactly and grey within the
// palette's rounding.
TEST(JpegOrientationOracle, EveryOrientationAsLabelmeTurnsIt) {
    const std::string python = POLYMARK_SYSTEM_PYTHON;
    if (python.empty()) {
        POLYMARK_TOOL_MISSING("no Debian Python to run labelme with");
    }
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("polymark-orientation-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const struct {
        const char* Name;
        int Components;
        TEncodeOptions Options;
        int Tolerance;
    } kinds[] = {
        {"colour", 3, {.Subsampled = true}, 0},
        {"grey", 1, {.FileSpace = JCS_GRAYSCALE}, 2},
    };
    // On the Linux side of Wine for the Windows build, given the files' Linux paths.
    QStringList arguments = {QStringLiteral(POLYMARK_LABELME_UPRIGHT)};
    // Filled in step with the arguments: the result for files[n] is expected as the n-th pair of
    // numbers in the output.
    std::vector<std::filesystem::path> files;
    for (const auto& kind : kinds) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const auto path =
                folder / (std::string(kind.Name) + "-" + std::to_string(orientation) + ".jpg");
            // Orientations 1 to 4 are written little-endian and 5 to 8 big-endian.
            ASSERT_TRUE(WriteFile(path, Tagged(Ramps(45, 29, kind.Components), kind.Options,
                                               orientation, orientation > 4)));
            files.push_back(path);
            arguments.append(LinuxPath(QString::fromStdWString(path.wstring())));
        }
    }
    std::string why;
    const std::optional<TLinuxToolRun> labelme =
        RunLinuxTool(QString::fromStdString(python), arguments, {}, why);
    // The code below dereferences labelme, so it relies on the macro leaving the test here. The
    // folder is removed first for the same reason.
    if (!labelme) {
        std::filesystem::remove_all(folder);
        POLYMARK_TOOL_MISSING(why);
    }
    const std::string said = labelme->Out.toStdString() + labelme->Err.toStdString();
    // Exit code 77 is treated as a missing tool, not as a failed comparison, and the tool's own
    // output is given as the reason.
    if (labelme->ExitCode == 77) {
        std::filesystem::remove_all(folder);
        POLYMARK_TOOL_MISSING(said);
    }
    ASSERT_EQ(labelme->ExitCode, 0) << said;
    std::istringstream lines(labelme->Out.toStdString());
    std::size_t next = 0;
    for (const auto& kind : kinds) {
        // next runs on across both kinds, so the grey pictures start at files[8].
        for (int orientation = 1; orientation <= 8; ++orientation, ++next) {
            SCOPED_TRACE(files[next].filename().string());
            int width = 0;
            int height = 0;
            // The output holds a width and a height for each picture, separated by white space. A
            // missing or malformed pair stops the test before sizes are compared.
            ASSERT_TRUE(lines >> width >> height) << said;
            const std::vector<unsigned char> file = ReadFile(files[next]);
            const TJpegInfo info = HeaderOf(file);
            ASSERT_EQ(info.Width, width);
            ASSERT_EQ(info.Height, height);
            TBitmap ours(info);
            ASSERT_EQ(DecodeJpeg(file.data(), file.size(), ours.Target), 0);
            // The pixels are read from a file beside the picture, named by adding to its full
            // name: colour-6.jpg gives colour-6.jpg.rgb.
            std::filesystem::path rgbPath = files[next];
            rgbPath += ".rgb";
            const std::vector<unsigned char> theirs = ReadFile(rgbPath);
            // Three bytes a pixel with no padding between rows. For orientation 6 the 45 x 29
            // picture is 29 x 45 upright, which makes 3915 bytes. Checking this first keeps the
            // index below within the vector.
            ASSERT_EQ(theirs.size(), std::size_t(width) * height * 3);
            int largest = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto rgb = ours.Rgb(x, y);
                    for (int c = 0; c < 3; ++c) {
                        // In a picture 29 wide, pixel (2, 1) starts at byte (29 + 2) * 3 = 93, so
                        // its green is byte 94.
                        const int d = std::abs(
                            rgb[c] - theirs[(std::size_t(y) * width + x) * 3 + std::size_t(c)]);
                        largest = std::max(largest, d);
                    }
                }
            }
            EXPECT_LE(largest, kind.Tolerance);
        }
    }
    std::filesystem::remove_all(folder);
}

// Bytes of ExifBody: "Exif\0\0" at 0, the TIFF header at 6 (byte order, 42, first directory's
// offset at 10), the directory at 14 (entry count), its Orientation entry at 16 (tag, type at
// 18, count at 20, value at 24), a second entry at 28, the next directory's offset at 40.
std::vector<unsigned char> Patched(std::vector<unsigned char> body, std::size_t at,
                                   std::initializer_list<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    return body;
}

// Meant for sizes below the body's own; a larger one would append zeros.
std::vector<unsigned char> Cut(std::vector<unsigned char> body, std::size_t size) {
    body.resize(size);
    return body;
}

std::vector<unsigned char> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// Where the last of the file's APP1 segments ends: a file cut there has nothing after them,
// so a read past a segment is a read past the file, which the sanitizer build catches.
std::size_t EndOfApp1Segments(const std::vector<unsigned char>& file) {
    std::size_t at = FindMarker(file, 0xE1);
    std::size_t end = at;
    // Follows APP1 segments only while they stand directly one after another. The length is
    // big-endian and counts its own two bytes but not the marker's, so a 44-byte body has length
    // 46 and the next segment starts 48 bytes on.
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] == 0xE1) {
        end = at + 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
        at = end;
    }
    return end;
}

// Tags as found in the wild and as a hostile file could make them: each ends in its value or
// in 1, within the segment's bytes.
TEST(JpegOrientationTag, ReadsWithinTheSegmentWhateverItSays) {
    const std::vector<unsigned char> xmp = Text("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
    // Offsets patched at 10 count from the TIFF header at byte 6: 8 leads to the directory at 14,
    // and 37 to byte 43, the last of the 44, where a two-byte entry count no longer fits. An entry
    // takes 12 bytes, so a cut at 28 keeps the Orientation entry whole and a cut at 27 does not.
    // The patch with 0x01 0x13 changes the tag from 0x0112, leaving a count of 65535 entries that
    // would lead far past the segment.
    const struct {
        const char* Name;
        // One element for each APP1 segment, in file order. This lets a case place an XMP segment
        // or a second Exif segment beside the first; an unreadable first Exif segment still hides
        // a good second one.
        std::vector<std::vector<unsigned char>> App1;
        // The expected result, which is 1 both for a tag that says 1 and for one that cannot be
        // used.
        int Orientation;
    } cases[] = {
        {"big-endian", {ExifBody(6, true)}, 6},
        {"little-endian", {ExifBody(8, false)}, 8},
        {"value 0", {ExifBody(0)}, 1},
        {"value 9", {ExifBody(9, false)}, 1},
        {"value 0xFFFF", {ExifBody(0xFFFF)}, 1},
        {"a LONG, big-endian", {Patched(ExifBody(0, true), 18, {0, 4, 0, 0, 0, 1, 0, 0, 0, 3})}, 3},
        {"a LONG, little-endian",
         {Patched(ExifBody(0, false), 18, {4, 0, 1, 0, 0, 0, 5, 0, 0, 0})},
         5},
        {"two values", {Patched(ExifBody(6), 20, {0, 0, 0, 2})}, 1},
        {"a count of values that overflows",
         {Patched(ExifBody(6), 20, {0xFF, 0xFF, 0xFF, 0xFF})},
         1},
        {"an unknown type", {Patched(ExifBody(6), 18, {0, 7})}, 1},
        {"directory past the end", {Patched(ExifBody(6), 10, {0xFF, 0xFF, 0xFF, 0xF0})}, 1},
        {"directory offset at the largest",
         {Patched(ExifBody(6, false), 10, {0xFF, 0xFF, 0xFF, 0xFF})},
         1},
        {"directory at the segment's last byte", {Patched(ExifBody(6), 10, {0, 0, 0, 37})}, 1},
        {"directory at the header itself", {Patched(ExifBody(6), 10, {0, 0, 0, 0})}, 1},
        {"directory that is its own next", {Patched(ExifBody(5), 40, {0, 0, 0, 8})}, 5},
        {"more entries counted than there are", {Patched(ExifBody(7), 14, {0xFF, 0xFF})}, 7},
        {"more entries counted, no Orientation among them",
         {Patched(ExifBody(6), 14, {0xFF, 0xFF, 0x01, 0x13})},
         1},
        {"no entries", {Patched(ExifBody(6), 14, {0, 0})}, 1},
        {"cut in the TIFF header", {Cut(ExifBody(6), 10)}, 1},
        {"cut in the Orientation entry", {Cut(ExifBody(6), 27)}, 1},
        {"cut after the Orientation entry", {Cut(ExifBody(6), 28)}, 6},
        {"neither II nor MM", {Patched(ExifBody(6), 6, {'I', 'M'})}, 1},
        {"Exif without its two zero bytes",
         {Patched(Cut(ExifBody(6), 10), 4, {'M', 'M', 0, 42})},
         1},
        {"only the word Exif", {Text(std::string("Exif\0\0", 6))}, 1},
        {"an empty segment", {{}}, 1},
        {"XMP first, then Exif", {xmp, ExifBody(8)}, 8},
        {"two Exif segments: the first counts", {ExifBody(3), ExifBody(6)}, 3},
        {"an unreadable first Exif segment", {Patched(ExifBody(6), 6, {'X', 'X'}), ExifBody(6)}, 1},
    };
    // Unequal sides make a swap visible in the width: 16 for orientations 5 to 8, otherwise 24.
    const TSourceImage source = Ramps(24, 16, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> file = Encode(source, {.App1 = c.App1}).Bytes;
        EXPECT_EQ(int(ReadJpegOrientation(file.data(), file.size())), c.Orientation);
        const std::size_t end = EndOfApp1Segments(file);
        ASSERT_LE(end, file.size());
        // A vector of exactly this size puts the end of its storage at the end of the last
        // segment, and the cut file must still give the same orientation.
        const std::vector<unsigned char> cut(file.begin(),
                                             file.begin() + static_cast<std::ptrdiff_t>(end));
        EXPECT_EQ(int(ReadJpegOrientation(cut.data(), cut.size())), c.Orientation) << "cut file";

        const TJpegInfo info = HeaderOf(file);
        EXPECT_EQ(int(info.Orientation), c.Orientation);
        EXPECT_EQ(info.Width, c.Orientation >= 5 ? 16 : 24);
        TBitmap bitmap(info);
        // A damaged tag must not make the picture undecodable: it decodes as orientation 1.
        EXPECT_EQ(DecodeJpeg(file.data(), file.size(), bitmap.Target), 0);
        bitmap.ExpectWellFormed();
    }
}

// The segments around the Exif one, as libjpeg walks them.
TEST(JpegOrientationTag, FindsTheSegmentAsLibjpegWalksTheMarkers) {
    const std::vector<unsigned char> exif = ExifBody(6);
    // Filled in place: gcc 12 at -O3 takes inserts into short vectors for overflows.
    auto segment = [&](std::size_t length) {
        std::vector<unsigned char> bytes(4 + exif.size());
        bytes[0] = 0xFF;
        bytes[1] = 0xE1;
        bytes[2] = static_cast<unsigned char>(length >> 8);
        bytes[3] = static_cast<unsigned char>(length & 0xFF);
        std::copy(exif.begin(), exif.end(), bytes.begin() + 4);
        return bytes;
    };
    auto join = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::size_t size = 0;
        for (const auto& part : parts) {
            size += part.size();
        }
        std::vector<unsigned char> bytes(size);
        auto at = bytes.begin();
        for (const auto& part : parts) {
            // std::copy returns the position after what it wrote, which is where the next part
            // goes.
            at = std::copy(part.begin(), part.end(), at);
        }
        return bytes;
    };
    const std::vector<unsigned char> soi = {0xFF, 0xD8};
    std::vector<unsigned char> scanFirst = Encode(Ramps(16, 16, 3)).Bytes;
    // The last two bytes are the end-of-image marker. They are copied before the resize drops
    // them, so that a case can put an APP1 segment between the scan and the end of the picture.
    const std::vector<unsigned char> tail(scanFirst.end() - 2, scanFirst.end());
    scanFirst.resize(scanFirst.size() - 2);
    // A length too large still yields 6, because the bytes that are present hold the whole tag. A
    // length of 1 cannot even cover the length field, so that segment is not read. A tag behind
    // the scan data is not looked for.
    const struct {
        const char* Name;
        std::vector<unsigned char> File;
        int Orientation;
    } cases[] = {
        {"right after the start", join({soi, segment(exif.size() + 2)}), 6},
        {"a length past the end of the file", join({soi, segment(0xFFFF)}), 6},
        {"a length of 1", join({soi, segment(1)}), 1},
        {"stray bytes and fill bytes before the marker",
         join({soi, {0x00, 0x17, 0xFF, 0xFF}, segment(exif.size() + 2)}), 6},
        {"after the scan", join({scanFirst, segment(exif.size() + 2), tail}), 1},
        {"no start of image", segment(exif.size() + 2), 1},
        {"the start of image only", soi, 1},
        {"a marker cut after its type", join({soi, {0xFF, 0xE1, 0x00}}), 1},
        {"nothing", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(int(ReadJpegOrientation(c.File.data(), c.File.size())), c.Orientation);
    }
    // A null pointer with size 0 has to be accepted as an empty file.
    EXPECT_EQ(int(ReadJpegOrientation(nullptr, 0)), 1);
}

} // namespace
