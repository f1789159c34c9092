#pragma once

#include "Types.h"

#include <QPointF>
#include <cmath>

// How the paint area shows the picture: the zoom (area pixels per picture pixel) and the
// picture point at the area's top-left corner. The natural view, zoom 1 with the picture's
// corner at the area's, is where every window starts: there an area pixel is a picture pixel.
// This pair of mappings is the only place that turns one into the other; the click handler and
// the painter both go through it.
struct TView {
    double Zoom = 1.0;
    double Left = 0.0; // picture x at the area's left edge
    double Top = 0.0;  // picture y at the area's top edge

    bool Natural() const { return Zoom == 1.0 && Left == 0.0 && Top == 0.0; }
    // At zoom 1 with whole-pixel offsets the picture is a plain copy, moved.
    bool Unscaled() const {
        return Zoom == 1.0 && Left == std::floor(Left) && Top == std::floor(Top);
    }

    QPointF ToPicture(QPointF area) const {
        return {area.x() / Zoom + Left, area.y() / Zoom + Top};
    }
    QPointF ToArea(QPointF picture) const {
        return {(picture.x() - Left) * Zoom, (picture.y() - Top) * Zoom};
    }
    // The picture pixel under the centre of an area pixel.
    TPoint PicturePixel(int areaX, int areaY) const {
        const QPointF at = ToPicture({areaX + 0.5, areaY + 0.5});
        return {Clamp32(std::floor(at.x())), Clamp32(std::floor(at.y()))};
    }
    // The area pixel that shows the centre of a picture pixel.
    TPoint AreaPixel(TPoint picture) const {
        const QPointF at = ToArea({picture.X + 0.5, picture.Y + 0.5});
        return {Clamp32(std::floor(at.x())), Clamp32(std::floor(at.y()))};
    }

    friend bool operator==(const TView&, const TView&) = default;

private:
    static std::int32_t Clamp32(double v) {
        if (!(v > -2147483648.0)) {
            return INT32_MIN;
        }
        return v < 2147483647.0 ? static_cast<std::int32_t>(v) : INT32_MAX;
    }
};
