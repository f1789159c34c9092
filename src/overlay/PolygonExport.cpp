#include "PolygonExport.h"

QString VerticesText(const TPolygonPoints& points) {
    QString text;
    for (const TPoint& p : points) {
        text += QStringLiteral("%1,%2\n").arg(p.X).arg(p.Y);
    }
    return text;
}

QByteArray OverlaySvg(const TPolygonPoints& points, const TDisplayOptions& options,
                      QSize imageSize) {
    const int width = imageSize.width();
    const int height = imageSize.height();
    QByteArray svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                                    "width=\"%1px\" height=\"%2px\" viewBox=\"0 0 %1 %2\">\n")
                         .arg(width)
                         .arg(height)
                         .toUtf8();
    if (options.ShowConnected.Checked()) {
        // The canvas's 2-pixel pen is centred on a vertex's top-left corner, and its fill
        // takes the pixels whose centres lie inside the polygon through those corners: the
        // SVG's polygon goes through the same points. Fewer than two draw nothing, as there.
        if (points.Length() >= 2) {
            svg += "<polygon fill=\"";
            svg += options.FillPolygon.Checked() ? "#ffff00" : "none";
            svg += "\" fill-rule=\"evenodd\" stroke=\"#ff0000\" stroke-width=\"2\" "
                   "stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
            bool first = true;
            for (const TPoint& p : points) {
                if (!first) {
                    svg += ' ';
                }
                first = false;
                svg += QByteArray::number(p.X) + ',' + QByteArray::number(p.Y);
            }
            svg += "\"/>\n";
        }
    } else if (!points.Empty()) {
        // The canvas's 5-pixel dot is the round pen centred on the vertex's pixel centre.
        svg += "<g fill=\"#ff0000\">\n";
        for (const TPoint& p : points) {
            svg += "<circle cx=\"" + QByteArray::number(p.X + 0.5, 'f', 1) + "\" cy=\"" +
                   QByteArray::number(p.Y + 0.5, 'f', 1) + "\" r=\"2.5\"/>\n";
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}
