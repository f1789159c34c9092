/*
 * Checks a screenshot of the client area against colours worked out from the vertices, and returns
 * the differences as text. DotsMismatch first gathers the set of pixels that must be red, while
 * PolygonMismatch measures how far each pixel's centre lies from the outline. Both then walk the
 * rectangle from Watched, take the untouched colour from BackgroundAt and collect findings in a
 * TReport of their own, so calls share no state. A report without findings gives an empty string,
 * which callers take as a match.
 */
#include "OverlayModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

namespace overlay_model {

namespace {

// Drops the alpha byte and pads to six digits, so 0xFFFF0000 reads "#ff0000".
QString Hex(QRgb colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

// Sets alpha to 255 so that only red, green and blue decide a comparison; kRed and kYellow carry
// that alpha too.
QRgb Opaque(QRgb colour) {
    return colour | 0xFF000000u;
}

// Collects differences and tells the first few.
class TReport {
public:
    void Wrong(QPoint client, QRgb is, const QString& wanted) {
        // Counting goes on past the sixth example, so a wholly wrong window gives a short message
        // that still has the full count.
        if (++Count <= 6) {
            Examples += QStringLiteral(" (%1,%2) is %3, wanted %4;")
                            .arg(client.x())
                            .arg(client.y())
                            .arg(Hex(is))
                            .arg(wanted);
        }
    }
    // Notes are kept in full but raise the same count, so after six of them Wrong adds no more
    // examples.
    void Note(const QString& text) {
        ++Count;
        Examples += QLatin1Char(' ') + text + QLatin1Char(';');
    }
    QString Text() const {
        return Count == 0 ? QString()
                          : QStringLiteral("%1 wrong pixels (client coordinates):%2")
                                .arg(Count)
                                .arg(Examples);
    }

private:
    int Count = 0;
    QString Examples;
};

// The background where the client area has grown past it is the window's colour, as in the
// bottom-left corner, which no control covers.
QRgb BackgroundAt(const QImage& background, QPoint p) {
    if (background.rect().contains(p)) {
        return Opaque(background.pixel(p));
    }
    // With a background 300 px high this reads (2, 297). The image must be at least 3 px wide and
    // high.
    return Opaque(background.pixel(2, background.height() - 3));
}

// Projects the point on the line through a and b and clamps to the segment. For (0,0)-(10,0), the
// point (3,4) gives t = 0.3 and distance 4, while (-3,4) is clamped to t = 0 and gives 5.
double DistanceToSegment(double x, double y, QPoint a, QPoint b) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    // When both ends coincide t stays 0, which avoids dividing by zero and gives the distance to
    // a.
    if (length2 > 0.0) {
        t = std::clamp(((x - a.x()) * dx + (y - a.y()) * dy) / length2, 0.0, 1.0);
    }
    return std::hypot(x - (a.x() + t * dx), y - (a.y() + t * dy));
}

std::vector<std::pair<QPoint, QPoint>> Edges(const std::vector<QPoint>& vertices) {
    std::vector<std::pair<QPoint, QPoint>> edges;
    // Two vertices make one edge, since a closing edge would only retrace it. With more, the
    // closing edge comes last, and PolygonMismatch labels it by that position.
    if (vertices.size() == 2) {
        edges.emplace_back(vertices[0], vertices[1]);
    } else if (vertices.size() > 2) {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            edges.emplace_back(vertices[i], vertices[(i + 1) % vertices.size()]);
        }
    }
    return edges;
}

// The paint area and the window's margin around it, where a drawing that was not cut at the
// paint area's edges would show. The controls beside it change as they are used.
QRect Watched(const QImage& client, QRect paintArea) {
    // The cut to the client's rectangle keeps later pixel reads inside the image when the margin
    // reaches past it.
    return paintArea.adjusted(-8, -8, 8, 8) & client.rect();
}

} // namespace

std::vector<QPoint> DotPixels(QPoint centre) {
    std::vector<QPoint> pixels;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (std::abs(dx) == 2 && std::abs(dy) == 2) {
                continue;
            }
            pixels.push_back(centre + QPoint(dx, dy));
        }
    }
    return pixels;
}

// Counts the edges crossed by a ray going right from the point; an odd number means inside. In the
// square (0,0)-(10,10), the point (4.5,5.5) crosses only the right side. j starts at the last
// vertex, so the closing edge counts too, and an empty list never enters the loop.
bool InsideEvenOdd(double x, double y, const std::vector<QPoint>& vertices) {
    bool inside = false;
    for (std::size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++) {
        const QPoint a = vertices[i];
        const QPoint b = vertices[j];
        // The strict test on both ends counts a vertex at the ray's height for one side only, and
        // leaves out horizontal edges, for which the division below would be by zero.
        if ((a.y() > y) != (b.y() > y)) {
            const double crossing = a.x() + (y - a.y()) * (b.x() - a.x()) / double(b.y() - a.y());
            if (x < crossing) {
                inside = !inside;
            }
        }
    }
    return inside;
}

QString DotsMismatch(const QImage& client, QRect paintArea, const std::vector<QPoint>& vertices,
                     const QImage& background) {
    // A set, because dots of nearby vertices can overlap and each pixel is looked up by its
    // position.
    std::set<std::pair<int, int>> red;
    for (const QPoint& vertex : vertices) {
        for (const QPoint& p : DotPixels(vertex + paintArea.topLeft())) {
            if (paintArea.contains(p)) {
                red.insert({p.x(), p.y()});
            }
        }
    }
    TReport report;
    const QRect watched = Watched(client, paintArea);
    for (int y = watched.top(); y <= watched.bottom(); ++y) {
        for (int x = watched.left(); x <= watched.right(); ++x) {
            const QRgb is = Opaque(client.pixel(x, y));
            if (red.count({x, y}) != 0) {
                if (is != kRed) {
                    report.Wrong({x, y}, is, QStringLiteral("red"));
                }
            } else if (const QRgb want = BackgroundAt(background, {x, y}); is != want) {
                report.Wrong({x, y}, is, Hex(want));
            }
        }
    }
    return report.Text();
}

QString PolygonMismatch(const QImage& client, QRect paintArea, const std::vector<QPoint>& vertices,
                        bool filled, const QImage& background) {
    TReport report;
    const auto edges = Edges(vertices);

    // Where an edge passes through whole coordinates its point is exact, and the pen covers
    // the 2x2 pixels around it.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto [a, b] = edges[i];
        // The gcd is the number of whole-coordinate steps along the edge: (0,0)-(6,4) has 2, so
        // only (3,2) is checked between the ends. A gcd of 1, or of 0 for coinciding ends, leaves
        // nothing to check.
        const int steps = std::gcd(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        for (int k = 1; k < steps; ++k) {
            // Multiplying before dividing keeps the result whole, as steps divides both
            // differences.
            const QPoint on = a + (b - a) * k / steps + paintArea.topLeft();
            for (const QPoint& p : {on, on - QPoint(1, 0), on - QPoint(0, 1), on - QPoint(1, 1)}) {
                if (paintArea.contains(p) && Opaque(client.pixel(p)) != kRed) {
                    report.Note(QStringLiteral("edge %1%2 not red at (%3,%4)")
                                    .arg(i)
                                    .arg(i + 1 == edges.size() && edges.size() > 1
                                             ? QStringLiteral(" (the closing one)")
                                             : QString())
                                    .arg(p.x())
                                    .arg(p.y()));
                }
            }
        }
    }

    const QRect watched = Watched(client, paintArea);
    for (int y = watched.top(); y <= watched.bottom(); ++y) {
        for (int x = watched.left(); x <= watched.right(); ++x) {
            const QRgb is = Opaque(client.pixel(x, y));
            const QRgb back = BackgroundAt(background, {x, y});
            if (!paintArea.contains(x, y)) {
                if (is != back) {
                    report.Wrong({x, y}, is, Hex(back));
                }
                continue;
            }
            // The pixel's centre in paint-area coordinates, where vertex (x, y) is the
            // corner point the pen is centred on.
            const double cx = x - paintArea.left() + 0.5;
            const double cy = y - paintArea.top() + 0.5;
            // Without edges the distance stays infinite, so with fewer than two vertices the whole
            // paint area must be background.
            double distance = std::numeric_limits<double>::infinity();
            for (const auto& [a, b] : edges) {
                distance = std::min(distance, DistanceToSegment(cx, cy, a, b));
            }
            // For a horizontal edge at y = 10, row 12 has its centre 2.5 away and must match
            // exactly. Row 11, at 1.5, is left unchecked here because rounding may colour it
            // either way.
            if (distance > 2.0) {
                const bool yellow =
                    filled && vertices.size() > 2 && InsideEvenOdd(cx, cy, vertices);
                const QRgb want = yellow ? kYellow : back;
                if (is != want) {
                    report.Wrong({x, y}, is, Hex(want));
                }
            } else if (distance > 1.75 && is == kRed) {
                report.Wrong({x, y}, is, QStringLiteral("no red this far from an edge"));
            }
        }
    }
    return report.Text();
}

} // namespace overlay_model
