#pragma once

#include "Pyramid.h"
#include "Raster.h"
#include "ViewCache.h"
#include "toolkit/Types.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>

class TGraphic;
struct TView;

// The pen draws lines and outlines; it is always solid. A pen wider than one pixel has round
// ends and round joins.
struct TPen {
    int Width = 1;
    TColor Color = clBlack;
};

enum TBrushStyle { bsSolid, bsClear };

// The brush fills interiors; a clear brush leaves them unpainted.
struct TBrush {
    TBrushStyle Style = bsSolid;
    TColor Color = clWhite;
    // Below 255 a solid brush lets what lies under it show through.
    std::uint8_t Opacity = 255;
};

// A drawing surface in paint-area coordinates with a pen and a brush, clipped to the paint
// area. It draws into a 32-bit image while bound to one (for one paint); unbound it draws
// nothing. Pen, brush and pen position live on from one binding to the next, as the
// surface of a control does, and so do the pixels of the last zoomed-out view it drew.
class TCanvas {
public:
    TPen Pen;
    TBrush Brush;

    // `origin` is where paint-area (0, 0) lies in the image; `clip` is in paint-area
    // coordinates and is cut to the image. The image must stay alive and unchanged in size
    // until Release(); it must be 32-bit RGB (Format_RGB32 or an ARGB32 format).
    void Bind(QImage& image, QPoint origin, QRect clip);
    void Release();
    bool Bound() const { return !Raster.Empty(); }

    // The part of the paint area that drawing can change now, in paint-area coordinates.
    QRect ClipRect() const;

    // Draws the graphic at its natural size with its top-left corner at (x, y); nothing
    // when there is no graphic or it is empty.
    void Draw(int x, int y, TGraphic* graphic);
    // Draws the graphic as the view shows it, the view's top-left picture point at (0, 0).
    void Draw(const TView& view, TGraphic* graphic);

    // Draws an image as the view shows it: an unscaled view copies it as CopyImage does.
    // Otherwise each area pixel whose centre lies on the picture shows it: zoomed in (and at
    // zoom 1 moved by part of a pixel) the picture pixel under that centre, a sharp square
    // per pixel; zoomed out the average of the picture pixels the area pixel covers, drawn
    // from the image's `pyramid`, which keeps its levels for the next draw (without one, the
    // canvas keeps levels for the last image it drew so; an image it has to convert first is
    // converted once, and its levels kept with the conversion). A repaint of the view last
    // drawn copies what it showed. The rest of the paint area is left as it is.
    void DrawImage(const TView& view, const QImage& image, TPyramid* pyramid = nullptr);

    // Copies an image at its natural size to (x, y): 32-bit images row by row, 8-bit
    // indexed ones through their colour table. Only the clipped part is touched.
    void CopyImage(int x, int y, const QImage& image);

    // The closed outline through the points in order, last joined to first, drawn with the
    // pen over the interior filled with the brush by the even-odd rule. Fewer than two
    // points draw nothing.
    void Polygon(const TPoint* points, std::size_t count);

    void MoveTo(int x, int y);
    // A line with the pen from the pen position to (x, y), which becomes the pen position.
    // A thin pen leaves out the end point; a wide one includes it, so a zero-length line
    // with a wide pen is a round dot of the pen's width.
    void LineTo(int x, int y);
    TPoint PenPos() const { return Position; }

    // What MoveTo(p) and LineTo(p) draw for every point p in turn, in one call: a round dot
    // of the pen's width at each point for a wide pen, nothing for a thin one. The last
    // point becomes the pen position.
    void Dots(const TPoint* points, std::size_t count);

private:
    friend struct TCanvasForTesting;

    // The image as 32-bit pixels where it has others, or a colour table that cannot be
    // averaged index by index: converted at its first draw and kept for the next ones.
    const QImage& Converted(const QImage& image);

    TRaster Raster;
    TPoint Position;
    TViewCache Shown;
    TPyramid OwnLevels;
    QImage Conversion;
    qint64 ConvertedKey = 0;
};

// What only tests and the benchmark ask of a canvas.
struct TCanvasForTesting {
    // The bytes the pixels kept of the last zoomed-out view take.
    static std::uint64_t ViewBytes(const TCanvas& canvas) { return canvas.Shown.Bytes(); }
};
