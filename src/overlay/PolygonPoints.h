#pragma once

#include "toolkit/Types.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The vertices the user has marked, in click order, which is the polygon's vertex order.
// Vertices are only appended or all removed at once; equal ones may repeat.
class TPolygonPoints {
public:
    // Grows by an eighth at a time (and at least 4096 vertices) rather than doubling, so that a
    // long list keeps close to sizeof(TPoint), 8 bytes, per vertex: a million take 9 MB at
    // most, never the 16 MB that doubling can leave reserved.
    void Append(TPoint vertex) {
        if (Points.size() == Points.capacity()) {
            Points.reserve(Points.capacity() + std::max<std::size_t>(Points.capacity() / 8, 4096));
        }
        Points.push_back(vertex);
    }
    // Removes every vertex and gives the storage back.
    void Clear() { std::vector<TPoint>().swap(Points); }

    std::size_t Length() const { return Points.size(); }
    // Vertices the storage has room for before it grows again.
    std::size_t Capacity() const { return Points.capacity(); }
    bool Empty() const { return Points.empty(); }
    const TPoint* Data() const { return Points.data(); }
    const TPoint& operator[](std::size_t i) const { return Points[i]; }
    std::vector<TPoint>::const_iterator begin() const { return Points.begin(); }
    std::vector<TPoint>::const_iterator end() const { return Points.end(); }

private:
    std::vector<TPoint> Points;
};
