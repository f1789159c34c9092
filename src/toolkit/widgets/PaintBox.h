#pragma once

#include "Events.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/View.h"

class QPainter;

#include <QImage>
#include <QWidget>
#include <vector>

// The paint area: a control with a canvas and no background of its own. It raises OnPaint
// whenever it has to be drawn, and OnClick when the primary button is pressed and released
// over it. To a screen reader it is an image, named by its accessible name and described by
// what OnDescribe says it shows.
//
// It shows its content, the picture of OnContentSize's size, through a view that the user
// zooms and pans with the wheel, a pinch and a middle-button drag; the view starts natural.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent);

    TCanvas Canvas;
    TNotifyEvent OnClick;
    TNotifyEvent OnPaint;
    // The primary button pressed and released over the area, and the pointer moved over it
    // (with a button held, or with mouse tracking on), each at the area pixel under the
    // pointer. A click is raised as well, after OnMouseUp.
    std::function<void(TObject* sender, TPoint at)> OnMouseDown;
    std::function<void(TObject* sender, TPoint at)> OnMouseMove;
    std::function<void(TObject* sender, TPoint at)> OnMouseUp;
    // What the area shows, in words; asked only when a screen reader reads it.
    TTextQuery OnDescribe;

    // Asks for a repaint of the whole area; however often it is asked, it paints once. What
    // it shows changes with that, so a screen reader is told its description has changed.
    void Invalidate();
    // OnDescribe's answer, or nothing when it has none or fails.
    QString Description() noexcept;
    // Where the primary button was released for the click being raised, in paint-area
    // coordinates; by the click rules always inside the area. It is the area pixel shown
    // under the pointer, also on a scaled screen and with the pointer between its pixels.
    TPoint ClickPos() const { return LastClick; }

    // The content's size in its own pixels; with none (or an empty one) the view stays
    // natural.
    TSizeQuery OnContentSize;
    // How the area shows its content now; the paint reads it, the input below changes it.
    const TView& View() const { return Shown; }
    // Stores the view, kept within the content's edges, and repaints when it changed. A
    // resize keeps it within them too: a larger area may show more of the far edges.
    void SetView(const TView& view);
    // One rung in or out, about the area's centre.
    void ZoomIn();
    void ZoomOut();
    // Back to 100 %, the content point at the area's centre kept there.
    void ZoomActualSize();
    // The whole content in the area, at its top-left.
    void ZoomToFit();
    // The content as a photo opens: fitted into the area but never enlarged past 100 %, and
    // fitted again as the area's size changes, until the view is set or the user zooms or pans.
    void FitOnOpen();
    bool KeepsFitted() const { return KeepFitted; }
    // The view a fit on open gives at the area's size now.
    TView FittedView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend struct TPaintBoxForTesting;

    void PaintOn(QImage& image, QPoint origin, QRect area);
    // Puts the buffer on a scaled device itself; false where the device is not simply scaled.
    bool PutEnlarged(QPainter& painter, QRect area);
    QSize ContentSize();
    // The screen pixel's corner and the area pixel it shows, for a pointer at `at` (area
    // units), as the last paint put the area on the screen (TView::ScreenPixel).
    struct TScreen {
        double Scale;
        QPointF Origin;
    };
    TScreen Screen() const;
    QPointF OnScreen(QPointF at) const;
    TPoint ShownUnder(QPointF at) const;
    // `steps` rungs in or out, the content point at `about` kept there.
    void ZoomBy(int steps, QPointF about);

    bool Armed = false;
    TPoint LastClick;
    bool Direct = false;
    QImage Buffer;
    QImage Enlarged;
    std::vector<int> Columns;
    std::vector<int> Rows;
    // How the last paint put the area on the screen: device pixels per unit, and where the
    // area's corner lay. Before the first paint, as the window's device has it.
    bool Placed = false;
    double ScreenScale = 1.0;
    QPointF ScreenOrigin;

    // Stores the view as SetView does, keeping the fit on open.
    void ShowView(const TView& view);

    TView Shown;
    bool KeepFitted = false;
    // A wheel's or a pinch's motion not yet worth a whole rung.
    int WheelZoomAngle = 0;
    double PinchZoom = 0.0;
    // While the middle button drags the content: where it was pressed and the view then.
    bool Dragging = false;
    QPointF DragFrom;
    TView DragView;
};

// What only tests and the benchmark ask of a paint box.
struct TPaintBoxForTesting {
    // Whether the last paint drew straight into the window's off-screen buffer (the usual
    // case) rather than through an image of its own.
    static bool LastPaintWasDirect(const TPaintBox& box) { return box.Direct; }
};
