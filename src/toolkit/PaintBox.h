#pragma once

#include "Canvas.h"
#include "Events.h"

#include <QImage>
#include <QWidget>

// The paint area: a control with a canvas and no background of its own. It raises OnPaint
// whenever it has to be drawn, and OnClick when the primary button is pressed and released
// over it. To a screen reader it is an image, named by its accessible name and described by
// what OnDescribe says it shows.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent);

    TCanvas Canvas;
    TNotifyEvent OnClick;
    TNotifyEvent OnPaint;
    // What the area shows, in words; asked only when a screen reader reads it.
    TTextQuery OnDescribe;

    // Asks for a repaint of the whole area; however often it is asked, it paints once. What
    // it shows changes with that, so a screen reader is told its description has changed.
    void Invalidate();
    // OnDescribe's answer, or nothing when it has none or fails.
    QString Description() noexcept;
    // Where the primary button was released for the click being raised, in paint-area
    // coordinates; by the click rules always inside the area.
    TPoint ClickPos() const { return LastClick; }

    // Whether the last paint drew straight into the window's off-screen buffer (the usual
    // case) rather than through an image of its own.
    bool LastPaintWasDirect() const { return Direct; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintOn(QImage& image, QPoint origin, QRect area);

    bool Armed = false;
    TPoint LastClick;
    bool Direct = false;
    QImage Buffer;
};
