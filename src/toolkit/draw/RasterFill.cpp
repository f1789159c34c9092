// The even-odd polygon fill.

#include "Raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The first pixel whose centre is at or right of x, x kept near the clip so that the
// conversion to an integer cannot overflow. Rounds up as std::ceil does, without a call.
std::int64_t FirstCovered(double x, double leftLimit, double rightLimit) {
    const double shifted = std::clamp(x, leftLimit, rightLimit) - 0.5;
    const auto whole = static_cast<std::int64_t>(shifted); // towards zero
    return whole + (static_cast<double>(whole) < shifted ? 1 : 0);
}

struct TEdge {
    std::int64_t FirstRow; // the first row whose centre the edge crosses
    std::int64_t EndRow;   // the row after the last
    double X0;             // x where the edge crosses the centre of FirstRow
    double Slope;          // change of x per row
    double X;              // x at the current row
};

// The edges that cross a row centre within the clip, from their first such row on.
void CollectEdges(const TRaster& raster, const TPoint* points, std::size_t count,
                  std::vector<TEdge>& edges) {
    edges.clear();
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
}

// In order of first row by counting, not comparing: every first row lies in the clip, and
// traced outlines give an edge or more per row.
void SortByFirstRow(const TRaster& raster, std::vector<TEdge>& edges) {
    thread_local std::vector<std::size_t> keptStart;
    std::vector<std::size_t>& start = keptStart;
    thread_local std::vector<TEdge> keptByRow;
    std::vector<TEdge>& byRow = keptByRow;
    start.assign(static_cast<std::size_t>(raster.Bottom - raster.Top) + 1, 0);
    for (const TEdge& e : edges) {
        ++start[static_cast<std::size_t>(e.FirstRow - raster.Top) + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) {
        start[i] += start[i - 1];
    }
    byRow.resize(edges.size());
    for (const TEdge& e : edges) {
        byRow[start[static_cast<std::size_t>(e.FirstRow - raster.Top)]++] = e;
    }
    edges.swap(byRow);
}

// What a row's fill works with: the clip's limits for a crossing, and the marks of the pass
// along a row of many crossings, per pixel of the row and one past the end.
// The fill's pixel weighted by its opacity, red and blue in one word and green in another, so
// that laying it over a pixel takes two multiplications: out = (under * (256 - a) + pixel * a)
// / 256 for each channel, a being the opacity out of 256.
struct TOver {
    std::uint32_t RedBlue;
    std::uint32_t Green;
    std::uint32_t Keep;
};

TOver OverOf(std::uint32_t pixel, std::uint32_t opacity) {
    const std::uint32_t a = opacity + (opacity >> 7); // 255 is 256
    return {(pixel & 0xFF00FFu) * a, (pixel & 0xFF00u) * a, 256 - a};
}

inline std::uint32_t Over(std::uint32_t under, const TOver& over) {
    const std::uint32_t rb = (((under & 0xFF00FFu) * over.Keep + over.RedBlue) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((under & 0xFF00u) * over.Keep + over.Green) >> 8) & 0xFF00u;
    return 0xFF000000u | rb | g;
}

struct TRowFill {
    const TRaster& Raster;
    std::uint32_t Pixel;
    double LeftLimit;
    double RightLimit;
    std::vector<std::uint8_t>& Marks;
    std::uint32_t Opacity; // 255: the pixel replaces what is there
    TOver Blend;
};

void FillRow(const TRowFill& fill, std::int64_t row, std::int64_t x0, std::int64_t x1) {
    if (fill.Opacity >= 255) {
        FillSpan(fill.Raster, row, x0, x1, fill.Pixel);
        return;
    }
    const TRaster& raster = fill.Raster;
    if (row < raster.Top || row >= raster.Bottom) {
        return;
    }
    x0 = std::max<std::int64_t>(x0, raster.Left);
    x1 = std::min<std::int64_t>(x1, raster.Right);
    std::uint32_t* line = raster.Row(static_cast<int>(row));
    for (std::int64_t x = x0; x < x1; ++x) {
        line[x] = Over(line[x], fill.Blend);
    }
}

// Few crossings: the edges in x order, which changes little from one row to the next, so
// that insertion sort costs about the crossings between two rows; filled between the first
// and second, third and fourth, and so on.
void FillBetweenPairs(const TRowFill& fill, std::int64_t row, std::vector<TEdge*>& active,
                      bool& ordered) {
    for (TEdge* e : active) {
        e->X = e->X0 + double(row - e->FirstRow) * e->Slope;
    }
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
        FillRow(fill, row, FirstCovered(active[i]->X, fill.LeftLimit, fill.RightLimit),
                FirstCovered(active[i + 1]->X, fill.LeftLimit, fill.RightLimit));
    }
}

// Many crossings (a self-intersecting polygon of many vertices) would spend the row's time
// reordering them: each crossing flips a mark at its pixel instead, and one pass along the
// row fills where an odd number of marks lies at or left of a pixel, which is the same fill.
void FillByMarks(const TRowFill& fill, std::int64_t row, const std::vector<TEdge*>& active) {
    const TRaster& raster = fill.Raster;
    const std::size_t width = static_cast<std::size_t>(raster.Right - raster.Left);
    std::vector<std::uint8_t>& marks = fill.Marks;
    if (marks.size() < width + 1) {
        // Padded to whole words so that the pass below can skip eight unmarked pixels at a
        // time.
        marks.assign((width + 1 + 7) / 8 * 8, 0);
    }
    // The crossing is worked out and marked in one pass, through locals: a store of a byte
    // may alias anything, and would make the compiler load the list and the clip again for
    // every edge.
    {
        std::uint8_t* const mark = marks.data();
        const std::int64_t left = raster.Left;
        const std::int64_t right = raster.Right;
        const double leftLimit = fill.LeftLimit;
        const double rightLimit = fill.RightLimit;
        for (const TEdge* e : active) {
            const double x = e->X0 + double(row - e->FirstRow) * e->Slope;
            const std::int64_t covered =
                std::clamp<std::int64_t>(FirstCovered(x, leftLimit, rightLimit), left, right);
            mark[static_cast<std::size_t>(covered - left)] ^= 1;
        }
    }
    // Where marks are dense a pixel is chosen without branching, written with its own value
    // when outside; eight unmarked pixels are skipped or filled at once.
    std::uint32_t* line = raster.Row(static_cast<int>(row)) + raster.Left;
    const std::uint32_t pixel = fill.Pixel;
    std::uint8_t inside = 0;
    if (fill.Opacity < 255) {
        for (std::size_t x = 0; x < width; ++x) {
            inside ^= marks[x];
            marks[x] = 0;
            if (inside != 0) {
                line[x] = Over(line[x], fill.Blend);
            }
        }
        marks[width] = 0;
        return;
    }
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

} // namespace

void FillPolygonEvenOdd(const TRaster& raster, const TPoint* points, std::size_t count,
                        std::uint32_t pixel, std::uint8_t opacity) {
    if (count < 3 || raster.Empty()) {
        return;
    }
    // Kept from one paint to the next, as are the lists below, so that a repaint need not
    // allocate.
    thread_local std::vector<TEdge> keptEdges;
    std::vector<TEdge>& edges = keptEdges;
    CollectEdges(raster, points, count, edges);
    SortByFirstRow(raster, edges);

    constexpr std::size_t kFewCrossings = 64;
    thread_local std::vector<std::uint8_t> keptMarks;
    thread_local std::vector<TEdge*> keptActive;
    std::vector<TEdge*>& active = keptActive;
    active.clear();
    const TRowFill fill{raster,    pixel,   raster.Left - 1.0,     raster.Right + 1.0,
                        keptMarks, opacity, OverOf(pixel, opacity)};
    bool ordered = true; // whether `active` is in x order as of the last row
    std::size_t next = 0;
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
        if (active.size() <= kFewCrossings) {
            FillBetweenPairs(fill, row, active, ordered);
        } else {
            ordered = false;
            FillByMarks(fill, row, active);
        }
    }
}
