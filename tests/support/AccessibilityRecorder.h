#pragma once

#include <QAccessible>
#include <QObject>
#include <algorithm>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

// Turns accessibility on as a screen reader's bridge does and catches every event the program
// sends, for as long as it exists. Qt passes events on only while its platform's accessibility
// is active, which only a platform bridge switches, so the test switches it the same way.
class TAccessibilityRecorder {
public:
    struct TEvent {
        QObject* Object;
        QAccessible::Event Type;
    };

    TAccessibilityRecorder() {
        Current = this;
        Previous = QAccessible::installUpdateHandler(&Record);
        SetPlatformActive(true);
    }
    ~TAccessibilityRecorder() {
        SetPlatformActive(false);
        QAccessible::installUpdateHandler(Previous);
        Current = nullptr;
    }
    TAccessibilityRecorder(const TAccessibilityRecorder&) = delete;
    TAccessibilityRecorder& operator=(const TAccessibilityRecorder&) = delete;

    int Count(const QObject* object, QAccessible::Event type) const {
        return static_cast<int>(std::count_if(Events.begin(), Events.end(), [&](const TEvent& e) {
            return e.Object == object && e.Type == type;
        }));
    }

    std::vector<TEvent> Events;

    static void SetPlatformActive(bool active) {
        if (QPlatformAccessibility* platform =
                QGuiApplicationPrivate::platformIntegration()->accessibility()) {
            platform->setActive(active);
        }
    }

private:
    static void Record(QAccessibleEvent* event) {
        if (Current != nullptr) {
            Current->Events.push_back({event->object(), event->type()});
        }
    }

    static inline TAccessibilityRecorder* Current = nullptr;
    QAccessible::UpdateHandler Previous = nullptr;
};
