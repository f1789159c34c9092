#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::SetClientSize(int width, int height) {
    resize(width, height);
}

void TForm::Anchor(QWidget* control, int anchors) {
    Anchored.push_back({control, anchors, width() - control->geometry().right() - 1,
                        height() - control->geometry().bottom() - 1});
}

// An X11 window manager tells the frame's widths in a property of the window, which reaches
// Qt as a native event after which no widget event need follow, and it may tell them more than
// once while it frames the window (a first guess of Qt's own comes before). So every event
// that can come with new widths (reparented, configured, a property changed) has the form look
// again once the event is handled, until the user first presses a key or a button.
class TForm::TFrameWatch : public QAbstractNativeEventFilter {
public:
    explicit TFrameWatch(TForm* form) : Form(form) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TFrameWatch() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    TFrameWatch(const TFrameWatch&) = delete;
    TFrameWatch& operator=(const TFrameWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        constexpr unsigned char kKeyPress = 2;
        constexpr unsigned char kButtonPress = 4;
        constexpr unsigned char kReparentNotify = 21;
        constexpr unsigned char kConfigureNotify = 22;
        constexpr unsigned char kPropertyNotify = 28;
        if (type != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        // The event's kind is its first byte; the top bit says a client sent it.
        const unsigned char kind = *static_cast<const unsigned char*>(message) & 0x7F;
        TForm* form = Form;
        if (kind == kKeyPress || kind == kButtonPress) {
            QMetaObject::invokeMethod(
                form, [form] { form->FrameWatch.reset(); }, Qt::QueuedConnection);
        } else if (kind == kReparentNotify || kind == kConfigureNotify || kind == kPropertyNotify) {
            QMetaObject::invokeMethod(
                form, [form] { form->CentreIfFramed(); }, Qt::QueuedConnection);
        }
        return false;
    }

    // The frame's widths the window was last centred for.
    QMargins CentredFor;

private:
    TForm* Form;
};

TForm::~TForm() = default;

void TForm::PositionOnScreenCentre() {
    // With its native window made, the platform can say how wide a frame it will draw:
    // Windows knows from the window's style, an X11 window manager tells only once it has
    // framed the window.
    create();
    CentreFrame();
    if (FrameMargins().isNull()) {
        FrameWatch = std::make_unique<TFrameWatch>(this);
    }
}

QMargins TForm::FrameMargins() const {
    const QWindow* window = windowHandle();
    return window != nullptr ? window->frameMargins() : QMargins();
}

void TForm::CentreFrame() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const QMargins margins = FrameMargins();
    const QSize frame = size().grownBy(margins);
    // The client area's place, from the frame's widths alone: where the platform thinks the
    // frame is may lag behind while a window manager frames the window.
    const QPoint client(free.x() + (free.width() - frame.width()) / 2 + margins.left(),
                        free.y() + (free.height() - frame.height()) / 2 + margins.top());
    setGeometry(QRect(client, size()));
}

void TForm::CentreIfFramed() {
    // Centred again for each new width of the frame, unless the window was shown maximised,
    // minimised or full-screen.
    if (!FrameWatch || !isVisible()) {
        return;
    }
    if (windowState() != Qt::WindowNoState) {
        FrameWatch.reset();
        return;
    }
    const QMargins margins = FrameMargins();
    if (!margins.isNull() && margins != FrameWatch->CentredFor) {
        FrameWatch->CentredFor = margins;
        CentreFrame();
    }
}

bool TForm::event(QEvent* event) {
    if (FrameWatch) {
        CentreIfFramed();
    }
    return QWidget::event(event);
}

void TForm::DoCreate() {
    Fire(OnCreate, this);
}

void TForm::DoDestroy() {
    if (!Destroyed) {
        Destroyed = true;
        Fire(OnDestroy, this);
    }
}

void TForm::resizeEvent(QResizeEvent* event) {
    for (const TAnchored& a : Anchored) {
        QRect g = a.Control->geometry();
        if ((a.Anchors & akRight) != 0) {
            const int right = width() - a.RightGap - 1;
            if ((a.Anchors & akLeft) != 0) {
                g.setRight(right);
            } else {
                g.moveRight(right);
            }
        }
        if ((a.Anchors & akBottom) != 0) {
            const int bottom = height() - a.BottomGap - 1;
            if ((a.Anchors & akTop) != 0) {
                g.setBottom(bottom);
            } else {
                g.moveBottom(bottom);
            }
        }
        a.Control->setGeometry(g);
    }
    QWidget::resizeEvent(event);
}
