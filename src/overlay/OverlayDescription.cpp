#include "OverlayDescription.h"

#include "toolkit/Graphic.h"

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
    if (!options.ShowPolygon.Checked()) {
        return counted + QStringLiteral(", hidden");
    }
    if (count == 0) {
        return counted;
    }
    if (options.ShowConnected.Checked()) {
        return counted + (options.FillPolygon.Checked() ? QStringLiteral(", connected and filled")
                                                        : QStringLiteral(", connected"));
    }
    return counted + (count == 1 ? QStringLiteral(", as a dot") : QStringLiteral(", as dots"));
}

} // namespace

QString DescribeOverlay(const TGraphic* picture, const TPolygonPoints& points,
                        const TDisplayOptions& options) {
    QString words =
        PictureWords(picture) + QStringLiteral("; ") + VertexWords(points.Length(), options);
    if (!points.Empty()) {
        // The picture is drawn at its own size from the area's corner: area pixels are
        // picture pixels.
        const TPoint& last = points[points.Length() - 1];
        words += QStringLiteral("; last vertex at %1, %2").arg(last.X).arg(last.Y);
    }
    return words;
}
