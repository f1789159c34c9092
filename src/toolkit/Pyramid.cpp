#include "Pyramid.h"

#include "Bitmap.h"
#include "Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr std::uint64_t kLargeLevel = std::uint64_t{2} << 20;

// How many picture pixels pixel i of a level of `size` pixels stands for along an axis
// whose picture is `extent` long, each full one `full`: all but perhaps the last.
int Extent(int i, int size, int extent, int full) {
    return i + 1 < size ? full : extent - i * full;
}

// The next level from `from`, whose full pixels stand for `full` picture pixels each way.
void Halve(const TPlane& from, int pictureWidth, int pictureHeight, int full, const TPlane& to) {
    const int channels = from.Wide ? 4 : 1;
    auto* out = const_cast<std::uint8_t*>(to.Bits);
    // The pixels of the new level whose 2 x 2 all stand for `full` picture pixels each way.
    const int fullX = std::min(to.Width, (pictureWidth / full) / 2);
    const int fullY = std::min(to.Height, (pictureHeight / full) / 2);
    const std::size_t n = std::size_t(fullX) * std::size_t(channels);
    for (int y = 0; y < fullY; ++y) {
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
    // The last column and row may stand for fewer picture pixels than the others, and
    // may have no neighbour to pair with: each pixel there weighted by what it stands for.
    auto edge = [&](int x, int y) {
        std::uint8_t* pixel = out + y * to.Stride + x * channels;
        for (int c = 0; c < channels; ++c) {
            std::uint64_t sum = 0;
            std::uint64_t total = 0;
            for (int j = 2 * y; j < std::min(2 * y + 2, from.Height); ++j) {
                const std::uint8_t* r = from.Row(j);
                for (int i = 2 * x; i < std::min(2 * x + 2, from.Width); ++i) {
                    const std::uint64_t w =
                        std::uint64_t(Extent(i, from.Width, pictureWidth, full)) *
                        std::uint64_t(Extent(j, from.Height, pictureHeight, full));
                    const std::uint8_t v = from.Wide              ? r[i * 4 + c]
                                           : from.Grey != nullptr ? from.Grey[r[i]]
                                                                  : r[i];
                    sum += w * v;
                    total += w;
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
    Full = false;
    Key = 0;
    Width = 0;
    Height = 0;
}

int TPyramid::Level(const TPlane& picture, std::int64_t key, std::uint64_t pictureBytes, int wanted,
                    TPlane& level) {
    if (key != Key || picture.Width != Width || picture.Height != Height ||
        (!Levels.empty() && Levels.front().Plane.Wide != picture.Wide)) {
        Clear();
        Key = key;
        Width = picture.Width;
        Height = picture.Height;
    }
    while (Built() < wanted && !Full) {
        const TPlane& from = Levels.empty() ? picture : Levels.back().Plane;
        if (from.Width == 1 && from.Height == 1) {
            Full = true;
            break;
        }
        TPlane next;
        next.Width = (from.Width + 1) / 2;
        next.Height = (from.Height + 1) / 2;
        next.Wide = picture.Wide;
        next.Stride = std::ptrdiff_t(next.Width) * (next.Wide ? 4 : 1);
        std::uint64_t bytes = std::uint64_t(next.Stride) * std::uint64_t(next.Height);
        TLevel made;
        // A level is made only within its third, and only when the machine can spare it now:
        // the views below it are drawn from the finer levels, only slower.
        const std::uint64_t kept = bytes >= kLargeLevel ? (bytes + 3) / 4 * 4 : bytes;
        if (Bytes() + kept <= pictureBytes / 3 && kept <= PictureMemoryLimit()) {
            bytes = kept;
            // Large levels come from the system as large bitmaps do, whose first touch of a
            // page costs far less than the allocator's; kept in one row of whole words.
            if (bytes >= kLargeLevel && bytes / 4 < (std::uint64_t{1} << 28)) {
                made.Storage = NewBitmap(static_cast<int>(bytes / 4), 1, QImage::Format_RGB32);
                next.Bits = made.Storage.isNull() ? nullptr : made.Storage.bits();
            } else if (bytes < kLargeLevel) {
                made.Small.reset(new (std::nothrow) std::uint8_t[bytes]);
                next.Bits = made.Small.get();
            }
        }
        if (next.Bits == nullptr) {
            Full = true;
            break;
        }
        made.Bytes = bytes;
        made.Plane = next;
        Halve(from, picture.Width, picture.Height, 1 << Built(), next);
        Levels.push_back(std::move(made));
    }
    const int chosen = std::min(wanted, Built());
    level = chosen == 0 ? picture : Levels[std::size_t(chosen - 1)].Plane;
    return chosen;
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
