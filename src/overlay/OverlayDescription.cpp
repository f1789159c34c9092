/*
 * Builds one text from phrases joined by semicolons: the picture and the vertices in every case,
 * the last vertex and the zoom only when they apply. The helpers return bare phrases and
 * DescribeOverlay adds the separators. Nothing is kept between calls, so the words follow the
 * option states at that moment.
 */
#include "OverlayDescription.h"

#include "toolkit/draw/Graphic.h"

#include <cmath>

namespace {

QString PictureWords(const TGraphic* picture) {
    if (picture == nullptr || picture->Empty()) {
        return QStringLiteral("no picture shown");
    }
    return QStringLiteral("%1 \u00D7 %2 pixels").arg(picture->Width()).arg(picture->Height());
}

QString VertexWords(std::size_t count, const TDisplayOptions& options) {
    const QString counted = count == 0   ? QStringLiteral("no vertices")
                            : count == 1 ? QStringLiteral("1 vertex")
                                         : QStringLiteral("%1 vertices").arg(count);
    // Tested before the count, so an empty list reads "no vertices, hidden" while the overlay is
    // off.
    if (!options.ShowPolygon.Checked()) {
        return counted + QStringLiteral(", hidden");
    }
    if (count == 0) {
        return counted;
    }
    // The fill mark counts only in here, since it can stay checked while the vertices are not
    // connected.
    if (options.ShowConnected.Checked()) {
        return counted + (options.FillPolygon.Checked() ? QStringLiteral(", connected and filled")
                                                        : QStringLiteral(", connected"));
    }
    return counted + (count == 1 ? QStringLiteral(", as a dot") : QStringLiteral(", as dots"));
}

// Whole percent, but a tenth where that is all there is to tell (2.2 %) or where rounding
// would say 100 % of a view that is not.
QString ZoomWords(double zoom) {
    const double percent = zoom * 100.0;
    // A zoom of 0.996 gives 99.6, which rounds to 100 and so keeps its tenth; 0.25 gives plain 25.
    const bool tenths = percent < 10.0 || std::round(percent) == 100.0;
    return QStringLiteral("shown at %1 %").arg(percent, 0, 'f', tenths ? 1 : 0);
}

} // namespace

QString DescribeOverlay(const TGraphic* picture, const TPolygonPoints& points,
                        const TDisplayOptions& options, const TView& view) {
    QString words =
        PictureWords(picture) + QStringLiteral("; ") + VertexWords(points.Length(), options);
    // Length() is unsigned, so on an empty list the index below would wrap around.
    if (!points.Empty()) {
        // Vertices are picture pixels, however the picture is shown.
        const TPoint& last = points[points.Length() - 1];
        words += QStringLiteral("; last vertex at %1, %2").arg(last.X).arg(last.Y);
    }
    if (view.Zoom != 1.0) {
        words += QStringLiteral("; ") + ZoomWords(view.Zoom);
    }
    return words;
}
