#pragma once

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
};
