#include "RasterScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

bool Inside(int v, int extent) {
    return v >= 0 && v < extent;
}

// Which level pixels each area pixel of one axis averages, and how much of each: for the
// area pixels [First, Last), the first level pixel Start[i] and Count weights from there
// (Weights[i * Count...]), in parts of `unit` summing to it. Every area pixel gets the same Count;
// where it covers fewer level pixels the spare weights are zero.
struct TTaps {
    int First = 0;
    int Last = 0;
    int Count = 0;
    std::vector<int> Start;
    std::vector<std::uint16_t> Weights;

    bool Empty() const { return First >= Last; }
};

// The picture pixel under area pixel a's centre along one axis (rows, or columns), and where
// the area pixel's near edge lies on the picture: both as the view maps them. An area pixel
// covers the picture from its edge to the next one's; the part of that off the picture
// counts for nothing.
int Centre(const TView& view, bool rows, int a) {
    return rows ? view.PicturePixel(0, a).Y : view.PicturePixel(a, 0).X;
}

double Edge(const TView& view, bool rows, int a) {
    return rows ? view.ToPicture({0.0, double(a)}).y() : view.ToPicture({double(a), 0.0}).x();
}

// Only the area pixels whose centre lies on the picture are drawn: [first, last) of them.
void Span(const TView& view, bool rows, int from, int to, int extent, int& first, int& last) {
    first = from;
    while (first < to && !Inside(Centre(view, rows, first), extent)) {
        ++first;
    }
    last = to;
    while (last > first && !Inside(Centre(view, rows, last - 1), extent)) {
        --last;
    }
}

TTaps PlanAxis(int from, int to, const TView& view, bool rows, int extent, int shift, int size,
               int unit) {
    TTaps taps;
    int first;
    int last;
    Span(view, rows, from, to, extent, first, last);
    taps.First = first;
    taps.Last = last;
    if (first >= last) {
        return taps;
    }
    const double scale = std::ldexp(1.0, -shift);
    const double end = double(extent) * scale;
    auto bounds = [&](int a, double& lo, double& hi, int& i0, int& i1) {
        lo = std::max(0.0, Edge(view, rows, a) * scale);
        hi = std::min(end, Edge(view, rows, a + 1) * scale);
        i0 = std::clamp(static_cast<int>(std::floor(lo)), 0, size - 1);
        i1 = std::clamp(static_cast<int>(std::ceil(hi)), i0 + 1, size);
    };
    const std::size_t n = static_cast<std::size_t>(last - first);
    for (int a = first; a < last; ++a) {
        double lo, hi;
        int i0, i1;
        bounds(a, lo, hi, i0, i1);
        taps.Count = std::max(taps.Count, i1 - i0);
    }
    const int count = taps.Count;
    taps.Start.resize(n);
    taps.Weights.assign(n * static_cast<std::size_t>(count), 0);
    for (int a = first; a < last; ++a) {
        double lo, hi;
        int i0, i1;
        bounds(a, lo, hi, i0, i1);
        const std::size_t at = static_cast<std::size_t>(a - first);
        const int start = std::min(i0, size - count);
        taps.Start[at] = start;
        std::uint16_t* weights = &taps.Weights[at * static_cast<std::size_t>(count)];
        // Rounded from the running total, so that the weights sum to exactly `unit`.
        const double total = hi - lo;
        double covered = 0.0;
        int given = 0;
        for (int i = i0; i < i1; ++i) {
            covered += std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i)));
            const int upTo =
                i + 1 == i1 ? unit : static_cast<int>(std::lround(unit * covered / total));
            weights[i - start] = static_cast<std::uint16_t>(upTo - given);
            given = upTo;
        }
    }
    return taps;
}

// The level's rows under one area row summed per channel byte with their weights, in
// half levels: at most 511, so that a 16-bit lane still holds them times 128.
template <int Fixed>
void SumRows(const TPlane& level, const TTaps& rows, std::size_t row, int from, std::size_t n,
             std::uint16_t* sums) {
    const int count = Fixed > 0 ? Fixed : rows.Count;
    const int start = rows.Start[row];
    const std::uint16_t* weights = &rows.Weights[row * static_cast<std::size_t>(count)];
    const std::ptrdiff_t offset = std::ptrdiff_t(from) * (level.Wide ? 4 : 1);
    const std::uint8_t* p[3] = {};
    std::uint16_t w[3] = {};
    if constexpr (Fixed > 0) {
        for (int k = 0; k < Fixed; ++k) {
            p[k] = level.Row(start + k) + offset;
            w[k] = weights[k];
        }
#if defined(__GNUC__)
        // The rows the next area row reads beyond these are on their way meanwhile.
        if (start + Fixed < level.Height) {
            const std::uint8_t* next = level.Row(start + Fixed) + offset;
            for (std::size_t i = 0; i < n; i += 64) {
                __builtin_prefetch(next + i);
            }
        }
#endif
        // Written out for each count: -O2 unrolls no inner loop, and vectorises only these.
        const std::uint8_t* a = p[0];
        const std::uint8_t* b = p[1];
        const std::uint8_t* c = p[2];
        for (std::size_t i = 0; i < n; ++i) {
            auto sum = static_cast<std::uint16_t>(128 + a[i] * w[0]);
            if constexpr (Fixed > 1) {
                sum = static_cast<std::uint16_t>(sum + b[i] * w[1]);
            }
            if constexpr (Fixed > 2) {
                sum = static_cast<std::uint16_t>(sum + c[i] * w[2]);
            }
            sums[i] = static_cast<std::uint16_t>(sum >> 7);
        }
    } else {
        // More than three rows only from a level coarser than the zoom asks for.
        std::fill(sums, sums + n, std::uint16_t{128});
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* q = level.Row(start + k) + offset;
            const std::uint16_t wk = weights[k];
            for (std::size_t i = 0; i < n; ++i) {
                sums[i] = static_cast<std::uint16_t>(sums[i] + q[i] * wk);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            sums[i] = static_cast<std::uint16_t>(sums[i] >> 7);
        }
    }
}

// An 8-bit level read through its grey table, which cannot be vectorised: a row at a time.
void SumGreyRows(const TPlane& level, const TTaps& rows, std::size_t row, int from, std::size_t n,
                 std::uint16_t* sums) {
    const int count = rows.Count;
    const int start = rows.Start[row];
    const std::uint16_t* weights = &rows.Weights[row * static_cast<std::size_t>(count)];
    std::fill(sums, sums + n, std::uint16_t{128});
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* q = level.Row(start + k) + from;
        const std::uint16_t wk = weights[k];
        for (std::size_t i = 0; i < n; ++i) {
            sums[i] = static_cast<std::uint16_t>(sums[i] + level.Grey[q[i]] * wk);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        sums[i] = static_cast<std::uint16_t>(sums[i] >> 7);
    }
}

// One area row from the row sums, the four channels of a pixel in the 16-bit lanes of one
// word: a column weight, in 128ths, multiplies all four at once, and no lane passes
// 511 * 128 + 127.
template <int Fixed>
void AverageWide(const TTaps& columns, const std::uint32_t* offsets, const std::uint16_t* sums,
                 std::uint32_t* to) {
    const int count = Fixed > 0 ? Fixed : columns.Count;
    const std::uint16_t* weights = columns.Weights.data();
    const std::size_t n = columns.Start.size();
    auto load = [](const std::uint16_t* at) {
        std::uint64_t q;
        std::memcpy(&q, at, sizeof q);
        return q;
    };
    for (std::size_t x = 0; x < n; ++x, weights += count) {
        const std::uint16_t* at = sums + offsets[x];
        std::uint64_t sum = 0x007F007F007F007Full;
        if constexpr (Fixed > 0) {
            sum += load(at) * weights[0];
            if constexpr (Fixed > 1) {
                sum += load(at + 4) * weights[1];
            }
            if constexpr (Fixed > 2) {
                sum += load(at + 8) * weights[2];
            }
        } else {
            for (int k = 0; k < count; ++k) {
                sum += load(at + 4 * k) * weights[k];
            }
        }
        sum = (sum >> 8) & 0x00FF00FF00FF00FFull;
        sum |= sum >> 8;
        to[x] =
            0xFF000000u | std::uint32_t(sum & 0xFFFF) | (std::uint32_t(sum >> 16) & 0xFFFF0000u);
    }
}

#if defined(__GNUC__) && !defined(POLYMARK_PLAIN_KERNELS)
// AverageWide for two area pixels at a time, in the eight 16-bit lanes of a vector the
// compiler maps onto the machine's (SSE2 on x86-64): the same sums, lane for lane. Other
// compilers have no such vectors, and take AverageWide itself.
using TLanes = std::uint16_t __attribute__((vector_size(16)));
using TWords = std::uint64_t __attribute__((vector_size(16)));
using TBytes = std::uint8_t __attribute__((vector_size(8)));

template <int Fixed>
void AverageWidePairs(const TTaps& columns, const std::uint32_t* offsets,
                      const std::uint64_t* spread, const std::uint16_t* sums, std::uint32_t* to) {
    const std::size_t n = columns.Start.size();
    auto load = [](const std::uint16_t* at) {
        std::uint64_t q;
        std::memcpy(&q, at, sizeof q);
        return q;
    };
    std::size_t x = 0;
    for (; x + 1 < n; x += 2) {
        const std::uint16_t* a = sums + offsets[x];
        const std::uint16_t* b = sums + offsets[x + 1];
        const std::uint64_t* wa = spread + x * Fixed;
        const std::uint64_t* wb = wa + Fixed;
        TLanes sum = {127, 127, 127, 127, 127, 127, 127, 127};
        auto tap = [&](int k) {
            const TWords q = {load(a + 4 * k), load(b + 4 * k)};
            const TWords w = {wa[k], wb[k]};
            sum += (TLanes)q * (TLanes)w;
        };
        tap(0);
        if constexpr (Fixed > 1) {
            tap(1);
        }
        if constexpr (Fixed > 2) {
            tap(2);
        }
        sum >>= 8;
        const TBytes bytes = __builtin_convertvector(sum, TBytes);
        std::uint64_t pixels;
        std::memcpy(&pixels, &bytes, sizeof pixels);
        pixels |= 0xFF000000FF000000ull;
        std::memcpy(to + x, &pixels, sizeof pixels);
    }
    if (x < n) {
        const std::uint16_t* a = sums + offsets[x];
        std::uint64_t sum = 0x007F007F007F007Full;
        for (int k = 0; k < Fixed; ++k) {
            sum += load(a + 4 * k) * (spread[x * Fixed + k] & 0xFFFF);
        }
        sum = (sum >> 8) & 0x00FF00FF00FF00FFull;
        sum |= sum >> 8;
        to[x] =
            0xFF000000u | std::uint32_t(sum & 0xFFFF) | (std::uint32_t(sum >> 16) & 0xFFFF0000u);
    }
}

#else

template <int Fixed>
void AverageWidePairs(const TTaps& columns, const std::uint32_t* offsets, const std::uint64_t*,
                      const std::uint16_t* sums, std::uint32_t* to) {
    AverageWide<Fixed>(columns, offsets, sums, to);
}

#endif

void AverageGrey(const TTaps& columns, const std::uint32_t* offsets, const std::uint16_t* sums,
                 std::uint32_t* to) {
    const int count = columns.Count;
    const std::uint16_t* weights = columns.Weights.data();
    const std::size_t n = columns.Start.size();
    for (std::size_t x = 0; x < n; ++x, weights += count) {
        const std::uint16_t* at = sums + offsets[x];
        std::uint32_t sum = 127;
        for (int k = 0; k < count; ++k) {
            sum += std::uint32_t(at[k]) * weights[k];
        }
        to[x] = 0xFF000000u | (sum >> 8) * 0x010101u;
    }
}

} // namespace

void ShownSpan(const TView& view, bool rows, int extent, int from, int to, int& first, int& last) {
    Span(view, rows, from, to, extent, first, last);
}

void DrawNearest(const TRaster& raster, const TView& view, const TPlane& picture) {
    if (raster.Empty() || picture.Empty() || !(view.Zoom > 0.0)) {
        return;
    }
    const int ox = static_cast<int>(raster.OriginX);
    const int oy = static_cast<int>(raster.OriginY);
    std::vector<int> columns;
    int first = raster.Right;
    for (int x = raster.Left; x < raster.Right; ++x) {
        const int at = view.PicturePixel(x - ox, 0).X;
        if (Inside(at, picture.Width)) {
            first = std::min(first, x);
            columns.push_back(at);
        }
    }
    if (columns.empty()) {
        return;
    }
    const std::size_t n = columns.size();
    // At zoom 1 moved by part of a pixel, each row is a run of the picture's, moved whole.
    bool run = true;
    for (std::size_t i = 1; i < n && run; ++i) {
        run = columns[i] == columns[i - 1] + 1;
    }
    const std::uint32_t* previous = nullptr;
    int previousY = -1;
    for (int y = raster.Top; y < raster.Bottom; ++y) {
        const int at = view.PicturePixel(0, y - oy).Y;
        if (!Inside(at, picture.Height)) {
            continue;
        }
        std::uint32_t* to = raster.Row(y) + first;
        // Zoomed in, rows repeat: the row above is already this one.
        if (at == previousY) {
            std::memcpy(to, previous, n * 4);
        } else if (picture.Wide && run) {
            std::memcpy(to, picture.Row(at) + std::ptrdiff_t(columns.front()) * 4, n * 4);
        } else if (picture.Wide) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(picture.Row(at));
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = from[columns[i]] | 0xFF000000u;
            }
        } else {
            const std::uint8_t* from = picture.Row(at);
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = picture.Pixel[from[columns[i]]];
            }
        }
        previous = to;
        previousY = at;
    }
}

namespace {

// What every area row of one DrawAveraged takes from the level: the taps of both axes, and
// where each area pixel's first level pixel lies in the row sums.
struct TAveraging {
    const TRaster& Raster;
    const TPlane& Level;
    const TTaps& Columns;
    const TTaps& Rows;
    int From = 0;      // the first level column the row sums start at
    std::size_t N = 0; // channel bytes in a row of sums
    std::vector<std::uint32_t> Offsets;
    std::vector<std::uint64_t> Spread; // each column weight in the four lanes of a word
};

// Area rows [first, last) of the clip, their sums in `sums`.
void AverageRows(const TAveraging& job, int first, int last, std::uint16_t* sums) {
    const TPlane& level = job.Level;
    const TTaps& rows = job.Rows;
    const TTaps& columns = job.Columns;
    const int ox = static_cast<int>(job.Raster.OriginX);
    const int oy = static_cast<int>(job.Raster.OriginY);
    for (int y = first; y < last; ++y) {
        const std::size_t row = static_cast<std::size_t>(y - rows.First);
        if (level.Grey != nullptr) {
            SumGreyRows(level, rows, row, job.From, job.N, sums);
        } else if (rows.Count == 1) {
            SumRows<1>(level, rows, row, job.From, job.N, sums);
        } else if (rows.Count == 2) {
            SumRows<2>(level, rows, row, job.From, job.N, sums);
        } else if (rows.Count == 3) {
            SumRows<3>(level, rows, row, job.From, job.N, sums);
        } else {
            SumRows<0>(level, rows, row, job.From, job.N, sums);
        }
        std::uint32_t* to = job.Raster.Row(y + oy) + columns.First + ox;
        const std::uint32_t* offsets = job.Offsets.data();
        if (!level.Wide) {
            AverageGrey(columns, offsets, sums, to);
        } else if (columns.Count == 1) {
            AverageWide<1>(columns, offsets, sums, to);
        } else if (columns.Count == 2) {
            AverageWidePairs<2>(columns, offsets, job.Spread.data(), sums, to);
        } else if (columns.Count == 3) {
            AverageWidePairs<3>(columns, offsets, job.Spread.data(), sums, to);
        } else {
            AverageWide<0>(columns, offsets, sums, to);
        }
    }
}

// Area pixels worth a second thread: a whole view, not the strip a pan uncovers.
constexpr std::size_t kTwoThreads = std::size_t{1} << 18;

} // namespace

void DrawAveraged(const TRaster& raster, const TView& view, const TPlane& level, int shift,
                  int pictureWidth, int pictureHeight) {
    if (raster.Empty() || level.Empty() || !(view.Zoom > 0.0)) {
        return;
    }
    const int ox = static_cast<int>(raster.OriginX);
    const int oy = static_cast<int>(raster.OriginY);
    // Rows in 256ths, columns in 128ths: see SumRows and AverageWide.
    const TTaps columns = PlanAxis(raster.Left - ox, raster.Right - ox, view, false, pictureWidth,
                                   shift, level.Width, 128);
    const TTaps rows = PlanAxis(raster.Top - oy, raster.Bottom - oy, view, true, pictureHeight,
                                shift, level.Height, 256);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    TAveraging job{raster, level, columns, rows, 0, 0, {}, {}};
    job.From = columns.Start.front();
    job.N = static_cast<std::size_t>(columns.Start.back() + columns.Count - job.From) *
            (level.Wide ? 4 : 1);
    job.Offsets.resize(columns.Start.size());
    for (std::size_t x = 0; x < job.Offsets.size(); ++x) {
        job.Offsets[x] = std::uint32_t(columns.Start[x] - job.From) * (level.Wide ? 4u : 1u);
    }
    job.Spread.resize(columns.Weights.size());
    for (std::size_t i = 0; i < job.Spread.size(); ++i) {
        job.Spread[i] = columns.Weights[i] * 0x0001000100010001ull;
    }
    // Each thread its own row of sums, made before any starts: nothing in a thread may throw.
    std::vector<std::uint16_t> sums(2 * job.N);
    const std::size_t pixels = std::size_t(rows.Last - rows.First) * columns.Start.size();
    static const unsigned cores = std::thread::hardware_concurrency();
    if (pixels >= kTwoThreads && cores > 1) {
        // The upper half on a thread of its own, the lower one here: they write other rows of
        // the raster and only read the rest. Where no thread can be had, both here.
        const int middle = rows.First + (rows.Last - rows.First) / 2;
        std::thread upper;
        try {
            upper = std::thread([&job, &rows, middle, at = sums.data()] {
                AverageRows(job, rows.First, middle, at);
            });
        } catch (const std::system_error&) {
            AverageRows(job, rows.First, middle, sums.data());
        }
        AverageRows(job, middle, rows.Last, sums.data() + job.N);
        if (upper.joinable()) {
            upper.join();
        }
        return;
    }
    AverageRows(job, rows.First, rows.Last, sums.data());
}
