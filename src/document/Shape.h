#pragma once

#include "overlay/PolygonPoints.h"

#include <QString>
#include <cstdint>
#include <vector>

// One shape of a photo: its label, its labelme type and its vertices, picture pixels in their
// order. A shape read from a file knows which of its vertices are the file's own points,
// unmoved, so that a save writes those with the very numbers they had.
struct TShape {
    QString Label;
    // As labelme names it: "polygon", "rectangle", "circle", "line", "linestrip", "point",
    // "points", "mask"...; "" for none, which labelme reads as a polygon.
    QString Type;
    TPolygonPoints PolygonPoints;
    // For each vertex, the index of the file's point it is, or -1 for one added or moved.
    // Empty: every vertex is new.
    std::vector<std::int32_t> From;
    // Its place among the shapes of the file it was read from; -1 for a new one.
    int Entry = -1;
    bool Hidden = false;
    // Never reused while the photo is open: how the undo stack finds it again.
    std::uint32_t Id = 0;

    // polymark draws it and lets its vertices be edited.
    bool Drawable() const {
        return Type.isEmpty() || Type == QLatin1String("polygon") ||
               Type == QLatin1String("rectangle") || Type == QLatin1String("circle") ||
               Type == QLatin1String("line") || Type == QLatin1String("linestrip") ||
               Type == QLatin1String("point") || Type == QLatin1String("points");
    }
    // A polygon, whose type follows its vertices as a save writes it (a line for two, a point
    // for one), and to which a click appends.
    bool Polygonal() const {
        return Type.isEmpty() || Type == QLatin1String("polygon") ||
               Type == QLatin1String("line") || Type == QLatin1String("point");
    }
    std::int32_t FromOf(std::size_t vertex) const {
        return vertex < From.size() ? From[vertex] : -1;
    }
};
