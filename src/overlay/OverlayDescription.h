#pragma once

#include "DisplayOptions.h"
#include "PolygonPoints.h"
#include "toolkit/draw/View.h"

#include <QString>

class TGraphic;

// What the paint area shows, in the words a screen reader says: the picture's size or that
// there is none, how many vertices there are and how they are shown, and where the last one
// is, in picture pixels. For example "320 × 320 pixels; 3 vertices, as dots; last vertex at
// 40, 25". When the view zooms the picture, it ends with the zoom: "...; shown at 25 %".
QString DescribeOverlay(const TGraphic* picture, const TPolygonPoints& points,
                        const TDisplayOptions& options, const TView& view = {});
