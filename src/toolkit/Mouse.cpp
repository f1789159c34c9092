/*
 * Reads the cursor position through Qt on demand, storing none.
 */
#include "Mouse.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TMouse TheMouse;
}

// Constant-initialised, so already set when other files' static constructors run.
TMouse* Mouse = &TheMouse;

TPoint TMouse::CursorPos() const {
    if (QGuiApplication::primaryScreen() == nullptr) {
        return {0, 0};
    }
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}
