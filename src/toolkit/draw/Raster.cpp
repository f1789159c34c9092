#include "Raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

std::int64_t ClampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::min(std::max(v, lo), hi);
}

// Clips the segment a-b to the box by Liang and Barsky's method. Returns false when nothing of
// it is inside; otherwise t0 <= t1 bound the part inside, as fractions of the segment.
bool ClipSegment(double ax, double ay, double bx, double by, double left, double top, double right,
                 double bottom, double& t0, double& t1) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{ax - left, right - ax, ay - top, bottom - ay};
    t0 = 0.0;
    t1 = 1.0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// The steps of the walk that can lie within `margin` of the clip, [first, stop], and the
// minor offset of step `first` as quotient q and remainder r. False when there are none.
bool ClipToWalk(const TRaster& raster, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                std::int64_t by, int margin, std::uint64_t major, std::uint64_t minor,
                std::uint64_t last, std::uint64_t& first, std::uint64_t& stop, std::uint64_t& q,
                std::uint64_t& r) {
    double t0 = 0.0;
    double t1 = 1.0;
    if (!ClipSegment(static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(bx),
                     static_cast<double>(by), double(raster.Left) - margin,
                     double(raster.Top) - margin, double(raster.Right) + margin,
                     double(raster.Bottom) + margin, t0, t1)) {
        return false;
    }
    const double span = static_cast<double>(major);
    first = static_cast<std::uint64_t>(
        ClampTo(static_cast<std::int64_t>(std::floor(t0 * span)) - 1, 0, std::int64_t(major)));
    stop = static_cast<std::uint64_t>(
        ClampTo(static_cast<std::int64_t>(std::ceil(t1 * span)) + 1, 0, std::int64_t(last)));
    if (first > stop) {
        return false;
    }

    // The minor offset at step k is floor((2 k minor + major) / (2 major)). k * minor stays
    // below 2^64 for 32-bit input, and the rest is carried as quotient and remainder.
    const std::uint64_t g = first * minor;
    q = g / major;
    r = 2 * (g % major) + major;
    q += r / (2 * major);
    r %= 2 * major;
    return true;
}

// Where a walk along the line's pixel path goes: one point for every step along the major
// axis, the minor coordinate rounded from the exact line, and the steps [First, Stop] that
// can lie within a margin of the clip, with the minor offset of step First as quotient Q and
// remainder R (the rounding's numerator 2 k minor + major, modulo 2 major).
struct TWalk {
    bool XMajor;
    std::uint64_t Major;
    std::uint64_t Minor;
    int MajorStep;
    int MinorStep;
    std::uint64_t First;
    std::uint64_t Stop;
    std::uint64_t Q;
    std::uint64_t R;
};

// Plans the walk from a to b (raster coordinates). Points are computed from the line itself,
// not from the clipped part, so clipping never bends the path. False when no step is to be
// visited; a line of no length has one step, its end, when that is included.
bool PlanWalk(const TRaster& raster, std::int64_t ax, std::int64_t ay, std::int64_t bx,
              std::int64_t by, int margin, bool includeEnd, TWalk& walk) {
    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    walk.XMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    walk.Major =
        static_cast<std::uint64_t>(walk.XMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy));
    walk.Minor =
        static_cast<std::uint64_t>(walk.XMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx));
    walk.MajorStep = (walk.XMajor ? dx : dy) < 0 ? -1 : 1;
    walk.MinorStep = (walk.XMajor ? dy : dx) < 0 ? -1 : 1;
    walk.First = 0;
    walk.Stop = 0;
    walk.Q = 0;
    walk.R = walk.Major;
    if (walk.Major == 0) {
        return includeEnd;
    }
    const std::uint64_t last = includeEnd ? walk.Major : walk.Major - 1;
    walk.Stop = last;
    // Most segments lie wholly within the margin of the clip; for those the clipped part is
    // the whole segment, and the walk starts at step 0 without dividing.
    const bool inside = std::min(ax, bx) >= std::int64_t(raster.Left) - margin &&
                        std::max(ax, bx) <= std::int64_t(raster.Right) + margin &&
                        std::min(ay, by) >= std::int64_t(raster.Top) - margin &&
                        std::max(ay, by) <= std::int64_t(raster.Bottom) + margin;
    return inside || ClipToWalk(raster, ax, ay, bx, by, margin, walk.Major, walk.Minor, last,
                                walk.First, walk.Stop, walk.Q, walk.R);
}

// Visits the pixel path of the line from a to b (raster coordinates), point by point; only
// steps whose point can lie within `margin` of the clip are visited.
template <class Visit>
void WalkLine(const TRaster& raster, std::int64_t ax, std::int64_t ay, std::int64_t bx,
              std::int64_t by, int margin, bool includeEnd, Visit&& visit) {
    TWalk walk;
    if (!PlanWalk(raster, ax, ay, bx, by, margin, includeEnd, walk)) {
        return;
    }
    if (walk.Major == 0) {
        visit(ax, ay);
        return;
    }
    std::uint64_t q = walk.Q;
    std::uint64_t r = walk.R;
    for (std::uint64_t k = walk.First;; ++k) {
        const std::int64_t along = static_cast<std::int64_t>(k) * walk.MajorStep;
        const std::int64_t across = static_cast<std::int64_t>(q) * walk.MinorStep;
        if (walk.XMajor) {
            visit(ax + along, ay + across);
        } else {
            visit(ax + across, ay + along);
        }
        if (k == walk.Stop) {
            break;
        }
        r += 2 * walk.Minor;
        if (r >= 2 * walk.Major) {
            r -= 2 * walk.Major;
            ++q;
        }
    }
}

// The same points as WalkLine with its end included, a row at a time: visit(y, left, right)
// for every row the path passes through, with the path's leftmost and rightmost point there.
// A steep line has a point per row, so that is WalkLine again; a flat one has a run of
// points per row, whose length follows from the rounding's remainder at the run's start,
// so the steps inside a run are never visited.
template <class Visit>
void WalkRows(const TRaster& raster, std::int64_t ax, std::int64_t ay, std::int64_t bx,
              std::int64_t by, int margin, Visit&& visit) {
    TWalk walk;
    if (!PlanWalk(raster, ax, ay, bx, by, margin, true, walk)) {
        return;
    }
    if (!walk.XMajor || walk.Major == 0) {
        WalkLine(raster, ax, ay, bx, by, margin, true,
                 [&](std::int64_t x, std::int64_t y) { visit(y, x, x); });
        return;
    }
    const std::uint64_t full = 2 * walk.Major; // the remainder wraps here, and the row changes
    const std::uint64_t step = 2 * walk.Minor; // what every step adds to the remainder
    std::uint64_t k = walk.First;
    std::uint64_t q = walk.Q;
    std::uint64_t r = walk.R;
    // Steps in the first row, this one included: while r + (n - 1) step < full. A level
    // line never wraps.
    std::uint64_t length = step == 0 ? walk.Stop - k + 1 : (full - r + step - 1) / step;
    // After a wrap the remainder lies in [0, step), and with full = whole step + part a row
    // then has whole + 1 steps when the remainder is below part, else whole.
    const std::uint64_t whole = step == 0 ? 0 : full / step;
    const std::uint64_t part = step == 0 ? 0 : full % step;
    for (;;) {
        const std::uint64_t end = std::min(k + length - 1, walk.Stop);
        const std::int64_t from = ax + static_cast<std::int64_t>(k) * walk.MajorStep;
        const std::int64_t to = ax + static_cast<std::int64_t>(end) * walk.MajorStep;
        visit(ay + static_cast<std::int64_t>(q) * walk.MinorStep, std::min(from, to),
              std::max(from, to));
        if (end == walk.Stop) {
            break;
        }
        r = r + length * step - full;
        k += length;
        ++q;
        length = whole + (r < part ? 1 : 0);
    }
}

int PenMargin(const TPenShape& pen) {
    return static_cast<int>(pen.Spans.size()) + 1;
}

// Writes footprints of one pen stamped along a path as runs per row: footprints on a row
// that overlap or touch the run being gathered there join it, and a run is written once,
// when it can grow no more. The stroke is the union of its footprints in one colour, so
// this writes the same pixels as stamping each footprint, each of them once or close to it.
class TPenRuns {
public:
    TPenRuns(const TRaster& raster, const TPenShape& pen, std::uint32_t pixel)
        : Raster(raster), Pen(pen), Pixel(pixel),
          Mask(std::bit_ceil(std::max<std::size_t>(pen.Spans.size(), 1)) - 1) {
        for (std::size_t i = 0; i <= Mask; ++i) {
            Runs[i] = {kNoRow, 0, 0};
        }
    }
    TPenRuns(const TPenRuns&) = delete;
    TPenRuns& operator=(const TPenRuns&) = delete;
    ~TPenRuns() {
        for (std::size_t i = 0; i <= Mask; ++i) {
            Write(Runs[i]);
        }
    }

    // The footprints centred on every point from (left, y) to (right, y): on each of the
    // pen's rows they overlap into one run, from left's span start to right's span end.
    void Stamp(std::int64_t left, std::int64_t right, std::int64_t y) {
        std::int64_t row = y - Pen.Up;
        for (const TPenShape::TSpan& span : Pen.Spans) {
            const std::int64_t from = left + span.From;
            const std::int64_t to = right + span.To;
            // The pen's rows are consecutive, and there are at least as many slots as rows,
            // so the rows under one footprint never share a slot.
            TRun& run = Runs[static_cast<std::size_t>(row) & Mask];
            if (run.Row == row && from <= run.To && to >= run.From) {
                run.From = std::min(run.From, from);
                run.To = std::max(run.To, to);
            } else {
                Write(run);
                run = {row, from, to};
            }
            ++row;
        }
    }

private:
    struct TRun {
        std::int64_t Row;
        std::int64_t From;
        std::int64_t To;
    };
    static constexpr std::int64_t kNoRow = std::numeric_limits<std::int64_t>::min();

    // Runs of a thin pen are a few pixels: stored one by one here, not through a call to a
    // fill made for long spans.
    void Write(const TRun& run) const {
        if (run.Row < Raster.Top || run.Row >= Raster.Bottom) {
            return; // kNoRow included
        }
        const std::int64_t from = std::max<std::int64_t>(run.From, Raster.Left);
        const std::int64_t to = std::min<std::int64_t>(run.To, Raster.Right);
        std::uint32_t* row = Raster.Row(static_cast<int>(run.Row));
        if (to - from > 16) {
            std::fill(row + from, row + to, Pixel);
            return;
        }
        for (std::int64_t x = from; x < to; ++x) {
            row[x] = Pixel;
        }
    }

    const TRaster& Raster;
    const TPenShape& Pen;
    std::uint32_t Pixel;
    std::size_t Mask;           // slots - 1, slots being a power of two
    std::array<TRun, 256> Runs; // row r gathers in slot r & Mask; pens have <= 255 rows
};

} // namespace

void FillSpan(const TRaster& raster, std::int64_t y, std::int64_t x0, std::int64_t x1,
              std::uint32_t pixel) {
    if (y < raster.Top || y >= raster.Bottom) {
        return;
    }
    x0 = std::max<std::int64_t>(x0, raster.Left);
    x1 = std::min<std::int64_t>(x1, raster.Right);
    if (x0 >= x1) {
        return;
    }
    std::uint32_t* row = raster.Row(static_cast<int>(y));
    std::fill(row + x0, row + x1, pixel);
}

const TPenShape& TPenShape::ForWidth(int width) {
    constexpr int kWidest = 255;
    width = std::clamp(width, 1, kWidest);
    static std::array<std::unique_ptr<TPenShape>, kWidest + 1> shapes;
    std::unique_ptr<TPenShape>& shape = shapes[static_cast<std::size_t>(width)];
    if (!shape) {
        // A pixel belongs to the pen when its centre lies within the pen's radius of the
        // pen's centre; that centre is the point's pixel centre for odd widths and the
        // point's top-left corner for even ones.
        shape = std::make_unique<TPenShape>();
        const double shift = (width % 2 == 1) ? 0.0 : 0.5;
        const double radius2 = width * width / 4.0;
        for (int dy = -width; dy <= width; ++dy) {
            int from = width + 1;
            int to = -width - 1;
            for (int dx = -width; dx <= width; ++dx) {
                const double cx = dx + shift;
                const double cy = dy + shift;
                if (cx * cx + cy * cy <= radius2) {
                    from = std::min(from, dx);
                    to = std::max(to, dx + 1);
                }
            }
            if (from < to) {
                if (shape->Spans.empty()) {
                    shape->Up = -dy;
                }
                shape->Spans.push_back({from, to});
            }
        }
    }
    return *shape;
}

void StampPen(const TRaster& raster, const TPenShape& pen, std::int64_t x, std::int64_t y,
              std::uint32_t pixel) {
    std::int64_t row = y - pen.Up;
    for (const TPenShape::TSpan& span : pen.Spans) {
        FillSpan(raster, row++, x + span.From, x + span.To, pixel);
    }
}

void StrokeLine(const TRaster& raster, const TPenShape& pen, TPoint a, TPoint b,
                std::uint32_t pixel) {
    WalkLine(raster, a.X + raster.OriginX, a.Y + raster.OriginY, b.X + raster.OriginX,
             b.Y + raster.OriginY, PenMargin(pen), true,
             [&](std::int64_t x, std::int64_t y) { StampPen(raster, pen, x, y, pixel); });
}

void ThinLine(const TRaster& raster, TPoint a, TPoint b, std::uint32_t pixel) {
    WalkLine(raster, a.X + raster.OriginX, a.Y + raster.OriginY, b.X + raster.OriginX,
             b.Y + raster.OriginY, 1, false,
             [&](std::int64_t x, std::int64_t y) { FillSpan(raster, y, x, x + 1, pixel); });
}

void StrokeClosed(const TRaster& raster, const TPenShape& pen, const TPoint* points,
                  std::size_t count, std::uint32_t pixel) {
    if (count < 2 || raster.Empty()) {
        return;
    }
    TPenRuns runs(raster, pen, pixel);
    const int margin = PenMargin(pen);
    // Two points make one edge; drawn there and back it would be the same line twice.
    const std::size_t edges = count == 2 ? 1 : count;
    for (std::size_t i = 0; i < edges; ++i) {
        const TPoint& a = points[i];
        const TPoint& b = points[i + 1 == count ? 0 : i + 1];
        // Traced outlines are mostly edges of a pixel or none. The path of such an edge is
        // its two ends, and its start is the end of the edge before, stamped already or too
        // far out to show; so only its end is new.
        const std::int64_t dx = std::int64_t(b.X) - a.X;
        const std::int64_t dy = std::int64_t(b.Y) - a.Y;
        if (i > 0 && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            if (dx != 0 || dy != 0) {
                const std::int64_t x = b.X + raster.OriginX;
                runs.Stamp(x, x, b.Y + raster.OriginY);
            }
            continue;
        }
        WalkRows(raster, a.X + raster.OriginX, a.Y + raster.OriginY, b.X + raster.OriginX,
                 b.Y + raster.OriginY, margin,
                 [&](std::int64_t y, std::int64_t left, std::int64_t right) {
                     runs.Stamp(left, right, y);
                 });
    }
}
