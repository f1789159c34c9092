#include "PaintBox.h"

#include "Application.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The image a widget painter really draws on, and where the widget's (0, 0) lies in it,
// when drawing straight into it keeps one pixel per paint-area unit: Qt's raster backing
// store at a device pixel ratio of 1, in a 32-bit RGB format.
QImage* RasterTarget(QPainter& painter, QPoint& origin) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (image->devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied)) {
        return nullptr;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != int(transform.dx()) ||
        transform.dy() != int(transform.dy())) {
        return nullptr;
    }
    origin = QPoint(int(transform.dx()), int(transform.dy()));
    return image;
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TPaintBox::Invalidate() {
    update();
    // With no screen reader listening no event is made at all.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString TPaintBox::Description() noexcept {
    try {
        return OnDescribe ? OnDescribe(this) : QString();
    } catch (...) {
        // Asked from inside the accessibility bridge: no box can be shown from there, and a
        // missing description is all that is lost.
        return QString();
    }
}

void TPaintBox::PaintOn(QImage& image, QPoint origin, QRect area) {
    TApplication::TPaintScope scope;
    Canvas.Bind(image, origin, area);
    Fire(OnPaint, this);
    Canvas.Release();
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect() & rect();
    if (area.isEmpty()) {
        return;
    }
    QPainter painter(this);
    QPoint origin;
    if (QImage* target = RasterTarget(painter, origin)) {
        // The window's buffer already shows the window's colour under us.
        Direct = true;
        PaintOn(*target, origin, area);
        return;
    }
    // Scaled or accelerated output: draw the area one pixel per unit into an image of our
    // own, starting from the window's colour, and let the painter put it on the device.
    Direct = false;
    if (Buffer.size() != area.size()) {
        Buffer = QImage(area.size(), QImage::Format_RGB32);
    }
    Buffer.fill(palette().color(QPalette::Window));
    PaintOn(Buffer, -area.topLeft(), area);
    painter.drawImage(area.topLeft(), Buffer);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Armed = true;
    }
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click arms no click.
    event->accept();
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const bool click = Armed && rect().contains(at);
    Armed = false;
    if (click) {
        LastClick = {at.x(), at.y()};
        Fire(OnClick, this);
    }
}
