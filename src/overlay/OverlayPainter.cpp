#include "OverlayPainter.h"

#include "toolkit/Canvas.h"

void PaintOverlay(TCanvas& canvas, TGraphic* picture, const TPolygonPoints& points,
                  const TDisplayOptions& options) {
    canvas.Draw(0, 0, picture);
    if (!options.ShowPolygon.Checked()) {
        return;
    }
    if (options.ShowConnected.Checked()) {
        if (options.FillPolygon.Checked()) {
            canvas.Brush.Style = bsSolid;
            canvas.Brush.Color = clYellow;
        } else {
            canvas.Brush.Style = bsClear;
        }
        canvas.Pen.Width = 2;
        canvas.Pen.Color = clRed;
        canvas.Polygon(points.Data(), points.Length());
        return;
    }
    canvas.Pen.Width = 5;
    canvas.Pen.Color = clRed;
    canvas.Dots(points.Data(), points.Length());
}
