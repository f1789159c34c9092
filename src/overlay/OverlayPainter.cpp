/*
 * Draws the picture, then the other shapes, then the current vertices over them, as a joined
 * polygon or as separate dots. A hidden overlay ends the paint right after the picture.
 */
#include "OverlayPainter.h"

#include "toolkit/draw/Canvas.h"

#include <vector>

void PaintOverlay(TCanvas& canvas, TGraphic* picture, const TPolygonPoints& points,
                  const TDisplayOptions& options, const TView& view,
                  const std::vector<TShapeView>* others) {
    const bool natural = view.Natural();
    if (natural) {
        canvas.Draw(0, 0, picture);
    } else {
        canvas.Draw(view, picture);
    }
    if (!options.ShowPolygon.Checked()) {
        return;
    }
    // Drawn before the pen's width and colour are set below, so values PaintShapes leaves there do
    // not reach the polygon.
    if (others != nullptr) {
        PaintShapes(canvas, *others, view);
    }
    // At the natural view a picture pixel is an area pixel; elsewhere the vertices are mapped
    // for this paint only.
    std::vector<TPoint> mapped;
    if (!natural) {
        mapped.reserve(points.Length());
        for (std::size_t i = 0; i < points.Length(); ++i) {
            mapped.push_back(view.AreaPixel(points[i]));
        }
    }
    // The natural view reads the list's own storage uncopied; that can hold taken-back vertices
    // past the list's end, so Length() has to bound each draw.
    const TPoint* shown = natural ? points.Data() : mapped.data();
    if (options.ShowConnected.Checked()) {
        if (options.FillPolygon.Checked()) {
            canvas.Brush.Style = bsSolid;
            canvas.Brush.Color = clYellow;
            canvas.Brush.Opacity = 255;
        } else {
            canvas.Brush.Style = bsClear;
        }
        canvas.Pen.Width = 2;
        canvas.Pen.Color = clRed;
        canvas.Polygon(shown, points.Length());
        return;
    }
    canvas.Pen.Width = 5;
    canvas.Pen.Color = clRed;
    canvas.Dots(shown, points.Length());
}
