/*
 * Passes handler errors to one installed function and tracks whether a paint is running.
 */
#include "Events.h"

namespace {

TErrorHandler Handler = nullptr;
// A count, not a flag: when an inner scope ends, the outer paint still counts.
int PaintDepth = 0;

} // namespace

void SetErrorHandler(TErrorHandler handler) noexcept {
    Handler = handler;
}

void ReportError(std::exception_ptr error) noexcept {
    if (Handler != nullptr) {
        Handler(error);
    }
}

void Fire(const TNotifyEvent& event, TObject* sender) noexcept {
    if (event) {
        Guarded([&] { event(sender); });
    }
}

TPaintScope::TPaintScope() noexcept {
    ++PaintDepth;
}

TPaintScope::~TPaintScope() {
    --PaintDepth;
}

bool TPaintScope::Painting() noexcept {
    return PaintDepth > 0;
}
