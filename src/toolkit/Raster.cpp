#include "Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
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

    double t0 = 0.0;
    double t1 = 1.0;
    if (!ClipSegment(static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(bx),
                     static_cast<double>(by), double(raster.Left) - margin,
                     double(raster.Top) - margin, double(raster.Right) + margin,
                     double(raster.Bottom) + margin, t0, t1)) {
        return;
    }
    const double span = static_cast<double>(major);
    const std::uint64_t last = includeEnd ? major : major - 1;
    const std::uint64_t first = static_cast<std::uint64_t>(
        ClampTo(static_cast<std::int64_t>(std::floor(t0 * span)) - 1, 0, std::int64_t(major)));
    const std::uint64_t stop = static_cast<std::uint64_t>(
        ClampTo(static_cast<std::int64_t>(std::ceil(t1 * span)) + 1, 0, std::int64_t(last)));
    if (first > stop) {
        return;
    }

    // The minor offset at step k is floor((2 k minor + major) / (2 major)). k * minor stays
    // below 2^64 for 32-bit input, and the rest is carried as quotient and remainder.
    const std::uint64_t g = first * minor;
    std::uint64_t q = g / major;
    std::uint64_t r = 2 * (g % major) + major;
    q += r / (2 * major);
    r %= 2 * major;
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
    };
    std::vector<TEdge> edges;
    edges.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TPoint& p = points[i];
        const TPoint& q = points[(i + 1) % count];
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
        edges.push_back({first, end, x0, slope});
    }
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.FirstRow < b.FirstRow; });

    // A pixel is inside when an odd number of edges cross its row left of its centre. Each
    // row marks where every active edge's crossing starts to count and then walks the row
    // once: no sorting of crossings, so a row costs its edges plus its width however the
    // edges tangle (a polygon of a million random vertices has hundreds of thousands per row).
    const std::int64_t width = std::int64_t(raster.Right) - raster.Left;
    std::vector<std::uint8_t> toggles(static_cast<std::size_t>(width) + 1);
    std::vector<TEdge*> active;
    std::size_t next = 0;
    const double leftLimit = raster.Left - 1.0;
    const double rightLimit = raster.Right + 1.0;
    auto firstCovered = [&](double x) {
        // The first pixel whose centre is at or right of x, kept near the clip so that the
        // conversion to an integer cannot overflow.
        return static_cast<std::int64_t>(std::ceil(std::clamp(x, leftLimit, rightLimit) - 0.5));
    };
    for (std::int64_t row = edges.empty() ? raster.Bottom : edges.front().FirstRow;
         row < raster.Bottom; ++row) {
        std::erase_if(active, [row](const TEdge* e) { return e->EndRow <= row; });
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
        std::fill(toggles.begin(), toggles.end(), std::uint8_t{0});
        for (const TEdge* e : active) {
            const double x = e->X0 + double(row - e->FirstRow) * e->Slope;
            const std::int64_t from =
                std::clamp<std::int64_t>(firstCovered(x), raster.Left, raster.Right);
            toggles[static_cast<std::size_t>(from - raster.Left)] ^= 1;
        }
        std::uint8_t inside = 0;
        std::int64_t spanStart = 0;
        for (std::int64_t i = 0; i <= width; ++i) {
            const std::uint8_t now =
                static_cast<std::uint8_t>(inside ^ toggles[static_cast<std::size_t>(i)]);
            if (now != inside) {
                if (now != 0) {
                    spanStart = i;
                } else {
                    FillSpan(raster, row, raster.Left + spanStart, raster.Left + i, pixel);
                }
                inside = now;
            }
        }
        if (inside != 0) {
            FillSpan(raster, row, raster.Left + spanStart, raster.Right, pixel);
        }
    }
}
