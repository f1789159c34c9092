#pragma once

#include "toolkit/Types.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>

// The event sender that every handler takes and none of ours reads.
using TObject = QObject;

// A control's event: the handler gets the control that raised it.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A question a control asks its owner, such as what it shows in words.
using TTextQuery = std::function<QString(TObject* sender)>;

// A size a control asks its owner for, such as that of the picture it shows.
using TSizeQuery = std::function<QSize(TObject* sender)>;

// Where an error that a handler throws goes: the application shows it to the user. Until one
// is set (and after it is cleared), such an error is dropped and the program goes on.
using TErrorHandler = void (*)(std::exception_ptr error) noexcept;
void SetErrorHandler(TErrorHandler handler) noexcept;
// Hands an error to the handler set.
void ReportError(std::exception_ptr error) noexcept;

// Runs f; whatever it throws goes to the error handler, never back into the toolkit.
template <class F> void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// Runs an event's handler, if one is set, inside the error guard.
void Fire(const TNotifyEvent& event, TObject* sender) noexcept;

// Marks a paint in progress, so that an error raised in it is shown once the paint is over:
// a modal box inside a paint would run a message loop in the middle of it.
class TPaintScope {
public:
    TPaintScope() noexcept;
    ~TPaintScope();
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    // Whether any paint is under way.
    static bool Painting() noexcept;
};
