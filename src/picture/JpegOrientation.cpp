#include "JpegOrientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kMarkerPrefix = 0xFF;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr unsigned kLongType = 4;
constexpr std::size_t kEntryBytes = 12;

// The bytes of one Exif segment's TIFF structure, read in its own byte order. Every read is
// checked against Size first; an offset is never added to before it is known to fit.
struct TTiff {
    const unsigned char* Data;
    std::size_t Size;
    bool BigEndian;

    bool Fits(std::size_t at, std::size_t bytes) const {
        return bytes <= Size && at <= Size - bytes;
    }
    std::uint32_t Read16(std::size_t at) const {
        const unsigned a = Data[at];
        const unsigned b = Data[at + 1];
        return BigEndian ? (a << 8 | b) : (b << 8 | a);
    }
    std::uint32_t Read32(std::size_t at) const {
        const std::uint32_t high = Read16(BigEndian ? at : at + 2);
        const std::uint32_t low = Read16(BigEndian ? at + 2 : at);
        return high << 16 | low;
    }
};

int ValidOrientation(std::uint32_t value) {
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

// The Orientation entry of the first directory (the main picture's; the second is the
// thumbnail's). One value, as a SHORT as Exif writes it, or as a LONG as some writers do.
int OrientationOfTiff(const unsigned char* data, std::size_t size) {
    if (size < 8) {
        return 1;
    }
    const bool bigEndian = std::memcmp(data, "MM\0*", 4) == 0;
    if (!bigEndian && std::memcmp(data, "II*\0", 4) != 0) {
        return 1;
    }
    const TTiff tiff{data, size, bigEndian};
    const std::size_t directory = tiff.Read32(4);
    if (!tiff.Fits(directory, 2)) {
        return 1;
    }
    // A count larger than the segment holds is read as far as the segment goes.
    const std::size_t entriesThere = (tiff.Size - directory - 2) / kEntryBytes;
    const std::size_t entries = std::min<std::size_t>(tiff.Read16(directory), entriesThere);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntryBytes;
        if (tiff.Read16(entry) != kOrientationTag) {
            continue;
        }
        const std::uint32_t type = tiff.Read16(entry + 2);
        if (tiff.Read32(entry + 4) != 1) {
            return 1;
        }
        if (type == kShortType) {
            return ValidOrientation(tiff.Read16(entry + 8));
        }
        return type == kLongType ? ValidOrientation(tiff.Read32(entry + 8)) : 1;
    }
    return 1;
}

bool IsExifSegment(const unsigned char* segment, std::size_t size) {
    return size >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0;
}

// Markers that stand alone, without a length: TEM, the restart markers and SOI.
bool HasNoLength(unsigned char type) {
    return type == 0x01 || (type >= 0xD0 && type <= 0xD8);
}

} // namespace

// Walks the segments as libjpeg's marker reader does: bytes before a marker's 0xFF are skipped,
// and so are fill bytes (0xFF repeated). A segment that claims more bytes than the file has is
// read as far as the file goes.
int ReadJpegOrientation(const unsigned char* data, std::size_t size) noexcept {
    if (data == nullptr || size < 4 || data[0] != kMarkerPrefix || data[1] != 0xD8) {
        return 1;
    }
    std::size_t at = 2;
    for (;;) {
        while (at < size && data[at] != kMarkerPrefix) {
            ++at;
        }
        while (at < size && data[at] == kMarkerPrefix) {
            ++at;
        }
        if (at >= size) {
            return 1;
        }
        const unsigned char type = data[at++];
        if (type == kStartOfScan || type == kEndOfImage) {
            return 1;
        }
        if (HasNoLength(type) || type == 0x00) {
            continue;
        }
        if (size - at < 2) {
            return 1;
        }
        const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
        if (length < 2) {
            return 1;
        }
        const std::size_t body = at + 2;
        const std::size_t bodySize = std::min(length - 2, size - body);
        if (type == kApp1 && IsExifSegment(data + body, bodySize)) {
            return OrientationOfTiff(data + body + 6, bodySize - 6);
        }
        at = body + bodySize;
    }
}

TJpegPlacement PlacementOf(int orientation) noexcept {
    switch (orientation) {
    case 2:
        return {false, true, false};
    case 3:
        return {false, true, true};
    case 4:
        return {false, false, true};
    case 5:
        return {true, false, false};
    case 6:
        return {true, true, false};
    case 7:
        return {true, true, true};
    case 8:
        return {true, false, true};
    default:
        return {};
    }
}

bool SwapsSides(int orientation) noexcept {
    return PlacementOf(orientation).Transposed;
}

void MirrorRow(unsigned char* row, std::size_t width, int pixelBytes) noexcept {
    if (pixelBytes == 1) {
        std::reverse(row, row + width);
        return;
    }
    // Whole pixels at a time, which the compiler turns into a few vector shuffles per step.
    for (std::size_t left = 0, right = width; left + 1 < right; ++left, --right) {
        std::uint32_t a;
        std::uint32_t b;
        std::memcpy(&a, row + left * 4, 4);
        std::memcpy(&b, row + (right - 1) * 4, 4);
        std::memcpy(row + left * 4, &b, 4);
        std::memcpy(row + (right - 1) * 4, &a, 4);
    }
}

namespace {

// Where a block's pixels go: the upright row of stored column x, and the upright column of the
// block's row i, which runs right, or left when mirrored.
struct TTarget {
    const TStoredBlock& Block;
    TJpegPlacement Placement;
    unsigned char* Upright;
    std::ptrdiff_t Stride;

    unsigned char* Row(std::size_t x) const {
        const std::size_t row = Placement.MirrorY ? Block.StoredWidth - 1 - x : x;
        return Upright + static_cast<std::ptrdiff_t>(row) * Stride;
    }
    std::size_t Column(std::size_t i) const {
        const std::size_t stored = Block.FirstRow + i;
        return Placement.MirrorX ? Block.StoredHeight - 1 - stored : stored;
    }
};

// Pixels [x0, x1) of the block's rows [i0, i1), one at a time. Templated on the pixel's size so
// that each pixel is one fixed-size copy. Each place is worked out from its column rather than
// stepped to: a mirrored run ends at column 0, and a step past it would point before the row.
template <std::size_t PixelBytes>
void PlacePixels(const TTarget& target, std::size_t x0, std::size_t x1, std::size_t i0,
                 std::size_t i1) {
    for (std::size_t x = x0; x < x1; ++x) {
        unsigned char* row = target.Row(x);
        for (std::size_t i = i0; i < i1; ++i) {
            std::memcpy(row + target.Column(i) * PixelBytes, target.Block.Rows[i] + x * PixelBytes,
                        PixelBytes);
        }
    }
}

// Square tiles of the block, so that the rows read and the rows written of one tile all stay
// in the first-level cache and its address translations: a whole stored row at a time would
// write to thousands of upright rows, a page each, before coming back to the first.
constexpr std::size_t kTile = 64;

#if defined(__SSE2__)

// A store that goes past the cache where it can: the bitmap is far larger than the cache, and
// each of its lines is filled whole by four stores in a row (PlaceTile's order), so there is
// nothing to read for it first. Only 16-byte aligned addresses can.
void Store(unsigned char* to, __m128i pixels) {
    if ((reinterpret_cast<std::uintptr_t>(to) & 15) == 0) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), pixels);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), pixels);
    }
}

// Four pixels of four stored rows turned as one 4 x 4 square in registers: four loads, eight
// shuffles and four stores for sixteen pixels.
void PlaceSquare(const TTarget& target, std::size_t x, std::size_t i) {
    const TStoredBlock& block = target.Block;
    auto load = [&](std::size_t row) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.Rows[row] + x * 4));
    };
    const __m128i a0 = load(i);
    const __m128i a1 = load(i + 1);
    const __m128i a2 = load(i + 2);
    const __m128i a3 = load(i + 3);
    const __m128i low01 = _mm_unpacklo_epi32(a0, a1);
    const __m128i low23 = _mm_unpacklo_epi32(a2, a3);
    const __m128i high01 = _mm_unpackhi_epi32(a0, a1);
    const __m128i high23 = _mm_unpackhi_epi32(a2, a3);
    __m128i columns[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                          _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
    // Mirrored, the four rows land right to left, starting from the last one's column.
    const std::size_t column = target.Placement.MirrorX ? target.Column(i + 3) : target.Column(i);
    for (std::size_t k = 0; k < 4; ++k) {
        if (target.Placement.MirrorX) {
            columns[k] = _mm_shuffle_epi32(columns[k], _MM_SHUFFLE(0, 1, 2, 3));
        }
        Store(target.Row(x + k) + column * 4, columns[k]);
    }
}

// Squares four upright rows at a time, sixteen stored rows (a cache line of each upright row)
// before the next four upright rows, so that each line is written whole while it is open.
void PlaceTile(const TTarget& target, std::size_t x0, std::size_t x1, std::size_t i0,
               std::size_t i1) {
    const std::size_t squareX = x0 + (x1 - x0) / 4 * 4;
    const std::size_t squareI = i0 + (i1 - i0) / 4 * 4;
    constexpr std::size_t kLineRows = 16;
    for (std::size_t line = i0; line < squareI; line += kLineRows) {
        const std::size_t lineEnd = std::min(line + kLineRows, squareI);
        for (std::size_t x = x0; x < squareX; x += 4) {
            for (std::size_t i = line; i < lineEnd; i += 4) {
                PlaceSquare(target, x, i);
            }
        }
    }
    PlacePixels<4>(target, squareX, x1, i0, i1);
    PlacePixels<4>(target, x0, squareX, squareI, i1);
}

void FinishStores() {
    _mm_sfence(); // the stores past the cache are seen before anything after them
}

#else

void PlaceTile(const TTarget& target, std::size_t x0, std::size_t x1, std::size_t i0,
               std::size_t i1) {
    PlacePixels<4>(target, x0, x1, i0, i1);
}

void FinishStores() {}

#endif

} // namespace

void PlaceTransposedBlock(const TStoredBlock& block, int pixelBytes, TJpegPlacement placement,
                          unsigned char* upright, std::ptrdiff_t stride) noexcept {
    const TTarget target{block, placement, upright, stride};
    for (std::size_t i0 = 0; i0 < block.Count; i0 += kTile) {
        const std::size_t i1 = std::min(i0 + kTile, block.Count);
        for (std::size_t x0 = 0; x0 < block.StoredWidth; x0 += kTile) {
            const std::size_t x1 = std::min(x0 + kTile, block.StoredWidth);
            if (pixelBytes == 1) {
                PlacePixels<1>(target, x0, x1, i0, i1);
            } else {
                PlaceTile(target, x0, x1, i0, i1);
            }
        }
    }
    FinishStores();
}

std::size_t LeadRowsForWholeLines(const unsigned char* upright, std::ptrdiff_t stride,
                                  std::size_t storedHeight, int pixelBytes,
                                  TJpegPlacement placement) noexcept {
    constexpr std::size_t kLine = 64;
    const auto offset = reinterpret_cast<std::uintptr_t>(upright) % kLine;
    if (pixelBytes != 4 || stride % static_cast<std::ptrdiff_t>(kLine) != 0 || offset % 4 != 0) {
        return 0;
    }
    constexpr std::size_t kLinePixels = kLine / 4;
    const std::size_t offsetPixels = offset / 4;
    // Stored row r goes to upright column r, or to storedHeight - 1 - r: a block that starts at
    // row r starts its runs at the line boundary when the column's byte offset is one, or, when
    // mirrored, ends them there.
    if (placement.MirrorX) {
        return (offsetPixels + storedHeight) % kLinePixels;
    }
    return (kLinePixels - offsetPixels % kLinePixels) % kLinePixels;
}
