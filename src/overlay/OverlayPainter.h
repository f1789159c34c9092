#pragma once

#include "DisplayOptions.h"
#include "PolygonPoints.h"

class TCanvas;
class TGraphic;

// Draws the whole paint area: the picture at (0, 0), then, while the overlay is shown, a red
// dot on every vertex or the closed red polygon, filled yellow when asked. Every pen and
// brush attribute it relies on is set here, so nothing depends on an earlier paint.
void PaintOverlay(TCanvas& canvas, TGraphic* picture, const TPolygonPoints& points,
                  const TDisplayOptions& options);
