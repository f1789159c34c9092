#include "Form.h"

#include "Application.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

QShortcut* TForm::AddShortcut(const QKeySequence& key, TNotifyEvent event) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    // A key held down repeats the action, as a text editor's Ctrl+Z does.
    shortcut->setAutoRepeat(true);
    QObject::connect(shortcut, &QShortcut::activated, this,
                     [this, event = std::move(event)] { Fire(event, this); });
    return shortcut;
}

void TForm::SetClientSize(int width, int height) {
    resize(width, height);
}

void TForm::Anchor(QWidget* control, int anchors) {
    Anchored.push_back({control, anchors, width() - control->geometry().right() - 1,
                        height() - control->geometry().bottom() - 1});
}

// Where the frame is drawn is told only once the window is there: an X11 window manager tells
// the frame's widths in a property of the window, which reaches Qt as a native event after
// which no widget event need follow, and it may tell them more than once while it frames the
// window (a first guess of Qt's own comes before); Windows' compositor tells the frame it draws
// only once the window is shown. So every event that can come with new widths (X11: reparented,
// configured, a property changed; Windows: shown, moved, activated) has the form look again
// once the event is handled, until the user first presses a key or a button: after that, the
// window is where the user wants it.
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
        if (message == nullptr) {
            return false;
        }
        switch (Kind(type, message)) {
        case TKind::Input: {
            TForm* form = Form;
            QMetaObject::invokeMethod(
                form, [form] { form->FrameWatch.reset(); }, Qt::QueuedConnection);
            break;
        }
        case TKind::Frame: {
            TForm* form = Form;
            QMetaObject::invokeMethod(
                form, [form] { form->CentreIfFramed(); }, Qt::QueuedConnection);
            break;
        }
        case TKind::Other:
            break;
        }
        return false;
    }

    // The frame's widths the window was last centred for.
    QMargins CentredFor;

private:
    enum class TKind { Input, Frame, Other };

    static TKind Kind(const QByteArray& type, void* message) {
#ifdef Q_OS_WIN
        if (type == "windows_generic_MSG") {
            switch (static_cast<const MSG*>(message)->message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_NCLBUTTONDOWN:
            case WM_NCRBUTTONDOWN:
            case WM_NCMBUTTONDOWN:
                return TKind::Input;
            case WM_SHOWWINDOW:
            case WM_WINDOWPOSCHANGED:
            case WM_ACTIVATE:
            case WM_DWMCOMPOSITIONCHANGED:
                return TKind::Frame;
            default:
                return TKind::Other;
            }
        }
#endif
        if (type == "xcb_generic_event_t") {
            constexpr unsigned char kKeyPress = 2;
            constexpr unsigned char kButtonPress = 4;
            constexpr unsigned char kReparentNotify = 21;
            constexpr unsigned char kConfigureNotify = 22;
            constexpr unsigned char kPropertyNotify = 28;
            // The event's kind is its first byte; the top bit says a client sent it.
            const unsigned char kind = *static_cast<const unsigned char*>(message) & 0x7F;
            if (kind == kKeyPress || kind == kButtonPress) {
                return TKind::Input;
            }
            if (kind == kReparentNotify || kind == kConfigureNotify || kind == kPropertyNotify) {
                return TKind::Frame;
            }
        }
        return TKind::Other;
    }

    TForm* Form;
};

TForm::~TForm() = default;

void TForm::PositionOnScreenCentre() {
    // With its native window made, the platform can guess how wide a frame it will draw:
    // Windows from the window's style, an X11 window manager not at all until it has framed
    // the window.
    create();
    FrameWatch = std::make_unique<TFrameWatch>(this);
    FrameWatch->CentredFor = FrameMargins();
    CentreFrame();
}

void TForm::SetStartPlace(const QRect& client, bool maximized) {
    StartPlace = client;
    StartMaximized = maximized;
}

void TForm::PositionForStart() {
    if (!StartPlace.isValid()) {
        PositionOnScreenCentre();
        return;
    }
    // Placed as the user left it: the frame goes round that, wherever the platform draws it.
    setGeometry(StartPlace);
}

QMargins TForm::FrameMargins() const {
    const QWindow* window = windowHandle();
    if (window == nullptr) {
        return {};
    }
#ifdef Q_OS_WIN
    // Only Windows' own platform makes real windows (not the offscreen one of the tests).
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        return window->frameMargins();
    }
    // The frame the system draws. Windows 10 and 11 draw less than the window's rectangle (its
    // resize borders are invisible) and say what once the window is shown; before that, Qt's
    // guess from the metrics takes those borders off. Without a compositor (Windows without
    // one; Wine, which also says so) the whole rectangle is drawn.
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    RECT frame{};
    BOOL composed = FALSE;
    const bool told = isVisible() && DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS,
                                                           &frame, sizeof(frame)) == S_OK;
    if (!told) {
        if (DwmIsCompositionEnabled(&composed) == S_OK && composed != FALSE) {
            return window->frameMargins();
        }
        if (GetWindowRect(hwnd, &frame) == FALSE) {
            return window->frameMargins();
        }
    }
    RECT client{};
    POINT origin{0, 0};
    if (GetClientRect(hwnd, &client) == FALSE || ClientToScreen(hwnd, &origin) == FALSE) {
        return window->frameMargins();
    }
    // In device pixels, as the system counts; the window's own sizes are in Qt's.
    const qreal scale = window->devicePixelRatio();
    const auto logical = [scale](long pixels) { return qRound(pixels / scale); };
    return {logical(origin.x - frame.left), logical(origin.y - frame.top),
            logical(frame.right - (origin.x + client.right)),
            logical(frame.bottom - (origin.y + client.bottom))};
#else
    return window->frameMargins();
#endif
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
    PlaceAnchored();
    QWidget::resizeEvent(event);
}

// A window that was sized while hidden hears of it only as it is shown, after this.
void TForm::setVisible(bool visible) {
    if (visible && !isVisible() && OnShow) {
        PlaceAnchored();
        Fire(OnShow, this);
    }
    QWidget::setVisible(visible);
}

void TForm::PlaceAnchored() {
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
}

void TForm::closeEvent(QCloseEvent* event) {
    bool close = true;
    if (OnCloseQuery) {
        close = false;
        Guarded([&] { close = OnCloseQuery(this); });
    }
    if (close) {
        event->accept();
        Fire(OnClose, this);
    } else {
        event->ignore();
    }
}

namespace {

QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

} // namespace

void TForm::dragEnterEvent(QDragEnterEvent* event) {
    if (OnDropFiles && !LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (!OnDropFiles || files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: what the files open (and the boxes that
    // may come with them) comes after it.
    QMetaObject::invokeMethod(
        this, [this, files] { Guarded([&] { OnDropFiles(this, files); }); }, Qt::QueuedConnection);
}
