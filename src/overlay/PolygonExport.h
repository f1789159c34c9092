#pragma once

#include "DisplayOptions.h"
#include "PolygonPoints.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The vertex list in the forms other programs take from the clipboard. Vertices are picture
// pixels; the picture's size is 0 x 0 when there is none.

// One vertex per line, "X,Y", in order; empty when there are none.
QString VerticesText(const TPolygonPoints& points);

// An SVG document the picture's size that draws the overlay as the paint area shows it at
// 100 %: red dots 5 pixels across, or the red outline 2 pixels wide with the even-odd yellow
// fill. It draws what "Show connected" and "Fill polygon" choose even while the overlay is
// hidden: the copy holds the vertices whatever is shown.
QByteArray OverlaySvg(const TPolygonPoints& points, const TDisplayOptions& options,
                      QSize imageSize);
