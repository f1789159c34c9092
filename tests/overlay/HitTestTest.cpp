#include "overlay/HitTest.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TShapeView Polygon(const std::vector<TPoint>& points, TShapeKind kind = TShapeKind::Polygon) {
    return {kind, points.data(), points.size(), clRed};
}

// Each expected place worked out by hand: an area pixel shows a picture pixel's centre at
// floor((p + 0.5 - left) * zoom).
TEST(HitTest, TheNearestVertexWithinReachAtFractionalZooms) {
    const std::vector<TPoint> points = {{20, 10}, {22, 10}, {100, 50}};
    const std::vector<TShapeView> shapes = {Polygon(points)};
    struct TCase {
        const char* Name;
        TView View;
        TPoint At;
        std::ptrdiff_t Vertex; // -1: none
    } const cases[] = {
        // Zoom 2.5 from (10, 4): (20, 10) at area (26, 16), (22, 10) at (31, 16).
        {"nearer the first", {2.5, 10, 4}, {28, 16}, 0},
        {"nearer the second", {2.5, 10, 4}, {29, 16}, 1},
        {"just within reach", {2.5, 10, 4}, {26, 22}, 0},
        {"just beyond it", {2.5, 10, 4}, {26, 23}, -1},
        // Zoom 0.3: (100, 50) at area (30, 15); (20, 10) and (22, 10) both at (6, 3).
        {"zoomed out", {0.3, 0, 0}, {31, 14}, 2},
        {"two on one area pixel: the first", {0.3, 0, 0}, {6, 3}, 0},
        // Zoom 1 moved by part of a pixel: (20, 10) at floor(20.5 - 0.75) = 19, floor(10.5 - 0.25)
        // = 10.
        {"a part-pixel offset", {1.0, 0.75, 0.25}, {19, 10}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TVertexHit hit = VertexAt(shapes, 0, c.View, c.At, 6);
        if (c.Vertex < 0) {
            EXPECT_EQ(hit.Shape, -1);
        } else {
            EXPECT_EQ(hit.Shape, 0);
            EXPECT_EQ(hit.Vertex, std::size_t(c.Vertex));
        }
    }
}

// A vertex of the current shape wins over another's even when that one is nearer, and of
// the others the one drawn last, on top.
TEST(HitTest, TheCurrentShapesVertexWinsThenTheTopmost) {
    const std::vector<TPoint> under = {{10, 10}};
    const std::vector<TPoint> current = {{15, 10}};
    const std::vector<TPoint> top = {{11, 10}};
    const std::vector<TShapeView> shapes = {Polygon(under), Polygon(current), Polygon(top)};
    const TVertexHit first = VertexAt(shapes, 1, {}, {10, 10}, 6);
    EXPECT_EQ(first.Shape, 1) << "the current shape's, 5 pixels off, over one right under";
    const TVertexHit other = VertexAt(shapes, -1, {}, {10, 10}, 6);
    EXPECT_EQ(other.Shape, 2) << "with none current, the one on top";
    EXPECT_EQ(VertexAt(shapes, 1, {}, {40, 40}, 6).Shape, -1);
}

TEST(HitTest, TheEdgeUnderThePointerAndWhereAVertexGoesOnIt) {
    // Zoom 2.5 from (10, 4): the vertices at area (26, 16), (51, 16) and (51, 41).
    const std::vector<TPoint> points = {{20, 10}, {30, 10}, {30, 20}};
    const TView view{2.5, 10, 4};
    struct TCase {
        const char* Name;
        TShapeKind Kind;
        TPoint At;
        std::ptrdiff_t Shape;
        std::size_t Before;
    } const cases[] = {
        {"on the first edge", TShapeKind::Polygon, {40, 18}, 0, 1},
        // 1 pixel from the second edge, 2 from the first: the nearer.
        {"nearer the second", TShapeKind::Polygon, {50, 18}, 0, 2},
        {"on the second", TShapeKind::Polygon, {54, 30}, 0, 2},
        // 2.8 pixels from the edge that closes the polygon, (51, 41) back to (26, 16).
        {"on the closing edge", TShapeKind::Polygon, {36, 30}, 0, 3},
        {"a line has no closing edge", TShapeKind::Line, {36, 30}, -1, 0},
        // 7.1 pixels from the closing edge, 14 from the first.
        {"too far from every edge", TShapeKind::Polygon, {30, 30}, -1, 0},
        {"a rectangle has no edges of its own points", TShapeKind::Rectangle, {40, 18}, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TEdgeHit hit = EdgeAt({Polygon(points, c.Kind)}, 0, view, c.At, 6);
        EXPECT_EQ(hit.Shape, c.Shape);
        if (c.Shape >= 0) {
            EXPECT_EQ(hit.Before, c.Before);
        }
    }
}

TEST(HitTest, TheShapeAClickIsInside) {
    const std::vector<TPoint> box = {{10, 10}, {20, 20}};
    const std::vector<TPoint> star = {{50, 10}, {56, 30}, {40, 18}, {60, 18}, {44, 30}};
    const std::vector<TPoint> line = {{0, 0}, {100, 100}};
    const std::vector<TShapeView> shapes = {Polygon(box, TShapeKind::Rectangle), Polygon(star),
                                            Polygon(line, TShapeKind::Line)};
    struct TCase {
        const char* Name;
        TView View;
        TPoint At;
        std::ptrdiff_t Shape;
    } const cases[] = {
        {"inside the rectangle", {}, {15, 15}, 0},
        {"beside it", {}, {25, 15}, -1},
        {"on a line, which has no inside", {}, {50, 50}, -1},
        {"in a point of the star", {}, {50, 13}, 1},
        // The pentagon in the star's middle is enclosed twice: even-odd, outside.
        {"in the star's middle", {}, {50, 20}, -1},
        // Zoom 2: the rectangle's corners at area (21, 21) and (41, 41).
        {"zoomed in", {2.0, 0, 0}, {30, 30}, 0},
        {"zoomed in, beside it", {2.0, 0, 0}, {18, 30}, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ShapeAt(shapes, c.View, c.At), c.Shape);
    }
}

} // namespace
