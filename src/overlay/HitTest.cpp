/*
 * Finds the vertex, edge or shape under a point of the paint area by mapping picture points
 * through the view and measuring in area pixels. VertexAt and EdgeAt first get a box in picture
 * pixels from Around, so far points are skipped before any mapping. Both walk the shapes in
 * Order's sequence and return at the first shape with a hit, so a nearer hit in a later shape does
 * not count. ShapeAt takes no current shape and goes from the last shape to the first.
 */
#include "HitTest.h"

#include <algorithm>
#include <cmath>

namespace {

// The other shapes from the top down, the current one first.
std::vector<std::size_t> Order(std::size_t count, std::ptrdiff_t current) {
    std::vector<std::size_t> order;
    order.reserve(count);
    // A current of -1 or past the end adds nothing here. With 4 shapes and current 1 the order is
    // 1, 3, 2, 0.
    if (current >= 0 && std::size_t(current) < count) {
        order.push_back(std::size_t(current));
    }
    for (std::size_t i = count; i-- > 0;) {
        if (std::ptrdiff_t(i) != current) {
            order.push_back(i);
        }
    }
    return order;
}

// Squared distance from p to the segment ab, all in area pixels.
double SegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // A segment whose ends share an area pixel has no length to divide by; t is then 0 and the
    // distance is to a.
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    // Past either end the nearest point is that end: for a (0, 0), b (10, 0) and p (13, 4), t
    // falls from 1.3 to 1 and the result is 25, not 16.
    t = std::clamp(t, 0.0, 1.0);
    const double x = ax + t * dx - px;
    const double y = ay + t * dy - py;
    return x * x + y * y;
}

// The picture pixels whose area pixels can lie within `radius` of the point, a little more
// than those: what lies outside needs no closer look.
struct TBox {
    double Left, Top, Right, Bottom;
    bool Outside(TPoint p) const { return p.X < Left || p.X > Right || p.Y < Top || p.Y > Bottom; }
};

TBox Around(const TView& view, TPoint area, int radius) {
    // The zoom turns an area distance into picture pixels: radius 6 reaches 33 at zoom 0.25 and 3
    // at zoom 4.
    const double reach = (radius + 2) / view.Zoom + 1;
    const QPointF at = view.ToPicture({area.X + 0.5, area.Y + 0.5});
    return {at.x() - reach, at.y() - reach, at.x() + reach, at.y() + reach};
}

} // namespace

TVertexHit VertexAt(const std::vector<TShapeView>& shapes, std::ptrdiff_t current,
                    const TView& view, TPoint area, int radius) {
    const double limit = double(radius) * radius;
    const TBox box = Around(view, area, radius);
    for (const std::size_t s : Order(shapes.size(), current)) {
        const TShapeView& shape = shapes[s];
        double best = 0;
        std::ptrdiff_t found = -1;
        for (std::size_t i = 0; i < shape.Count; ++i) {
            if (box.Outside(shape.Points[i])) {
                continue;
            }
            const TPoint p = view.AreaPixel(shape.Points[i]);
            const double dx = double(p.X) - area.X;
            const double dy = double(p.Y) - area.Y;
            const double d = dx * dx + dy * dy;
            // Of vertices shown on one spot, the first.
            if (d <= limit && (found < 0 || d < best)) {
                best = d;
                found = std::ptrdiff_t(i);
            }
        }
        if (found >= 0) {
            return {std::ptrdiff_t(s), std::size_t(found)};
        }
    }
    return {};
}

TEdgeHit EdgeAt(const std::vector<TShapeView>& shapes, std::ptrdiff_t current, const TView& view,
                TPoint area, int radius) {
    const double limit = double(radius) * radius;
    const TBox box = Around(view, area, radius);
    for (const std::size_t s : Order(shapes.size(), current)) {
        const TShapeView& shape = shapes[s];
        if (shape.Count < 2 ||
            (shape.Kind != TShapeKind::Polygon && shape.Kind != TShapeKind::Line)) {
            continue;
        }
        // Two vertices make one edge even for a polygon; a closed one adds the edge from the last
        // vertex to the first, and a hit there gives a Before equal to Count.
        const bool closed = shape.Kind == TShapeKind::Polygon && shape.Count >= 3;
        const std::size_t edges = closed ? shape.Count : shape.Count - 1;
        double best = limit;
        std::ptrdiff_t found = -1;
        for (std::size_t i = 0; i < edges; ++i) {
            const TPoint pa = shape.Points[i];
            const TPoint pb = shape.Points[(i + 1) % shape.Count];
            // An edge that lies wholly to one side of the box cannot pass near.
            if ((pa.X < box.Left && pb.X < box.Left) || (pa.X > box.Right && pb.X > box.Right) ||
                (pa.Y < box.Top && pb.Y < box.Top) || (pa.Y > box.Bottom && pb.Y > box.Bottom)) {
                continue;
            }
            const TPoint a = view.AreaPixel(pa);
            const TPoint b = view.AreaPixel(pb);
            const double d = SegmentDistance2(area.X, area.Y, a.X, a.Y, b.X, b.Y);
            // Of edges equally near, the last tested wins: at the corner shared by edges 0 and 1,
            // Before is 2.
            if (d <= best) {
                best = d;
                found = std::ptrdiff_t(i);
            }
        }
        if (found >= 0) {
            return {std::ptrdiff_t(s), std::size_t(found) + 1};
        }
    }
    return {};
}

std::ptrdiff_t ShapeAt(const std::vector<TShapeView>& shapes, const TView& view, TPoint area) {
    for (std::size_t s = shapes.size(); s-- > 0;) {
        const TShapeView& shape = shapes[s];
        if (shape.Kind == TShapeKind::Line || shape.Kind == TShapeKind::Points) {
            continue;
        }
        const std::vector<TPoint> outline = Outline(shape);
        if (outline.size() < 3) {
            continue;
        }
        // Crossings of a ray to the right from the point's centre.
        const double px = area.X + 0.5;
        const double py = area.Y + 0.5;
        bool inside = false;
        for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
            const TPoint a = view.AreaPixel(outline[i]);
            const TPoint b = view.AreaPixel(outline[j]);
            const double ay = a.Y + 0.5;
            const double by = b.Y + 0.5;
            // True when exactly one end lies below the ray, so a corner at its height is not
            // counted twice where the outline passes through, and level edges never reach the
            // division.
            if ((ay > py) != (by > py)) {
                // For an edge from (0, 0) to (10, 20) and the point (3, 10), the crossing is at
                // 5.5, right of 3.5, so inside flips.
                const double x = a.X + 0.5 + (py - ay) * (b.X - a.X) / (by - ay);
                if (px < x) {
                    inside = !inside;
                }
            }
        }
        if (inside) {
            return std::ptrdiff_t(s);
        }
    }
    return -1;
}
