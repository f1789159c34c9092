/*
 * Draws a zoomed-out view through a buffer of pixels kept from the last paint. Draw works out
 * which part of the paint area shows the picture, then takes one of three paths: copy the kept
 * pixels, shift them and draw the uncovered bands, or draw everything anew. All paths end in
 * CopyOut, so the raster is filled only from the buffer. Pixels is laid out row by row with the
 * width of Area as its stride, so the two must change together.
 */
#include "ViewCache.h"

#include <cmath>
#include <cstring>

void TViewCache::Clear() {
    *this = {};
}

bool TViewCache::Shows(const TView& view, const TSource& source) const {
    // Zoom is compared exactly, since a pixel averaged at another zoom cannot be reused. The
    // view's position is left out: Draw measures that itself.
    return !Area.isEmpty() && Key == source.Key && Serial == source.Serial &&
           Shift == source.Shift && View.Zoom == view.Zoom;
}

void TViewCache::CopyOut(const TRaster& raster, QRect area) const {
    const int ox = static_cast<int>(raster.OriginX);
    const int oy = static_cast<int>(raster.OriginY);
    const std::size_t stride = std::size_t(Area.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // `area` must lie within Area, or this reads outside the buffer. Both are in paint area
        // pixels, and the origin is added only on the raster's side.
        const std::uint32_t* from = Pixels.data() + std::size_t(y - Area.top()) * stride +
                                    std::size_t(area.left() - Area.left());
        std::memcpy(raster.Row(y + oy) + area.left() + ox, from, std::size_t(area.width()) * 4);
    }
}

QRect TViewCache::KeepMoved(QRect area, QPoint moved) {
    const std::size_t stride = std::size_t(area.width());
    // The pixel now at x was at x + moved.x() before. With columns 0 to 99 and a move of 10, the
    // old area lands on -10 to 89, so 0 to 89 are kept.
    const QRect same = Area.translated(-moved) & area;
    if (Area == area) {
        // In place: row by row away from where the rows move to.
        const int step = moved.y() > 0 ? 1 : -1;
        // With moved.y() at 3, row 0 takes row 3 and row 3 takes row 6, so going down reads each
        // row before it is overwritten. A negative move needs the opposite order.
        const int first = step > 0 ? same.top() : same.bottom();
        for (int y = first; same.top() <= y && y <= same.bottom(); y += step) {
            std::uint32_t* row = Pixels.data() + std::size_t(y - area.top()) * stride;
            // In a sideways move source and target share a row and may overlap, which memcpy does
            // not allow.
            std::memmove(row + (same.left() - area.left()),
                         row + std::ptrdiff_t(moved.y()) * std::ptrdiff_t(stride) +
                             (same.left() + moved.x() - area.left()),
                         std::size_t(same.width()) * 4);
        }
        return same;
    }
    // At the picture's edges a pan also changes what part of the area shows it.
    std::vector<std::uint32_t> pixels(stride * std::size_t(area.height()));
    // Old rows are still spaced by the old width, new ones by `stride`.
    const std::size_t before = std::size_t(Area.width());
    for (int y = same.top(); y <= same.bottom(); ++y) {
        std::memcpy(pixels.data() + std::size_t(y - area.top()) * stride +
                        std::size_t(same.left() - area.left()),
                    Pixels.data() + std::size_t(y + moved.y() - Area.top()) * before +
                        std::size_t(same.left() + moved.x() - Area.left()),
                    std::size_t(same.width()) * 4);
    }
    Pixels.swap(pixels);
    return same;
}

// What is not `same` of `area`: the rows above and below it, the columns beside it.
void TViewCache::DrawBands(QRect area, QRect same, const TView& view, const TSource& source) {
    TRaster into;
    into.Bits = Pixels.data();
    into.Stride = std::ptrdiff_t(area.width());
    // Maps the area's top left corner to the buffer's first pixel, so the view needs no change.
    into.OriginX = -area.left();
    into.OriginY = -area.top();
    auto draw = [&](QRect band) {
        if (band.isEmpty()) {
            return;
        }
        into.Left = band.left() - area.left();
        into.Top = band.top() - area.top();
        // QRect's right and bottom are inclusive, the raster's are one past the end.
        into.Right = band.right() + 1 - area.left();
        into.Bottom = band.bottom() + 1 - area.top();
        DrawAveraged(into, view, source.Level, source.Shift, source.PictureWidth,
                     source.PictureHeight);
    };
    if (same.isEmpty()) {
        draw(area);
        return;
    }
    // For an area of 100 by 50 moved by (10, 5), `same` is columns 0 to 89 of rows 0 to 44. This
    // band and the left one are empty, the next draws rows 45 to 49, and the last columns 90 to 99
    // of rows 0 to 44.
    draw(QRect(area.topLeft(), QPoint(area.right(), same.top() - 1)));
    draw(QRect(QPoint(area.left(), same.bottom() + 1), area.bottomRight()));
    draw(QRect(QPoint(area.left(), same.top()), QPoint(same.left() - 1, same.bottom())));
    draw(QRect(QPoint(same.right() + 1, same.top()), QPoint(area.right(), same.bottom())));
}

void TViewCache::Draw(const TRaster& raster, const TView& view, const TSource& source) {
    // Written as a negation so that a NaN zoom is refused too.
    if (raster.Empty() || source.Level.Empty() || !(view.Zoom > 0.0)) {
        return;
    }
    const int ox = static_cast<int>(raster.OriginX);
    const int oy = static_cast<int>(raster.OriginY);
    int left, right, top, bottom;
    ShownSpan(view, false, source.PictureWidth, raster.Left - ox, raster.Right - ox, left, right);
    ShownSpan(view, true, source.PictureHeight, raster.Top - oy, raster.Bottom - oy, top, bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    const QRect area(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // Moved by whole area pixels from the last view, at its zoom: the pixels both show are
    // the same, each area pixel's average depending on nothing but its own place.
    QPoint moved;
    bool kept = false;
    if (Shows(view, source)) {
        const QPointF by = View.ToArea({view.Left, view.Top});
        // The bound keeps the casts to int in range and fails for NaN; the tolerance absorbs
        // floating-point error in a whole-pixel move.
        if (std::abs(by.x()) < 1e6 && std::abs(by.y()) < 1e6 &&
            std::abs(by.x() - std::round(by.x())) < 1e-6 &&
            std::abs(by.y() - std::round(by.y())) < 1e-6) {
            moved =
                QPoint(static_cast<int>(std::round(by.x())), static_cast<int>(std::round(by.y())));
            // An unmoved view whose area has grown beyond the kept one is drawn anew.
            kept = !moved.isNull() || Area.contains(area);
        }
    }
    if (kept && moved.isNull()) {
        CopyOut(raster, area);
        return;
    }
    QRect same;
    if (kept) {
        // Must run before Area is replaced below, as it finds the old pixels through it.
        same = KeepMoved(area, moved);
    } else {
        Pixels.resize(std::size_t(area.width()) * std::size_t(area.height()));
    }
    View = view;
    Key = source.Key;
    Serial = source.Serial;
    Shift = source.Shift;
    Area = area;
    DrawBands(area, same, view, source);
    CopyOut(raster, area);
}
