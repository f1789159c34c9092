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

// Visits the pixel path of the line from a to b (raster coordinates): one point for every
// step along the major axis, the minor coordinate rounded from the exact line. Points are
// computed from the line itself, not from the clipped part, so clipping never bends the
// path. Only steps whose point can lie within `margin` of the clip are visited.
template <class Visit>
void WalkLine(const TRaster& raster, std::int64_t ax, std::int64_t ay, std::int64_t bx,
              std::int64_t by, int margin, bool includeEnd, Visit&& visit) {
    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::uint64_t major =
        static_cast<std::uint64_t>(xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy));
    const std::uint64_t minor =
        static_cast<std::uint64_t>(xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx));
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    if (major == 0) {
        if (includeEnd) {
            visit(ax, ay);
        }
        return;
    }

    const std::uint64_t last = includeEnd ? major : major - 1;
    std::uint64_t first = 0;
    std::uint64_t stop = last;
    std::uint64_t q = 0;
    std::uint64_t r = major;
    // Most segments lie wholly within the margin of the clip; for those the clipped part is
    // the whole segment, and the walk starts at step 0 without dividing.
    const bool inside = std::min(ax, bx) >= std::int64_t(raster.Left) - margin &&
                        std::max(ax, bx) <= std::int64_t(raster.Right) + margin &&
                        std::min(ay, by) >= std::int64_t(raster.Top) - margin &&
                        std::max(ay, by) <= std::int64_t(raster.Bottom) + margin;
    if (!inside &&
        !ClipToWalk(raster, ax, ay, bx, by, margin, major, minor, last, first, stop, q, r)) {
        return;
    }
    for (std::uint64_t k = first;; ++k) {
        const std::int64_t along = static_cast<std::int64_t>(k) * majorStep;
        const std::int64_t across = static_cast<std::int64_t>(q) * minorStep;
        if (xMajor) {
            visit(ax + along, ay + across);
        } else {
            visit(ax + across, ay + along);
        }
        if (k == stop) {
            break;
        }
        r += 2 * minor;
        if (r >= 2 * major) {
            r -= 2 * major;
            ++q;
        }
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

    void Stamp(std::int64_t x, std::int64_t y) {
        std::int64_t row = y - Pen.Up;
        for (const TPenShape::TSpan& span : Pen.Spans) {
            const std::int64_t from = x + span.From;
            const std::int64_t to = x + span.To;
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

    void Write(const TRun& run) const {
        if (run.Row != kNoRow) {
            FillSpan(Raster, run.Row, run.From, run.To, Pixel);
        }
    }

    const TRaster& Raster;
    const TPenShape& Pen;
    std::uint32_t Pixel;
    std::size_t Mask;           // slots - 1, slots being a power of two
    std::array<TRun, 256> Runs; // row r gathers in slot r & Mask; pens have <= 255 rows
};

// The first pixel whose centre is at or right of x, x kept near the clip so that the
// conversion to an integer cannot overflow. Rounds up as std::ceil does, without a call.
std::int64_t FirstCovered(double x, double leftLimit, double rightLimit) {
    const double shifted = std::clamp(x, leftLimit, rightLimit) - 0.5;
    const auto whole = static_cast<std::int64_t>(shifted); // towards zero
    return whole + (static_cast<double>(whole) < shifted ? 1 : 0);
}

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

void StampPens(const TRaster& raster, const TPenShape& pen, const TPoint* points, std::size_t count,
               std::uint32_t pixel) {
    if (raster.Empty() || pen.Spans.empty()) {
        return;
    }
    int reachLeft = 0;
    int reachRight = 0;
    for (const TPenShape::TSpan& span : pen.Spans) {
        reachLeft = std::min(reachLeft, span.From);
        reachRight = std::max(reachRight, span.To);
    }
    const std::int64_t rows = static_cast<std::int64_t>(pen.Spans.size());
    // Where a footprint's centre may lie for the footprint to fit the clip whole.
    const std::int64_t fitLeft = std::int64_t(raster.Left) - reachLeft;
    const std::int64_t fitRight = std::int64_t(raster.Right) - reachRight;
    const std::int64_t fitTop = std::int64_t(raster.Top) + pen.Up;
    const std::int64_t fitBottom = std::int64_t(raster.Bottom) + pen.Up - rows;
    // The tests are combined without branching, as random dots would mispredict them.
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return (v >= low) & (v <= high);
    };
    const auto stampWhole = [&](std::uint32_t* row) {
        for (const TPenShape::TSpan& span : pen.Spans) {
            for (int k = span.From; k < span.To; ++k) {
                row[k] = pixel;
            }
            row += raster.Stride;
        }
    };
    const auto offset = [&](std::int64_t x, std::int64_t y) {
        return static_cast<std::size_t>((y - pen.Up) * raster.Stride + x);
    };

    // Many dots spread over a big view would each wait for their rows' memory. Put in order
    // of bands of rows first, the dots of one band find its rows in cache; the dots all have
    // one colour, so the order they are stamped in changes no pixel.
    constexpr std::size_t kManyDots = 4096;
    constexpr int kBandShift = 4; // 16 rows of a full-HD view fit in the cache next to a core
    const std::int64_t bands = ((raster.Bottom - raster.Top) >> kBandShift) + 1;
    if (count < kManyDots || std::int64_t(count) < 4 * bands) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t x = points[i].X + raster.OriginX;
            const std::int64_t y = points[i].Y + raster.OriginY;
            if (within(x, fitLeft, fitRight) & within(y, fitTop, fitBottom)) {
                stampWhole(raster.Bits + offset(x, y));
            } else if ((x + reachRight > raster.Left) & (x + reachLeft < raster.Right) &
                       (y - pen.Up + rows > raster.Top) & (y - pen.Up < raster.Bottom)) {
                StampPen(raster, pen, x, y, pixel);
            }
        }
        return;
    }
    // Kept from one paint to the next, so that a repaint does not allocate.
    thread_local std::vector<std::uint32_t> bandOf;
    thread_local std::vector<std::size_t> start;
    thread_local std::vector<std::size_t> sorted;
    bandOf.resize(count);
    start.assign(static_cast<std::size_t>(bands) + 1, 0);
    constexpr std::uint32_t kNoBand = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = points[i].X + raster.OriginX;
        const std::int64_t y = points[i].Y + raster.OriginY;
        bandOf[i] = kNoBand;
        if (within(x, fitLeft, fitRight) & within(y, fitTop, fitBottom)) {
            const auto band = static_cast<std::uint32_t>((y - pen.Up - raster.Top) >> kBandShift);
            bandOf[i] = band;
            ++start[band + 1];
        } else if ((x + reachRight > raster.Left) & (x + reachLeft < raster.Right) &
                   (y - pen.Up + rows > raster.Top) & (y - pen.Up < raster.Bottom)) {
            StampPen(raster, pen, x, y, pixel);
        }
    }
    for (std::size_t band = 1; band < start.size(); ++band) {
        start[band] += start[band - 1];
    }
    sorted.resize(start.back());
    for (std::size_t i = 0; i < count; ++i) {
        if (bandOf[i] != kNoBand) {
            sorted[start[bandOf[i]]++] =
                offset(points[i].X + raster.OriginX, points[i].Y + raster.OriginY);
        }
    }
    for (const std::size_t at : sorted) {
        stampWhole(raster.Bits + at);
    }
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
                runs.Stamp(b.X + raster.OriginX, b.Y + raster.OriginY);
            }
            continue;
        }
        WalkLine(raster, a.X + raster.OriginX, a.Y + raster.OriginY, b.X + raster.OriginX,
                 b.Y + raster.OriginY, margin, true,
                 [&](std::int64_t x, std::int64_t y) { runs.Stamp(x, y); });
    }
}

void FillPolygonEvenOdd(const TRaster& raster, const TPoint* points, std::size_t count,
                        std::uint32_t pixel) {
    if (count < 3 || raster.Empty()) {
        return;
    }
    struct TEdge {
        std::int64_t FirstRow; // the first row whose centre the edge crosses
        std::int64_t EndRow;   // the row after the last
        double X0;             // x where the edge crosses the centre of FirstRow
        double Slope;          // change of x per row
        double X;              // x at the current row
    };
    std::vector<TEdge> edges;
    edges.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TPoint& p = points[i];
        const TPoint& q = points[i + 1 == count ? 0 : i + 1];
        if (p.Y == q.Y) {
            continue; // a horizontal edge crosses no row centre
        }
        const TPoint& upper = p.Y < q.Y ? p : q;
        const TPoint& lower = p.Y < q.Y ? q : p;
        const std::int64_t ux = upper.X + raster.OriginX;
        const std::int64_t uy = upper.Y + raster.OriginY;
        const std::int64_t lx = lower.X + raster.OriginX;
        const std::int64_t ly = lower.Y + raster.OriginY;
        // Integer vertices: row r's centre r + 0.5 lies in [uy, ly) exactly for uy <= r < ly.
        const std::int64_t first = std::max<std::int64_t>(uy, raster.Top);
        const std::int64_t end = std::min<std::int64_t>(ly, raster.Bottom);
        if (first >= end) {
            continue;
        }
        const double slope = double(lx - ux) / double(ly - uy);
        const double x0 = double(ux) + (double(first - uy) + 0.5) * slope;
        edges.push_back({first, end, x0, slope, x0});
    }
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.FirstRow < b.FirstRow; });

    // A row with few crossings keeps its edges in x order, which changes little from one
    // row to the next, so that insertion sort costs about the crossings between two rows.
    // A row with many crossings (a self-intersecting polygon of many vertices) would spend
    // its time reordering them; there each crossing flips a mark at its pixel instead, and
    // one pass along the row fills where an odd number of marks lies at or left of a pixel,
    // which is the same as filling between the first and second, third and fourth, and so
    // on, in x order.
    constexpr std::size_t kFewCrossings = 64;
    const std::size_t width = static_cast<std::size_t>(raster.Right - raster.Left);
    std::vector<std::uint8_t> marks; // per pixel of the row, and one past the right end
    std::vector<TEdge*> active;
    bool ordered = true; // whether `active` is in x order as of the last row
    std::size_t next = 0;
    const double leftLimit = raster.Left - 1.0;
    const double rightLimit = raster.Right + 1.0;
    for (std::int64_t row = edges.empty() ? raster.Bottom : edges.front().FirstRow;
         row < raster.Bottom; ++row) {
        // Drop the edges that ended, in one pass that keeps the order of the rest.
        std::size_t kept = 0;
        for (TEdge* e : active) {
            if (e->EndRow > row) {
                active[kept++] = e;
            }
        }
        active.resize(kept);
        while (next < edges.size() && edges[next].FirstRow == row) {
            active.push_back(&edges[next++]);
        }
        if (active.empty()) {
            if (next == edges.size()) {
                break;
            }
            row = edges[next].FirstRow - 1;
            continue;
        }
        for (TEdge* e : active) {
            e->X = e->X0 + double(row - e->FirstRow) * e->Slope;
        }
        if (active.size() <= kFewCrossings) {
            if (!ordered) {
                std::sort(active.begin(), active.end(),
                          [](const TEdge* a, const TEdge* b) { return a->X < b->X; });
                ordered = true;
            }
            for (std::size_t i = 1; i < active.size(); ++i) {
                TEdge* e = active[i];
                std::size_t j = i;
                while (j > 0 && active[j - 1]->X > e->X) {
                    active[j] = active[j - 1];
                    --j;
                }
                active[j] = e;
            }
            for (std::size_t i = 0; i + 1 < active.size(); i += 2) {
                FillSpan(raster, row, FirstCovered(active[i]->X, leftLimit, rightLimit),
                         FirstCovered(active[i + 1]->X, leftLimit, rightLimit), pixel);
            }
            continue;
        }
        ordered = false;
        if (marks.empty()) {
            // Padded to whole words so that the pass below can skip eight unmarked pixels at
            // a time.
            marks.assign((width + 1 + 7) / 8 * 8, 0);
        }
        for (const TEdge* e : active) {
            const std::int64_t x = std::clamp<std::int64_t>(
                FirstCovered(e->X, leftLimit, rightLimit), raster.Left, raster.Right);
            marks[static_cast<std::size_t>(x - raster.Left)] ^= 1;
        }
        // Where marks are dense a pixel is chosen without branching, written with its own
        // value when outside; eight unmarked pixels are skipped or filled at once.
        std::uint32_t* line = raster.Row(static_cast<int>(row)) + raster.Left;
        std::uint8_t inside = 0;
        for (std::size_t word = 0; word < width; word += 8) {
            const std::size_t end = std::min(word + 8, width);
            std::uint64_t eight;
            std::memcpy(&eight, &marks[word], sizeof eight);
            if (eight == 0) {
                if (inside != 0) {
                    std::fill(line + word, line + end, pixel);
                }
                continue;
            }
            for (std::size_t x = word; x < end; ++x) {
                inside ^= marks[x];
                marks[x] = 0;
                line[x] = inside != 0 ? pixel : line[x];
            }
        }
        marks[width] = 0;
    }
}
