#pragma once

#include "toolkit/Types.h"

#include <QPointF>
#include <QSizeF>
#include <algorithm>
#include <cmath>

// How the paint area shows the picture: the zoom (area pixels per picture pixel) and the
// picture point at the area's top-left corner. The natural view, zoom 1 with the picture's
// corner at the area's, is where every window starts: there an area pixel is a picture pixel.
// This pair of mappings is the only place that turns one into the other; the click handler and
// the painter both go through it.
struct TView {
    double Zoom = 1.0;
    double Left = 0.0; // picture x at the area's left edge
    double Top = 0.0;  // picture y at the area's top edge

    bool Natural() const { return Zoom == 1.0 && Left == 0.0 && Top == 0.0; }
    // At zoom 1 with whole-pixel offsets the picture is a plain copy, moved.
    bool Unscaled() const {
        return Zoom == 1.0 && Left == std::floor(Left) && Top == std::floor(Top);
    }

    QPointF ToPicture(QPointF area) const {
        return {area.x() / Zoom + Left, area.y() / Zoom + Top};
    }
    QPointF ToArea(QPointF picture) const {
        return {(picture.x() - Left) * Zoom, (picture.y() - Top) * Zoom};
    }
    // The picture pixel under the centre of an area pixel.
    TPoint PicturePixel(int areaX, int areaY) const {
        const QPointF at = ToPicture({areaX + 0.5, areaY + 0.5});
        return {Clamp32(std::floor(at.x())), Clamp32(std::floor(at.y()))};
    }
    // The area pixel that shows the centre of a picture pixel.
    TPoint AreaPixel(TPoint picture) const {
        const QPointF at = ToArea({picture.X + 0.5, picture.Y + 0.5});
        return {Clamp32(std::floor(at.x())), Clamp32(std::floor(at.y()))};
    }

    // The screen under the area, one axis at a time: the area is drawn one pixel per unit,
    // then enlarged `scale` times with its corner at device coordinate `origin`. A pointer is
    // on the screen pixel it lies in, and every screen pixel shows the area pixel under its
    // centre; a click keeps that area pixel, and a zoom about the pointer or a drag goes by
    // the screen pixel's corner. On a screen of one pixel per unit these are the area's own.
    // A pointer at a whole area unit is taken to be on the screen pixel nearest to it: X11's
    // platform rounds a pointer to whole units, and a position worked out from a screen
    // pixel comes back within rounding of it.
    static int ScreenPixel(double area, double scale, double origin) {
        const double device = area * scale + origin;
        return Clamp32(area == std::floor(area) ? std::round(device) : std::floor(device));
    }
    static double ScreenPixelCorner(int screen, double scale, double origin) {
        return (screen - origin) / scale;
    }
    static int ShownAreaPixel(int screen, double scale, double origin) {
        return Clamp32(std::floor((screen + 0.5 - origin) / scale));
    }

    // The zoom ladder: four steps to a doubling, so that zooming in and back out lands on
    // exactly 100 %. It reaches from a 100 MP picture fitted into a small window (12240 x 8160
    // in 320 x 200 is 2.45 %) to 3200 %.
    static constexpr int kStepsPerDoubling = 4;
    static constexpr int kLowestStep = -22; // 2.2 %
    static constexpr int kHighestStep = 20; // 3200 %

    // The zoom `steps` rungs of the ladder from `zoom`, in (steps > 0) or out; a zoom between
    // rungs, such as a fit, goes to the next rung that way. It stays within the ladder's ends,
    // but a zoom already below them (a fit of a huge picture) is not pushed up by zooming out.
    static double Stepped(double zoom, int steps);
    // The zoom on rung `step` of the ladder: exact for each doubling.
    static double Rung(int step);

    // The view at `zoom` with the picture point now at area point `about` kept there.
    TView ZoomedAbout(double zoom, QPointF about) const;
    // The view moved by an area distance: the picture seems to move the other way.
    TView Scrolled(QPointF areaDelta) const;
    // The view kept within the picture's edges for an area of that size: no empty space above
    // or left of the picture, and no more beyond its right and bottom edges than the area
    // forces; a picture smaller than the area sits at the top-left. At 100 % the picture's
    // corner lies on a whole area pixel.
    TView Clamped(QSizeF area, QSizeF picture) const;
    // The largest zoom at which the whole picture lies in the area, the picture at the area's
    // top-left; the natural view where there is no picture or no area.
    static TView Fit(QSizeF area, QSizeF picture);
    // The same, but never enlarged past 100 %: a picture smaller than the area shows at its own
    // size, at the area's top-left (the natural view).
    static TView FitReduced(QSizeF area, QSizeF picture);

    friend bool operator==(const TView&, const TView&) = default;

private:
    static double ClampedEdge(double edge, double zoom, double areaSize, double pictureSize);
    static std::int32_t Clamp32(double v) {
        if (!(v > -2147483648.0)) {
            return INT32_MIN;
        }
        return v < 2147483647.0 ? static_cast<std::int32_t>(v) : INT32_MAX;
    }
};

inline double TView::Rung(int step) {
    // 2^(k/4) built from a doubling and an exact quarter-power table, so 100 %, 200 %, 50 %
    // ... are exactly those numbers whatever the maths library.
    static constexpr double kQuarters[kStepsPerDoubling] = {1.0, 1.189207115002721,
                                                            1.4142135623730951, 1.681792830507429};
    const int doublings = step >= 0 ? step / kStepsPerDoubling
                                    : -((-step + kStepsPerDoubling - 1) / kStepsPerDoubling);
    const int quarter = step - doublings * kStepsPerDoubling;
    return std::ldexp(kQuarters[quarter], doublings);
}

inline double TView::Stepped(double zoom, int steps) {
    if (steps == 0) {
        return zoom;
    }
    // Where the zoom lies on the ladder; a rung itself is within rounding of a whole number.
    const double at = std::log2(zoom) * kStepsPerDoubling;
    const double nearest = std::round(at);
    const bool onRung = std::abs(at - nearest) < 1e-6;
    const double from = onRung ? nearest : (steps > 0 ? std::floor(at) : std::ceil(at));
    const double to = std::clamp(from + steps, double(kLowestStep), double(kHighestStep));
    const double stepped = Rung(static_cast<int>(to));
    // Out past the lowest rung from a lower fit: stay, rather than jump in.
    return steps < 0 && stepped > zoom ? zoom : stepped;
}

inline TView TView::ZoomedAbout(double zoom, QPointF about) const {
    const QPointF kept = ToPicture(about);
    return {zoom, kept.x() - about.x() / zoom, kept.y() - about.y() / zoom};
}

inline TView TView::Scrolled(QPointF areaDelta) const {
    return {Zoom, Left + areaDelta.x() / Zoom, Top + areaDelta.y() / Zoom};
}

inline double TView::ClampedEdge(double edge, double zoom, double areaSize, double pictureSize) {
    // At most as far out as keeps the picture's far edge at the area's. At
    // 100 % on a whole pixel, so that the picture is a plain copy; elsewhere left as it is,
    // so that the point a zoom keeps stays put through many steps.
    const double farthest = std::max(0.0, pictureSize - areaSize / zoom);
    return std::clamp(zoom == 1.0 ? std::round(edge) : edge, 0.0, farthest);
}

inline TView TView::Clamped(QSizeF area, QSizeF picture) const {
    return {Zoom, ClampedEdge(Left, Zoom, area.width(), picture.width()),
            ClampedEdge(Top, Zoom, area.height(), picture.height())};
}

inline TView TView::Fit(QSizeF area, QSizeF picture) {
    if (picture.isEmpty() || area.isEmpty()) {
        return {};
    }
    const double zoom = std::min(area.width() / picture.width(), area.height() / picture.height());
    return {std::min(zoom, Rung(kHighestStep)), 0.0, 0.0};
}

inline TView TView::FitReduced(QSizeF area, QSizeF picture) {
    const TView fit = Fit(area, picture);
    return fit.Zoom < 1.0 ? fit : TView{};
}
