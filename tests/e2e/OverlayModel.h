#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

// What the window must show for a vertex list, worked out here from the geometry alone and
// compared with a screenshot of the window's client area pixel by pixel. Vertices are in
// paint-area coordinates; `paintArea` is where the paint area lies in the client area;
// `background` is the client area as it was before any vertex was added (what the overlay
// is drawn over), and past its edges the window's colour is expected. What is compared is
// the paint area and the 8-px margin around it; the controls beside it are left out.
namespace overlay_model {

inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kYellow = 0xFFFFFF00;

// The pixels of a 5-px dot: a 5x5 square without its corners, centred on the vertex.
std::vector<QPoint> DotPixels(QPoint centre);

// Whether the point lies inside the polygon by the even-odd rule.
bool InsideEvenOdd(double x, double y, const std::vector<QPoint>& vertices);

// Each returns "" when the client area shows exactly that, else what differs.

// A red dot on every vertex, clipped to the paint area; everything else as the background.
QString DotsMismatch(const QImage& client, QRect paintArea, const std::vector<QPoint>& vertices,
                     const QImage& background);

// The closed outline through the vertices, last joined to first, drawn with a 2-px red pen
// (a 2x2 square on each point of each edge), over the even-odd interior in yellow when
// `filled`. Checked exactly wherever the answer does not hang on rounding: the points where
// an edge runs through whole coordinates must be red, nothing farther than 1.75 px from an
// edge may be red, and every pixel more than 2 px from all edges must be yellow inside or
// background outside. Nothing in the margin may change.
QString PolygonMismatch(const QImage& client, QRect paintArea, const std::vector<QPoint>& vertices,
                        bool filled, const QImage& background);

} // namespace overlay_model
