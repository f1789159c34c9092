#pragma once

#include "toolkit/Types.h"

#include <cstddef>
#include <vector>

// The vertices the user has marked, in click order, which is the polygon's vertex order.
// Vertices are only appended or all removed at once; equal ones may repeat.
class TPolygonPoints {
public:
    void Append(TPoint vertex) { Points.push_back(vertex); }
    // Removes every vertex and gives the storage back.
    void Clear() { std::vector<TPoint>().swap(Points); }

    std::size_t Length() const { return Points.size(); }
    bool Empty() const { return Points.empty(); }
    const TPoint* Data() const { return Points.data(); }
    const TPoint& operator[](std::size_t i) const { return Points[i]; }
    std::vector<TPoint>::const_iterator begin() const { return Points.begin(); }
    std::vector<TPoint>::const_iterator end() const { return Points.end(); }

private:
    std::vector<TPoint> Points;
};
