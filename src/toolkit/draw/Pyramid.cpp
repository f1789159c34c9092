#include "Pyramid.h"

#include "toolkit/system/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kLargeLevel = std::uint64_t{2} << 20;

// The pixels of a level with a whole block of the finer plane under them.
struct TBlocks {
    int Bits = 0; // a block is 2^Bits pixels each way
    int Full = 0; // columns with a whole block under them
    int FullRows = 0;
    int Channels = 1;

    int Factor() const { return 1 << Bits; }
    std::size_t Bytes() const { return std::size_t(Full) * std::size_t(Channels); }
};

// The channel values of row `y` of `from` as the average reads them: through the grey table
// where there is one.
template <class Sum> void AddRow(const TPlane& from, int y, std::size_t count, Sum* down) {
    const std::uint8_t* r = from.Row(y);
    if (from.Grey != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            down[i] = Sum(down[i] + from.Grey[r[i]]);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            down[i] = Sum(down[i] + r[i]);
        }
    }
}

// Blocks of 2 x 2, the first level: both rows read at once.
void ReduceByTwo(const TPlane& from, const TBlocks& blocks, const TPlane& to) {
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    const std::size_t n = blocks.Bytes();
    for (int y = 0; y < blocks.FullRows; ++y) {
        const std::uint8_t* a = from.Row(2 * y);
        const std::uint8_t* b = from.Row(2 * y + 1);
        std::uint8_t* row = out + y * to.Stride;
        if (from.Wide) {
            // Two pixels of a row in one word, channels spread over its 16-bit lanes: the
            // even ones of both pixels, then the odd ones, summed down then across.
            constexpr std::uint64_t kBytes = 0x00FF00FF00FF00FFull;
            auto* pixels = reinterpret_cast<std::uint32_t*>(row);
            for (std::size_t x = 0; x < std::size_t(blocks.Full); ++x) {
                std::uint64_t p, q;
                std::memcpy(&p, a + 8 * x, 8);
                std::memcpy(&q, b + 8 * x, 8);
                std::uint64_t even = (p & kBytes) + (q & kBytes);
                std::uint64_t odd = ((p >> 8) & kBytes) + ((q >> 8) & kBytes);
                even = (((even + (even >> 32)) + 0x00020002u) >> 2) & 0x00FF00FFu;
                odd = (((odd + (odd >> 32)) + 0x00020002u) >> 2) & 0x00FF00FFu;
                pixels[x] = std::uint32_t(even | (odd << 8));
            }
        } else if (from.Grey != nullptr) {
            const std::uint8_t* g = from.Grey;
            for (std::size_t i = 0; i < n; ++i) {
                row[i] = std::uint8_t(
                    (g[a[2 * i]] + g[a[2 * i + 1]] + g[b[2 * i]] + g[b[2 * i + 1]] + 2) >> 2);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                row[i] = std::uint8_t((a[2 * i] + a[2 * i + 1] + b[2 * i] + b[2 * i + 1] + 2) >> 2);
            }
        }
    }
}

// Blocks of 4 x 4 to 16 x 16: down the block's rows into one row of 16-bit sums, then across
// each block of it, the four channels of a pixel in the lanes of one word. A block of
// 16 x 16 sums to at most 65280 a channel.
void ReduceBy16Bit(const TPlane& from, const TBlocks& blocks, const TPlane& to) {
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    const std::size_t factor = std::size_t(blocks.Factor());
    const std::size_t wide = blocks.Bytes() * factor;
    std::vector<std::uint16_t> down(wide);
    const std::uint64_t half = std::uint64_t{1} << (2 * blocks.Bits - 1);
    for (int y = 0; y < blocks.FullRows; ++y) {
        std::fill(down.begin(), down.end(), std::uint16_t{0});
        for (std::size_t j = 0; j < factor; ++j) {
            AddRow(from, y * blocks.Factor() + int(j), wide, down.data());
        }
        std::uint8_t* row = out + y * to.Stride;
        if (from.Wide) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(row);
            const std::uint64_t lanes = half * 0x0001000100010001ull;
            for (std::size_t x = 0; x < std::size_t(blocks.Full); ++x) {
                std::uint64_t sum = lanes;
                for (std::size_t i = 0; i < factor; ++i) {
                    std::uint64_t q;
                    std::memcpy(&q, &down[(x * factor + i) * 4], sizeof q);
                    sum += q;
                }
                sum = (sum >> (2 * blocks.Bits)) & 0x00FF00FF00FF00FFull;
                sum |= sum >> 8;
                pixels[x] = std::uint32_t(sum & 0xFFFF) | (std::uint32_t(sum >> 16) & 0xFFFF0000u);
            }
        } else {
            for (std::size_t x = 0; x < std::size_t(blocks.Full); ++x) {
                std::uint32_t sum = std::uint32_t(half);
                for (std::size_t i = 0; i < factor; ++i) {
                    sum += down[x * factor + i];
                }
                row[x] = std::uint8_t(sum >> (2 * blocks.Bits));
            }
        }
    }
}

// Larger blocks, for the smallest levels: 32-bit sums down, 64-bit across.
void ReduceBy32Bit(const TPlane& from, const TBlocks& blocks, const TPlane& to) {
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    const std::size_t factor = std::size_t(blocks.Factor());
    const std::size_t channels = std::size_t(blocks.Channels);
    const std::size_t wide = blocks.Bytes() * factor;
    std::vector<std::uint32_t> down(wide);
    for (int y = 0; y < blocks.FullRows; ++y) {
        std::fill(down.begin(), down.end(), 0u);
        for (std::size_t j = 0; j < factor; ++j) {
            AddRow(from, y * blocks.Factor() + int(j), wide, down.data());
        }
        std::uint8_t* row = out + y * to.Stride;
        for (std::size_t x = 0; x < std::size_t(blocks.Full); ++x) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::uint64_t sum = std::uint64_t{1} << (2 * blocks.Bits - 1);
                for (std::size_t i = 0; i < factor; ++i) {
                    sum += down[(x * factor + i) * channels + c];
                }
                row[x * channels + c] = std::uint8_t(sum >> (2 * blocks.Bits));
            }
        }
    }
}

// The last column and row may have fewer pixels under them: the average of those.
void ReduceEdges(const TPlane& from, const TBlocks& blocks, const TPlane& to) {
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    const int factor = blocks.Factor();
    // All channels of a pixel in one pass over its block.
    auto edge = [&](int x, int y) {
        std::uint64_t sums[4] = {};
        std::uint64_t total = 0;
        const int right = std::min(factor * (x + 1), from.Width);
        for (int j = factor * y; j < std::min(factor * (y + 1), from.Height); ++j) {
            const std::uint8_t* r = from.Row(j);
            for (int i = factor * x; i < right; ++i) {
                if (from.Wide) {
                    for (int c = 0; c < 4; ++c) {
                        sums[c] += r[i * 4 + c];
                    }
                } else {
                    sums[0] += from.Grey != nullptr ? from.Grey[r[i]] : r[i];
                }
                ++total;
            }
        }
        std::uint8_t* pixel = out + y * to.Stride + x * blocks.Channels;
        for (int c = 0; c < blocks.Channels; ++c) {
            pixel[c] = std::uint8_t((sums[c] + total / 2) / total);
        }
    };
    for (int y = 0; y < blocks.FullRows; ++y) {
        for (int x = blocks.Full; x < to.Width; ++x) {
            edge(x, y);
        }
    }
    for (int y = blocks.FullRows; y < to.Height; ++y) {
        for (int x = 0; x < to.Width; ++x) {
            edge(x, y);
        }
    }
}

// Each pixel of `to` the average of the 2^bits x 2^bits pixels of `from` under it, fewer at
// the last row and column.
void Reduce(const TPlane& from, int bits, const TPlane& to) {
    TBlocks blocks;
    blocks.Bits = bits;
    blocks.Channels = from.Wide ? 4 : 1;
    blocks.Full = std::min(to.Width, from.Width >> bits);
    blocks.FullRows = std::min(to.Height, from.Height >> bits);
    if (bits == 1) {
        ReduceByTwo(from, blocks, to);
    } else if (bits <= 4) {
        ReduceBy16Bit(from, blocks, to);
    } else {
        ReduceBy32Bit(from, blocks, to);
    }
    ReduceEdges(from, blocks, to);
}

std::atomic<std::uint64_t> LastSerial{0};

} // namespace

int LevelForZoom(double zoom) {
    int level = 0;
    while (level < 30 && std::ldexp(1.0, -(level + 1)) >= zoom) {
        ++level;
    }
    return level;
}

std::uint64_t TPyramid::Bytes() const {
    std::uint64_t bytes = 0;
    for (const TLevel& level : Levels) {
        bytes += level.Bytes;
    }
    return bytes;
}

void TPyramid::Clear() {
    Levels.clear();
    Key = 0;
    Width = 0;
    Height = 0;
}

int TPyramid::Level(const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes, int wanted,
                    TPlane& level) {
    if (key != Key || picture.Width != Width || picture.Height != Height || picture.Wide != Wide) {
        Clear();
        Key = key;
        Width = picture.Width;
        Height = picture.Height;
        Wide = picture.Wide;
    }
    wanted = std::clamp(wanted, 0, 30);
    if (std::size_t(wanted) > Levels.size()) {
        Levels.resize(std::size_t(wanted));
    }
    if (wanted > 0 && Levels[std::size_t(wanted - 1)].Plane.Bits == nullptr &&
        !Levels[std::size_t(wanted - 1)].Refused) {
        Make(picture, pictureBytes, wanted);
    }
    int chosen = wanted;
    while (chosen > 0 && Levels[std::size_t(chosen - 1)].Plane.Bits == nullptr) {
        --chosen;
    }
    level = chosen == 0 ? picture : Levels[std::size_t(chosen - 1)].Plane;
    return chosen;
}

// Straight from the picture, whatever other levels there are: a level is then the same
// however the views came to it, rounded once, and the first fitted view of a large picture
// makes the one level it shows, none of those between.
void TPyramid::Make(const TPlane& picture, std::uint64_t pictureBytes, int k) {
    TLevel& made = Levels[std::size_t(k - 1)];
    made.Refused = true;
    TPlane next;
    next.Width = int((std::int64_t(picture.Width) + (std::int64_t{1} << k) - 1) >> k);
    next.Height = int((std::int64_t(picture.Height) + (std::int64_t{1} << k) - 1) >> k);
    // A level no smaller than the one above it would only blur it.
    if (next.Width == picture.Width && next.Height == picture.Height) {
        return;
    }
    for (int above = k - 1; above > 0; --above) {
        const TPlane& finer = Levels[std::size_t(above - 1)].Plane;
        if (finer.Bits != nullptr && finer.Width == next.Width && finer.Height == next.Height) {
            return;
        }
    }
    next.Wide = picture.Wide;
    next.Stride = std::ptrdiff_t(next.Width) * (next.Wide ? 4 : 1);
    std::uint64_t bytes = std::uint64_t(next.Stride) * std::uint64_t(next.Height);
    // A level is made only within its third, and only when the machine can spare it now:
    // the views below it are drawn from the finer levels, only slower.
    const std::uint64_t kept = bytes >= kLargeLevel ? (bytes + 3) / 4 * 4 : bytes;
    if (Bytes() + kept > pictureBytes / 3 || kept > (SpareNow != nullptr ? SpareNow() : Spare)) {
        return;
    }
    bytes = kept;
    // Large levels come from the system as large bitmaps do, whose first touch of a page
    // costs far less than the allocator's; kept in one row of whole words.
    if (bytes >= kLargeLevel && bytes / 4 < (std::uint64_t{1} << 28)) {
        made.Storage = NewBitmap(static_cast<int>(bytes / 4), 1, QImage::Format_RGB32);
        next.Bits = made.Storage.isNull() ? nullptr : made.Storage.bits();
    } else if (bytes < kLargeLevel) {
        made.Small.reset(new (std::nothrow) std::uint8_t[bytes]);
        next.Bits = made.Small.get();
    }
    if (next.Bits == nullptr) {
        made.Storage = QImage();
        return;
    }
    Reduce(picture, k, next);
    made.Serial = ++LastSerial;
    made.Bytes = bytes;
    made.Plane = next;
    made.Refused = false;
}

void TPyramid::Draw(TViewCache& cache, const TRaster& raster, const TView& view,
                    const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes) {
    if (raster.Empty() || picture.Empty() || !(view.Zoom > 0.0)) {
        return;
    }
    TViewCache::TSource source;
    source.Shift = Level(picture, key, pictureBytes, LevelForZoom(view.Zoom), source.Level);
    source.Serial = source.Shift == 0 ? 0 : Levels[std::size_t(source.Shift - 1)].Serial;
    source.Key = key;
    source.PictureWidth = picture.Width;
    source.PictureHeight = picture.Height;
    cache.Draw(raster, view, source);
}
