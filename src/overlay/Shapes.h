#pragma once

#include "toolkit/Types.h"
#include "toolkit/draw/View.h"

#include <cstddef>
#include <vector>

class TCanvas;

// How a shape is drawn, from its points in picture pixels: a polygon closed, a rectangle by
// two opposite corners, a circle by its centre and a point on it, a line or a strip of lines
// open, points as dots.
enum class TShapeKind { Polygon, Rectangle, Circle, Line, Points };

// A shape to draw beside the polygon being marked: its kind, its points and its colour.
struct TShapeView {
    TShapeKind Kind = TShapeKind::Polygon;
    const TPoint* Points = nullptr;
    std::size_t Count = 0;
    TColor Color;
};

// The colour of the label at this place among a photo's labels, as labelme gives its labels
// theirs: the first red-brown, then green, olive, blue... (the classic segmentation colour
// map from its second entry on).
TColor LabelColor(std::size_t label);

// The points that outline a shape, in picture pixels: a rectangle's four corners, a circle's
// polygon, the points themselves for the others.
std::vector<TPoint> Outline(const TShapeView& shape);

// Draws the shapes in order, each at every zoom as the view shows it: its outline two pixels
// wide in its colour over a translucent fill of it (polygons, rectangles and circles), lines
// without a fill, and a dot on every vertex.
void PaintShapes(TCanvas& canvas, const std::vector<TShapeView>& shapes, const TView& view);
