#pragma once

#include "View.h"

class TCanvas;

// Something a canvas can draw at its natural size: the background picture is one.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Draws the graphic with its top-left corner at (x, y) in the canvas's coordinates. Not
    // const: a graphic may prepare its pixels at the first draw, and that may throw.
    virtual void Draw(TCanvas& canvas, int x, int y) = 0;
    // Draws the graphic as the view shows it: scaled by the zoom, the view's top-left picture
    // point at the canvas's (0, 0). An unscaled view is Draw at the view's offset.
    // The default serves graphics that are never zoomed: it draws the unscaled views only.
    virtual void DrawView(TCanvas& canvas, const TView& view) {
        if (view.Unscaled()) {
            Draw(canvas, -static_cast<int>(view.Left), -static_cast<int>(view.Top));
        }
    }
};
