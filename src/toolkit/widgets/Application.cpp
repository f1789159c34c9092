#include "Application.h"

#include "Accessibility.h"
#include "Form.h"
#include "toolkit/Exception.h"
#include "toolkit/system/StartupShow.h"

#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <new>

TApplication* Application = nullptr;

TApplication::TApplication(char* executable) : Argv{executable, nullptr} {
    Platform = std::make_unique<QApplication>(Argc, Argv);
    InstallAccessibility();
    Application = this;
    SetErrorHandler([](std::exception_ptr error) noexcept {
        if (Application != nullptr) {
            Application->HandleException(error);
        }
    });
}

TApplication::~TApplication() {
    // Forms go first: their destruction runs handlers that may still report errors.
    while (!Forms.empty()) {
        Forms.pop_back();
    }
    SetErrorHandler(nullptr);
    Application = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    Forms.push_back(std::move(form));
}

int TApplication::Run() {
    if (TForm* main = MainForm()) {
        main->PositionForStart();
        switch (StartupShowRequest()) {
        case TShowRequest::Maximized:
            main->showMaximized();
            break;
        case TShowRequest::Minimized:
            main->showMinimized();
            break;
        case TShowRequest::Normal:
            if (main->StartsMaximized()) {
                main->showMaximized();
            } else {
                main->show();
            }
            break;
        }
    }
    const int code = QApplication::exec();
    // The main window is destroyed on the way out, which runs its destruction handler.
    Forms.clear();
    return code;
}

QString TApplication::Title() const {
    return ApplicationTitleFor(QCoreApplication::applicationFilePath());
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        const QString message = ErrorMessage(error);
        if (TPaintScope::Painting()) {
            // A modal box inside a paint would run a message loop in the middle of it.
            QMetaObject::invokeMethod(
                Platform.get(), [this, message] { Guarded([&] { ShowException(message); }); },
                Qt::QueuedConnection);
            return;
        }
        ShowException(message);
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}

namespace {

// Keeps an error box the active window while it is up, so that the keys a user presses go to
// its button: it is activated once it is on the screen, and again whenever one of the windows
// it blocks is activated instead (as a window manager or Windows may do with the main window
// that was being shown as the box came up).
class TBoxActivation : public QObject {
public:
    explicit TBoxActivation(QMessageBox& box) : Box(box) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TBoxActivation() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }
    TBoxActivation(const TBoxActivation&) = delete;
    TBoxActivation& operator=(const TBoxActivation&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool shown = watched == &Box && event->type() == QEvent::Show;
        const auto* widget = qobject_cast<const QWidget*>(watched);
        const bool other = event->type() == QEvent::WindowActivate && widget != nullptr &&
                           widget->isWindow() && widget != &Box && Box.isVisible();
        if (shown || other) {
            // Once the event is through: the box's native window exists and is shown by then.
            QMessageBox* box = &Box;
            QMetaObject::invokeMethod(
                box,
                [box] {
                    if (box->isVisible() && !box->isActiveWindow()) {
                        box->raise();
                        box->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QMessageBox& Box;
};

} // namespace

void TApplication::ShowException(const QString& message) {
    // Over the active window; while none of ours is active yet (the window manager has yet to
    // activate the main window that was just shown), over the main window if it is on the
    // screen, so that the box is its own, in front of it.
    QWidget* over = QApplication::activeWindow();
    if (over == nullptr && MainForm() != nullptr && MainForm()->isVisible()) {
        over = MainForm();
    }
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(message), QMessageBox::Ok, over);
    // The text can carry a file name: it is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Return and Space press OK, which has the focus; Esc does as OK does.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    const TBoxActivation activation(box);
    // A screen reader reads the box as an alert named by its caption; its message is the
    // alert's description, word for word as shown.
    box.setAccessibleDescription(box.text());
    box.exec();
}

QString ApplicationTitleFor(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        name = name.left(1) + name.mid(1).toLower();
    }
    return name;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
