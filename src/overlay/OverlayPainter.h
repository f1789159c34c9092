#pragma once

#include "DisplayOptions.h"
#include "PolygonPoints.h"
#include "Shapes.h"
#include "toolkit/draw/View.h"

class TCanvas;
class TGraphic;

// Draws the whole paint area: the picture at (0, 0), then, while the overlay is shown, a red
// dot on every vertex or the closed red polygon, filled yellow when asked. Every pen and
// brush attribute it relies on is set here, so nothing depends on an earlier paint.
//
// The vertices are picture pixels. Off the natural view the picture is drawn as the view
// shows it, and each vertex at the area pixel showing its picture pixel's centre; the dots
// and the outline keep their sizes on screen at every zoom.
//
// `others`, the photo's other shapes, are drawn between the picture and the polygon, in their
// own colours, while the overlay is shown.
void PaintOverlay(TCanvas& canvas, TGraphic* picture, const TPolygonPoints& points,
                  const TDisplayOptions& options, const TView& view = {},
                  const std::vector<TShapeView>* others = nullptr);
