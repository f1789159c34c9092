#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

// Delivers a widget's first paint itself, then runs `after`: what it does sees the widget as
// that paint left it, before anything else happens. Painted says whether it has come.
class TFirstPaint final : public QObject {
public:
    TFirstPaint(QWidget& widget, std::function<void()> after)
        : Widget(widget), After(std::move(after)) {
        Widget.installEventFilter(this);
    }
    bool Painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &Widget || event->type() != QEvent::Paint || Painted) {
            return false;
        }
        Painted = true;
        static_cast<QObject&>(Widget).event(event);
        After();
        return true;
    }

private:
    QWidget& Widget;
    std::function<void()> After;
};
