#include "OrientedRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TJpegPlacement PlacementOf(TOrientation orientation) noexcept {
    switch (orientation) {
    case TOrientation::MirrorLeftRight:
        return {false, true, false};
    case TOrientation::Turn180:
        return {false, true, true};
    case TOrientation::MirrorTopBottom:
        return {false, false, true};
    case TOrientation::Transpose:
        return {true, false, false};
    case TOrientation::TurnClockwise:
        return {true, true, false};
    case TOrientation::Transverse:
        return {true, true, true};
    case TOrientation::TurnAnticlockwise:
        return {true, false, true};
    default:
        return {};
    }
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
