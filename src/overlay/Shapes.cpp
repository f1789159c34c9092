/*
 * Turns shapes given in picture pixels into drawing calls on a canvas, and picks a colour for a
 * label's index. Painting takes each shape through Outline first, then maps the result to area
 * pixels unless the view is natural, so a circle's side count depends on its picture radius and
 * not on the zoom. Later shapes paint over earlier ones.
 */
#include "Shapes.h"

#include "toolkit/draw/Canvas.h"

#include <cmath>
#include <numbers>

TColor LabelColor(std::size_t label) {
    // The bits of the index spread over the three channels, high bits first.
    std::size_t c = label + 1;
    std::uint8_t rgb[3] = {0, 0, 0};
    for (int j = 0; j < 8 && c != 0; ++j) {
        for (int channel = 0; channel < 3; ++channel) {
            // Label 2 gives c = 3, bits 0 and 1, so red and green get 128: olive. Label 7 gives c
            // = 8, whose bit 3 reaches red in the second round as 64.
            rgb[channel] = std::uint8_t(rgb[channel] | (((c >> channel) & 1u) << (7 - j)));
        }
        c >>= 3;
    }
    return {rgb[0], rgb[1], rgb[2]};
}

std::vector<TPoint> Outline(const TShapeView& shape) {
    if (shape.Kind == TShapeKind::Rectangle && shape.Count >= 2) {
        const TPoint a = shape.Points[0];
        const TPoint b = shape.Points[1];
        // Goes round the edge; with b second the polygon would cross itself.
        return {a, {b.X, a.Y}, b, {a.X, b.Y}};
    }
    if (shape.Kind == TShapeKind::Circle && shape.Count >= 2) {
        const TPoint c = shape.Points[0];
        const double r =
            std::hypot(double(shape.Points[1].X - c.X), double(shape.Points[1].Y - c.Y));
        // Enough sides that no side is much longer than a few pixels.
        const int sides = std::clamp(int(r), 16, 360);
        std::vector<TPoint> outline;
        outline.reserve(std::size_t(sides));
        for (int i = 0; i < sides; ++i) {
            // Stops one step short of the full turn, as Polygon closes the outline.
            const double a = 2 * std::numbers::pi * i / sides;
            outline.push_back({std::int32_t(std::lround(c.X + r * std::cos(a))),
                               std::int32_t(std::lround(c.Y + r * std::sin(a)))});
        }
        return outline;
    }
    // Rectangles and circles with fewer than two points also end here, unchanged.
    return {shape.Points, shape.Points + shape.Count};
}

void PaintShapes(TCanvas& canvas, const std::vector<TShapeView>& shapes, const TView& view) {
    const bool natural = view.Natural();
    std::vector<TPoint> mapped;
    for (const TShapeView& shape : shapes) {
        std::vector<TPoint> outline = Outline(shape);
        // At the natural view a picture pixel is an area pixel.
        if (natural) {
            mapped.swap(outline);
        } else {
            mapped.clear();
            for (const TPoint& p : outline) {
                mapped.push_back(view.AreaPixel(p));
            }
        }
        canvas.Pen.Color = shape.Color;
        // Set again for each shape, since the dots leave the width at 5.
        canvas.Pen.Width = 2;
        if (shape.Kind == TShapeKind::Line) {
            for (std::size_t i = 0; i < mapped.size(); ++i) {
                if (i == 0) {
                    canvas.MoveTo(mapped[i].X, mapped[i].Y);
                } else {
                    canvas.LineTo(mapped[i].X, mapped[i].Y);
                }
            }
        } else if (shape.Kind != TShapeKind::Points) {
            canvas.Brush.Style = bsSolid;
            canvas.Brush.Color = shape.Color;
            canvas.Brush.Opacity = 80;
            canvas.Polygon(mapped.data(), mapped.size());
        }
        // The vertices themselves, where they can be taken hold of.
        canvas.Pen.Width = 5;
        // Dots go on the shape's own points, not its outline: a circle gets two, centre and rim.
        if (natural) {
            canvas.Dots(shape.Points, shape.Count);
            continue;
        }
        mapped.clear();
        for (std::size_t i = 0; i < shape.Count; ++i) {
            mapped.push_back(view.AreaPixel(shape.Points[i]));
        }
        canvas.Dots(mapped.data(), mapped.size());
    }
    // The canvas outlives this call, so the fill's 80 must not stay on its brush.
    canvas.Brush.Opacity = 255;
}
