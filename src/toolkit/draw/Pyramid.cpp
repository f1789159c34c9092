#include "Pyramid.h"

#include "toolkit/system/Bitmap.h"
#include "toolkit/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kLargeLevel = std::uint64_t{2} << 20;

// Each pixel of `to` the average of the `factor` x `factor` pixels of the picture under
// it, fewer at the last row and column.
void Reduce(const TPlane& from, int factor, const TPlane& to) {
    const int channels = from.Wide ? 4 : 1;
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    // The pixels of the new level with a whole block under them.
    const int fullX = std::min(to.Width, from.Width / factor);
    const int fullY = std::min(to.Height, from.Height / factor);
    const std::size_t n = std::size_t(fullX) * std::size_t(channels);
    if (factor > 2 && factor <= 16) {
        // Down the block's rows into one row of 16-bit sums, then across each block of it,
        // the four channels of a pixel in the lanes of one word: a block of 16 x 16 sums to
        // at most 65280 a channel.
        const std::size_t wide = n * std::size_t(factor);
        std::vector<std::uint16_t> down(wide);
        int bits = 0;
        while ((1 << bits) < factor) {
            ++bits;
        }
        const std::uint64_t half = std::uint64_t{1} << (2 * bits - 1);
        for (int y = 0; y < fullY; ++y) {
            std::fill(down.begin(), down.end(), std::uint16_t{0});
            for (int j = 0; j < factor; ++j) {
                const std::uint8_t* r = from.Row(y * factor + j);
                if (from.Grey != nullptr) {
                    for (std::size_t i = 0; i < wide; ++i) {
                        down[i] = std::uint16_t(down[i] + from.Grey[r[i]]);
                    }
                } else {
                    for (std::size_t i = 0; i < wide; ++i) {
                        down[i] = std::uint16_t(down[i] + r[i]);
                    }
                }
            }
            std::uint8_t* row = out + y * to.Stride;
            if (from.Wide) {
                auto* pixels = reinterpret_cast<std::uint32_t*>(row);
                const std::uint64_t lanes = half * 0x0001000100010001ull;
                for (std::size_t x = 0; x < std::size_t(fullX); ++x) {
                    std::uint64_t sum = lanes;
                    for (std::size_t i = 0; i < std::size_t(factor); ++i) {
                        std::uint64_t q;
                        std::memcpy(&q, &down[(x * std::size_t(factor) + i) * 4], sizeof q);
                        sum += q;
                    }
                    sum = (sum >> (2 * bits)) & 0x00FF00FF00FF00FFull;
                    sum |= sum >> 8;
                    pixels[x] =
                        std::uint32_t(sum & 0xFFFF) | (std::uint32_t(sum >> 16) & 0xFFFF0000u);
                }
            } else {
                for (std::size_t x = 0; x < std::size_t(fullX); ++x) {
                    std::uint32_t sum = std::uint32_t(half);
                    for (std::size_t i = 0; i < std::size_t(factor); ++i) {
                        sum += down[x * std::size_t(factor) + i];
                    }
                    row[x] = std::uint8_t(sum >> (2 * bits));
                }
            }
        }
    }
    if (factor > 16) {
        // Larger blocks, for the smallest levels: 32-bit sums down, 64-bit across.
        const std::size_t wide = n * std::size_t(factor);
        std::vector<std::uint32_t> down(wide);
        int bits = 0;
        while ((1 << bits) < factor) {
            ++bits;
        }
        for (int y = 0; y < fullY; ++y) {
            std::fill(down.begin(), down.end(), 0u);
            for (int j = 0; j < factor; ++j) {
                const std::uint8_t* r = from.Row(y * factor + j);
                for (std::size_t i = 0; i < wide; ++i) {
                    down[i] += from.Grey != nullptr ? from.Grey[r[i]] : r[i];
                }
            }
            std::uint8_t* row = out + y * to.Stride;
            for (std::size_t x = 0; x < std::size_t(fullX); ++x) {
                for (int c = 0; c < channels; ++c) {
                    std::uint64_t sum = std::uint64_t{1} << (2 * bits - 1);
                    for (std::size_t i = 0; i < std::size_t(factor); ++i) {
                        sum += down[(x * std::size_t(factor) + i) * std::size_t(channels) +
                                    std::size_t(c)];
                    }
                    row[x * std::size_t(channels) + std::size_t(c)] =
                        std::uint8_t(sum >> (2 * bits));
                }
            }
        }
    }
    for (int y = 0; y < fullY && factor == 2; ++y) {
        const std::uint8_t* a = from.Row(2 * y);
        const std::uint8_t* b = from.Row(2 * y + 1);
        std::uint8_t* row = out + y * to.Stride;
        if (from.Wide) {
            // Two pixels of a row in one word, channels spread over its 16-bit lanes: the
            // even ones of both pixels, then the odd ones, summed down then across.
            constexpr std::uint64_t kBytes = 0x00FF00FF00FF00FFull;
            auto* pixels = reinterpret_cast<std::uint32_t*>(row);
            for (std::size_t x = 0; x < std::size_t(fullX); ++x) {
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
    // The last column and row may have fewer picture pixels under them: the average of those.
    auto edge = [&](int x, int y) {
        std::uint8_t* pixel = out + y * to.Stride + x * channels;
        for (int c = 0; c < channels; ++c) {
            std::uint64_t sum = 0;
            std::uint64_t total = 0;
            for (int j = factor * y; j < std::min(factor * (y + 1), from.Height); ++j) {
                const std::uint8_t* r = from.Row(j);
                for (int i = factor * x; i < std::min(factor * (x + 1), from.Width); ++i) {
                    const std::uint8_t v = from.Wide              ? r[i * 4 + c]
                                           : from.Grey != nullptr ? from.Grey[r[i]]
                                                                  : r[i];
                    sum += v;
                    ++total;
                }
            }
            pixel[c] = std::uint8_t((sum + total / 2) / total);
        }
    };
    for (int y = 0; y < fullY; ++y) {
        for (int x = fullX; x < to.Width; ++x) {
            edge(x, y);
        }
    }
    for (int y = fullY; y < to.Height; ++y) {
        for (int x = 0; x < to.Width; ++x) {
            edge(x, y);
        }
    }
}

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
    Shown = {};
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
    if (Bytes() + kept > pictureBytes / 3 || kept > PictureMemoryLimit()) {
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
    Reduce(picture, 1 << k, next);
    made.Bytes = bytes;
    made.Plane = next;
    made.Refused = false;
}

void TPyramid::Draw(const TRaster& raster, const TView& view, const TPlane& picture,
                    std::int64_t key, std::uint64_t pictureBytes) {
    if (raster.Empty() || picture.Empty() || !(view.Zoom > 0.0)) {
        return;
    }
    TPlane level;
    const int shift = Level(picture, key, pictureBytes, LevelForZoom(view.Zoom), level);
    const int ox = static_cast<int>(raster.OriginX);
    const int oy = static_cast<int>(raster.OriginY);
    int left, right, top, bottom;
    ShownSpan(view, false, picture.Width, raster.Left - ox, raster.Right - ox, left, right);
    ShownSpan(view, true, picture.Height, raster.Top - oy, raster.Bottom - oy, top, bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    const QRect area(QPoint(left, top), QPoint(right - 1, bottom - 1));
    auto copyOut = [&] {
        const std::size_t stride = std::size_t(Shown.Area.width());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::uint32_t* from = Shown.Pixels.data() +
                                        std::size_t(y - Shown.Area.top()) * stride +
                                        std::size_t(area.left() - Shown.Area.left());
            std::memcpy(raster.Row(y + oy) + area.left() + ox, from, std::size_t(area.width()) * 4);
        }
    };
    // Moved by whole area pixels from the last view, at its zoom: the pixels both show are
    // the same, each area pixel's average depending on nothing but its own place.
    QPoint moved;
    bool kept = false;
    if (Shown.Shift == shift && Shown.View.Zoom == view.Zoom && !Shown.Area.isEmpty()) {
        const double dx = (view.Left - Shown.View.Left) * view.Zoom;
        const double dy = (view.Top - Shown.View.Top) * view.Zoom;
        if (std::abs(dx) < 1e6 && std::abs(dy) < 1e6 && std::abs(dx - std::round(dx)) < 1e-6 &&
            std::abs(dy - std::round(dy)) < 1e-6) {
            moved = QPoint(static_cast<int>(std::round(dx)), static_cast<int>(std::round(dy)));
            kept = !moved.isNull() || Shown.Area.contains(area);
        }
    }
    if (kept && moved.isNull()) {
        copyOut();
        return;
    }
    const std::size_t stride = std::size_t(area.width());
    QRect same;
    if (kept && Shown.Area == area) {
        // In place: row by row away from where the rows move to.
        same = Shown.Area.translated(-moved) & area;
        const int step = moved.y() > 0 ? 1 : -1;
        const int first = step > 0 ? same.top() : same.bottom();
        for (int y = first; same.top() <= y && y <= same.bottom(); y += step) {
            std::uint32_t* row = Shown.Pixels.data() + std::size_t(y - area.top()) * stride;
            std::memmove(row + (same.left() - area.left()),
                         row + std::ptrdiff_t(moved.y()) * std::ptrdiff_t(stride) +
                             (same.left() + moved.x() - area.left()),
                         std::size_t(same.width()) * 4);
        }
    } else if (!kept) {
        Shown.Pixels.resize(stride * std::size_t(area.height()));
    } else {
        // At the picture's edges a pan also changes what part of the area shows it.
        std::vector<std::uint32_t> pixels(stride * std::size_t(area.height()));
        {
            same = Shown.Area.translated(-moved) & area;
            const std::size_t before = std::size_t(Shown.Area.width());
            for (int y = same.top(); y <= same.bottom(); ++y) {
                std::memcpy(pixels.data() + std::size_t(y - area.top()) * stride +
                                std::size_t(same.left() - area.left()),
                            Shown.Pixels.data() +
                                std::size_t(y + moved.y() - Shown.Area.top()) * before +
                                std::size_t(same.left() + moved.x() - Shown.Area.left()),
                            std::size_t(same.width()) * 4);
            }
        }
        Shown.Pixels.swap(pixels);
    }
    Shown.View = view;
    Shown.Shift = shift;
    Shown.Area = area;
    TRaster into;
    into.Bits = Shown.Pixels.data();
    into.Stride = std::ptrdiff_t(stride);
    into.OriginX = -area.left();
    into.OriginY = -area.top();
    auto draw = [&](QRect band) {
        if (band.isEmpty()) {
            return;
        }
        into.Left = band.left() - area.left();
        into.Top = band.top() - area.top();
        into.Right = band.right() + 1 - area.left();
        into.Bottom = band.bottom() + 1 - area.top();
        DrawAveraged(into, view, level, shift, picture.Width, picture.Height);
    };
    if (same.isEmpty()) {
        draw(area);
    } else {
        draw(QRect(area.topLeft(), QPoint(area.right(), same.top() - 1)));
        draw(QRect(QPoint(area.left(), same.bottom() + 1), area.bottomRight()));
        draw(QRect(QPoint(area.left(), same.top()), QPoint(same.left() - 1, same.bottom())));
        draw(QRect(QPoint(same.right() + 1, same.top()), QPoint(area.right(), same.bottom())));
    }
    copyOut();
}
