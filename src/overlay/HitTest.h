#pragma once

#include "Shapes.h"
#include "toolkit/Types.h"
#include "toolkit/draw/View.h"

#include <cstddef>
#include <vector>

// What lies under the pointer, in the paint area's pixels, among shapes whose points are
// picture pixels shown through the view. `current` is the shape being edited, which wins
// over any other; -1 for none.

struct TVertexHit {
    std::ptrdiff_t Shape = -1; // -1: none
    std::size_t Vertex = 0;
};
// The vertex whose dot lies within `radius` area pixels of the point: the current shape's
// first, then the others' from the top (the last drawn) down; the nearest within each.
TVertexHit VertexAt(const std::vector<TShapeView>& shapes, std::ptrdiff_t current,
                    const TView& view, TPoint area, int radius);

struct TEdgeHit {
    std::ptrdiff_t Shape = -1; // -1: none
    std::size_t Before = 0;    // a vertex put there goes before this one (Count: at the end)
};
// The edge of a polygon or line that passes within `radius` area pixels of the point, in the
// same order as the vertices.
TEdgeHit EdgeAt(const std::vector<TShapeView>& shapes, std::ptrdiff_t current, const TView& view,
                TPoint area, int radius);

// The topmost shape whose inside holds the point, by the even-odd rule; -1 for none.
std::ptrdiff_t ShapeAt(const std::vector<TShapeView>& shapes, const TView& view, TPoint area);
