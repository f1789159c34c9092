#include "PaintBox.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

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
    TPaintScope scope;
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
        Placed = true;
        ScreenScale = 1.0;
        ScreenOrigin = origin;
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
    if (!PutEnlarged(painter, area)) {
        painter.drawImage(area.topLeft(), Buffer);
    }
}

bool TPaintBox::PutEnlarged(QPainter& painter, QRect area) {
    // A click must find the picture pixel that the screen pixel under the pointer shows, and
    // Qt's own enlarging picks its pixels by rules of its own. So the buffer is enlarged
    // here: each screen pixel shows the buffer pixel under its centre, as the click handler
    // reckons it (TView::ShownAreaPixel), and is then put on the screen one to one.
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) {
        return false;
    }
    Placed = true;
    ScreenScale = device.m11();
    ScreenOrigin = {device.dx(), device.dy()};
    const QRectF onDevice = device.mapRect(QRectF(area));
    // The screen pixels whose centres lie in the area, and the buffer pixel for each.
    const auto span = [](double from, double to, double origin, double scale, int first, int count,
                         std::vector<int>& pick) {
        const int begin = static_cast<int>(std::ceil(from - 0.5));
        const int end = static_cast<int>(std::ceil(to - 0.5));
        pick.clear();
        for (int d = begin; d < end; ++d) {
            const int at = TView::ShownAreaPixel(d, scale, origin) - first;
            pick.push_back(std::clamp(at, 0, count - 1));
        }
        return begin;
    };
    const int left = span(onDevice.left(), onDevice.right(), device.dx(), device.m11(), area.left(),
                          Buffer.width(), Columns);
    const int top = span(onDevice.top(), onDevice.bottom(), device.dy(), device.m22(), area.top(),
                         Buffer.height(), Rows);
    if (Columns.empty() || Rows.empty()) {
        return true;
    }
    if (Enlarged.width() != int(Columns.size()) || Enlarged.height() != int(Rows.size())) {
        Enlarged = QImage(int(Columns.size()), int(Rows.size()), QImage::Format_RGB32);
    }
    for (int y = 0; y < Enlarged.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(Buffer.constScanLine(Rows[y]));
        auto* to = reinterpret_cast<QRgb*>(Enlarged.scanLine(y));
        for (int x = 0; x < Enlarged.width(); ++x) {
            to[x] = from[Columns[x]];
        }
    }
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(left, top) * device.inverted());
    painter.drawImage(QPoint(0, 0), Enlarged);
    painter.restore();
    return true;
}

TPaintBox::TScreen TPaintBox::Screen() const {
    if (Placed) {
        return {ScreenScale, ScreenOrigin};
    }
    const double scale = devicePixelRatioF();
    return {scale, mapTo(window(), QPointF()) * scale};
}

QPointF TPaintBox::OnScreen(QPointF at) const {
    const auto [scale, origin] = Screen();
    const auto corner = [scale](double area, double from) {
        return TView::ScreenPixelCorner(TView::ScreenPixel(area, scale, from), scale, from);
    };
    return {corner(at.x(), origin.x()), corner(at.y(), origin.y())};
}

TPoint TPaintBox::ShownUnder(QPointF at) const {
    const auto [scale, origin] = Screen();
    const auto shown = [scale](double area, double from) {
        return TView::ShownAreaPixel(TView::ScreenPixel(area, scale, from), scale, from);
    };
    return {shown(at.x(), origin.x()), shown(at.y(), origin.y())};
}

QSize TPaintBox::ContentSize() {
    try {
        return OnContentSize ? OnContentSize(this) : QSize();
    } catch (...) {
        // Asked from inside an input event: with no size to go by, the view stays natural.
        return QSize();
    }
}

void TPaintBox::SetView(const TView& view) {
    KeepFitted = false;
    ShowView(view);
}

TView TPaintBox::FittedView() {
    return TView::FitReduced(QSizeF(size()), QSizeF(ContentSize()));
}

void TPaintBox::FitOnOpen() {
    ShowView(FittedView());
    KeepFitted = true;
}

void TPaintBox::ShowView(const TView& view) {
    const QSize content = ContentSize();
    const TView kept = content.isEmpty() ? TView{} : view.Clamped(QSizeF(size()), QSizeF(content));
    if (kept == Shown) {
        return;
    }
    Shown = kept;
    Invalidate();
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (KeepFitted) {
        // The window is still being given its size, or the user has not yet looked closer.
        ShowView(FittedView());
    } else {
        ShowView(Shown);
    }
}

void TPaintBox::ZoomBy(int steps, QPointF about) {
    if (steps != 0 && !ContentSize().isEmpty()) {
        SetView(Shown.ZoomedAbout(TView::Stepped(Shown.Zoom, steps), about));
    }
}

void TPaintBox::ZoomIn() {
    ZoomBy(1, QRectF(rect()).center());
}

void TPaintBox::ZoomOut() {
    ZoomBy(-1, QRectF(rect()).center());
}

void TPaintBox::ZoomActualSize() {
    if (!ContentSize().isEmpty()) {
        SetView(Shown.ZoomedAbout(1.0, QRectF(rect()).center()));
    }
}

void TPaintBox::ZoomToFit() {
    const QSize content = ContentSize();
    if (!content.isEmpty()) {
        SetView(TView::Fit(QSizeF(size()), QSizeF(content)));
    }
}

void TPaintBox::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A notch is 120; a fine wheel's smaller turns add up to one.
        constexpr int kNotch = 120;
        WheelZoomAngle += angle.y() != 0 ? angle.y() : angle.x();
        const int steps = WheelZoomAngle / kNotch;
        WheelZoomAngle -= steps * kNotch;
        ZoomBy(steps, OnScreen(event->position()));
        return;
    }
    // A touchpad says how far the fingers went, the content follows them; a wheel's notch
    // scrolls as far as it would in a scrolled list of text.
    QPointF delta;
    if (!event->pixelDelta().isNull()) {
        delta = -QPointF(event->pixelDelta());
    } else {
        delta = -QPointF(angle) / 120.0 * (20.0 * QApplication::wheelScrollLines());
    }
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0.0) {
        delta = {delta.y(), 0.0};
    }
    SetView(Shown.Scrolled(delta));
}

bool TPaintBox::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) {
        return QWidget::event(event);
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture && gesture->value() > -1.0) {
        // The pinch's growth in rungs; whole ones are taken, the rest waits for more.
        PinchZoom += std::log2(1.0 + gesture->value()) * TView::kStepsPerDoubling;
        // Rounding of many small pieces must not lose a rung that they make up.
        const int steps = static_cast<int>(PinchZoom + (PinchZoom > 0 ? 1e-9 : -1e-9));
        PinchZoom -= steps;
        ZoomBy(steps, OnScreen(gesture->position()));
    } else if (gesture->gestureType() == Qt::BeginNativeGesture) {
        PinchZoom = 0.0;
    }
    event->accept();
    return true;
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Armed = true;
        if (OnMouseDown) {
            Fire([this,
                  at = ShownUnder(event->position())](TObject* sender) { OnMouseDown(sender, at); },
                 this);
        }
    } else if (event->button() == Qt::MiddleButton) {
        Dragging = true;
        DragFrom = OnScreen(event->position());
        DragView = Shown;
        setCursor(Qt::ClosedHandCursor);
    }
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging) {
        // The content point under the pointer stays under it.
        SetView(DragView.Scrolled(DragFrom - OnScreen(event->position())));
        return;
    }
    if (OnMouseMove) {
        Fire([this,
              at = ShownUnder(event->position())](TObject* sender) { OnMouseMove(sender, at); },
             this);
    }
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click arms no click.
    event->accept();
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && Dragging) {
        Dragging = false;
        unsetCursor();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // On a scaled screen the area is drawn one pixel per unit and then enlarged: the area
    // pixel shown under the pointer is the one whose enlargement covers the centre of the
    // screen pixel the pointer is on.
    const TPoint at = ShownUnder(event->position());
    const bool click = Armed && rect().contains(at.X, at.Y);
    if (Armed && OnMouseUp) {
        Fire([this, at](TObject* sender) { OnMouseUp(sender, at); }, this);
    }
    Armed = false;
    if (!click) {
        return;
    }
    LastClick = at;
    Fire(OnClick, this);
}
