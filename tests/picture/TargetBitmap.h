#pragma once

// The caller's side of a decode: a bitmap allocated as the picture layer will, with padded rows
// and every byte set to a marker first, so untouched memory and writes past a row both show.

#include "JpegCodec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

inline constexpr unsigned char kUntouched = 0x5A;

class TBitmap {
public:
    explicit TBitmap(const TJpegInfo& info, std::ptrdiff_t padding = 12)
        : RowBytes(JpegRowBytes(info)),
          Bytes(static_cast<std::size_t>((RowBytes + padding) * info.Height), kUntouched),
          Palette(256, 0x12345678u) {
        Target.Pixels = Bytes.data();
        Target.Stride = RowBytes + padding;
        Target.Width = info.Width;
        Target.Height = info.Height;
        Target.Format = PixelsFor(info);
        Target.Palette = Palette.data();
        Target.ColourCount = -1;
    }

    const unsigned char* Row(int y) const { return Bytes.data() + y * Target.Stride; }

    std::array<int, 3> Rgb(int x, int y) const {
        if (Target.Format == TJpegPixels::Indexed8) {
            const std::uint32_t c = Palette[Row(y)[x]];
            return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
        }
        const unsigned char* p = Row(y) + x * 4;
        return {p[2], p[1], p[0]};
    }

    // Every pixel written with a valid value and every padding byte left alone.
    void ExpectWellFormed() const {
        int badPixels = 0;
        int touchedPadding = 0;
        for (int y = 0; y < Target.Height; ++y) {
            const unsigned char* row = Row(y);
            for (int x = 0; x < Target.Width; ++x) {
                if (Target.Format == TJpegPixels::Bgra32) {
                    badPixels += row[x * 4 + 3] != 0xFF;
                } else {
                    badPixels += row[x] >= Target.ColourCount;
                }
            }
            for (std::ptrdiff_t i = RowBytes; i < Target.Stride; ++i) {
                touchedPadding += row[i] != kUntouched;
            }
        }
        EXPECT_EQ(badPixels, 0) << "pixels that are not opaque or index past the palette";
        EXPECT_EQ(touchedPadding, 0) << "bytes written past the end of a row";
    }

    bool Untouched() const {
        return std::all_of(Bytes.begin(), Bytes.end(),
                           [](unsigned char b) { return b == kUntouched; });
    }

    std::ptrdiff_t RowBytes;
    std::vector<unsigned char> Bytes;
    std::vector<std::uint32_t> Palette;
    TJpegTarget Target;
};

// What the decode handed to TJpegTarget::PrepareRows (RecordBand), and whether those bytes were
// still unwritten when it did.
struct TPrepared {
    std::vector<std::pair<const unsigned char*, std::size_t>> Bands;
    bool WrittenBefore = false;
};
inline TPrepared gPrepared;

inline void RecordBand(unsigned char* first, std::size_t bytes) noexcept {
    gPrepared.Bands.emplace_back(first, bytes);
    gPrepared.WrittenBefore =
        gPrepared.WrittenBefore ||
        !std::all_of(first, first + bytes, [](unsigned char b) { return b == kUntouched; });
}
