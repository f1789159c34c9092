/*
 * Draws pictures, polygons, dots and lines into a 32-bit image that the caller binds first. Bind
 * turns the image, an origin and a clip into Raster, which the drawing methods pass to the raster
 * functions; after Release, or a Bind that fails, Raster is empty and they put down no pixels.
 * Pictures take one of three paths by zoom: a plain copy, nearest pixels when enlarged, or
 * averaged levels from a pyramid when reduced. Formats that a path cannot read go through one
 * cached 32-bit conversion. MoveTo, LineTo and Dots share Position, the point where the next line
 * starts.
 */
#include "Canvas.h"

#include "Graphic.h"
#include "View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The clip is in canvas coordinates and the origin says where canvas (0, 0) falls in the image.
// Raster then points straight into the image's memory, so the image must stay alive and keep its
// buffer until Release or the next Bind.
void TCanvas::Bind(QImage& image, QPoint origin, QRect clip) {
    const QRect device = clip.translated(origin) & image.rect();
    Raster = {};
    if (device.isEmpty() || image.depth() != 32) {
        return;
    }
    Raster.Bits = reinterpret_cast<std::uint32_t*>(image.bits());
    // Bits points to 32-bit pixels, so the stride is counted in pixels, not bytes.
    Raster.Stride = image.bytesPerLine() / 4;
    Raster.OriginX = origin.x();
    Raster.OriginY = origin.y();
    Raster.Left = device.left();
    Raster.Top = device.top();
    // QRect's right and bottom are inclusive while the raster's are one past the end: a clip 100
    // wide at origin 10 covers columns 10 to 109, so Right is 110.
    Raster.Right = device.right() + 1;
    Raster.Bottom = device.bottom() + 1;
}

void TCanvas::Release() {
    Raster = {};
}

QRect TCanvas::ClipRect() const {
    if (Raster.Empty()) {
        return {};
    }
    return QRect(QPoint(Raster.Left, Raster.Top), QPoint(Raster.Right - 1, Raster.Bottom - 1))
        .translated(-static_cast<int>(Raster.OriginX), -static_cast<int>(Raster.OriginY));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic != nullptr && !graphic->Empty()) {
        graphic->Draw(*this, x, y);
    }
}

void TCanvas::Draw(const TView& view, TGraphic* graphic) {
    if (graphic != nullptr && !graphic->Empty()) {
        graphic->DrawView(*this, view);
    }
}

void TCanvas::DrawImage(const TView& view, const QImage& image, TPyramid* pyramid) {
    if (view.Unscaled()) {
        CopyImage(-static_cast<int>(view.Left), -static_cast<int>(view.Top), image);
        return;
    }
    // Written as a negated comparison so that a NaN zoom is turned away too.
    if (Raster.Empty() || image.isNull() || !(view.Zoom > 0.0) || !std::isfinite(view.Zoom)) {
        return;
    }
    TPlane plane;
    plane.Bits = image.constBits();
    plane.Stride = image.bytesPerLine();
    plane.Width = image.width();
    plane.Height = image.height();
    std::array<std::uint32_t, 256> pixels{};
    std::array<std::uint8_t, 256> greys{};
    if (image.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = image.colorTable();
        bool grey = true;
        bool identity = true;
        for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i) {
            const QRgb c = table[i];
            pixels[std::size_t(i)] = c | 0xFF000000u;
            greys[std::size_t(i)] = static_cast<std::uint8_t>(qRed(c));
            grey = grey && qRed(c) == qGreen(c) && qRed(c) == qBlue(c);
            identity = identity && qRed(c) == i;
        }
        // With 256 entries that each equal their index, the index is itself the grey value and
        // needs no lookup. A shorter table has indices with no entry, so it keeps the lookup.
        identity = identity && table.size() >= 256;
        // A coloured table cannot be averaged index by index: its pixels are, converted.
        if (!grey && view.Zoom < 1.0) {
            // The conversion has 32-bit pixels, so the nested call cannot come back here. Passing
            // no pyramid makes it use OwnLevels, leaving the caller's levels alone.
            DrawImage(view, Converted(image), nullptr);
            return;
        }
        plane.Wide = false;
        plane.Pixel = pixels.data();
        plane.Grey = identity ? nullptr : greys.data();
    } else if (image.depth() != 32) {
        // The levels are the conversion's, kept with it here: the pyramid given is for the
        // image's own pixels.
        DrawImage(view, Converted(image), nullptr);
        return;
    }
    if (view.Zoom >= 1.0) {
        DrawNearest(Raster, view, plane);
        return;
    }
    TPyramid& levels = pyramid != nullptr ? *pyramid : OwnLevels;
    levels.Draw(Shown, Raster, view, plane, image.cacheKey(), std::uint64_t(image.sizeInBytes()));
}

const QImage& TCanvas::Converted(const QImage& image) {
    // The cache key changes when an image's pixels do, so an edited picture is converted again.
    // The returned reference shows another picture once a different image is converted.
    if (Conversion.isNull() || ConvertedKey != image.cacheKey()) {
        // The last one goes first: a picture is converted while no other copy is held.
        Conversion = QImage();
        Conversion = image.convertToFormat(QImage::Format_RGB32);
        ConvertedKey = image.cacheKey();
    }
    return Conversion;
}

void TCanvas::CopyImage(int x, int y, const QImage& image) {
    if (Raster.Empty() || image.isNull()) {
        return;
    }
    const QRect area =
        QRect(QPoint(x, y), image.size()).translated(int(Raster.OriginX), int(Raster.OriginY)) &
        QRect(QPoint(Raster.Left, Raster.Top), QPoint(Raster.Right - 1, Raster.Bottom - 1));
    if (area.isEmpty()) {
        return;
    }
    // The picture column that lands on the first visible one: with x = -30, origin 10 and the clip
    // starting at 10, sx is 10 + 30 - 10 = 30.
    const int sx = area.left() - x - int(Raster.OriginX);
    const int sy = area.top() - y - int(Raster.OriginY);
    const std::size_t width = static_cast<std::size_t>(area.width());
    if (image.depth() == 32) {
        for (int row = 0; row < area.height(); ++row) {
            const auto* from =
                reinterpret_cast<const std::uint32_t*>(image.constScanLine(sy + row));
            std::memcpy(Raster.Row(area.top() + row) + area.left(), from + sx, width * 4);
        }
    } else if (image.format() == QImage::Format_Indexed8) {
        std::array<std::uint32_t, 256> lut{};
        const QList<QRgb> table = image.colorTable();
        for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i) {
            lut[static_cast<std::size_t>(i)] = table[i] | 0xFF000000u;
        }
        for (int row = 0; row < area.height(); ++row) {
            const uchar* from = image.constScanLine(sy + row) + sx;
            std::uint32_t* to = Raster.Row(area.top() + row) + area.left();
            for (std::size_t i = 0; i < width; ++i) {
                to[i] = lut[from[i]];
            }
        }
    } else {
        CopyImage(x, y, Converted(image));
    }
}

void TCanvas::Polygon(const TPoint* points, std::size_t count) {
    if (count < 2 || Raster.Empty()) {
        return;
    }
    if (Brush.Style == bsSolid) {
        FillPolygonEvenOdd(Raster, points, count, Brush.Color.Pixel(), Brush.Opacity);
    }
    const std::uint32_t pixel = Pen.Color.Pixel();
    if (Pen.Width <= 1) {
        // ThinLine leaves out its end point, which the next edge draws as its start; the last edge
        // returns to point 0 and closes the outline.
        for (std::size_t i = 0; i < count; ++i) {
            ThinLine(Raster, points[i], points[i + 1 == count ? 0 : i + 1], pixel);
        }
        return;
    }
    StrokeClosed(Raster, TPenShape::ForWidth(Pen.Width), points, count, pixel);
}

void TCanvas::Dots(const TPoint* points, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (!Raster.Empty() && Pen.Width > 1) {
        StampPens(Raster, TPenShape::ForWidth(Pen.Width), points, count, Pen.Color.Pixel());
    }
    // Moves even when nothing was stamped, so a following LineTo starts from the last dot.
    Position = points[count - 1];
}

void TCanvas::MoveTo(int x, int y) {
    Position = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    const TPoint to{x, y};
    if (!Raster.Empty()) {
        if (Pen.Width <= 1) {
            ThinLine(Raster, Position, to, Pen.Color.Pixel());
        } else {
            StrokeLine(Raster, TPenShape::ForWidth(Pen.Width), Position, to, Pen.Color.Pixel());
        }
    }
    Position = to;
}
