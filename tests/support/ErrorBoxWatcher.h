#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

// Watches for the application's modal error boxes, records what each one showed and
// closes it with its button, as a user would.
class TErrorBoxWatcher {
public:
    struct TSeen {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
        Qt::TextFormat Format;
        bool ParentVisible;
        QWidget* Parent;
    };

    // Called while each box is up, before it is closed.
    std::function<void(const TSeen&)> WhileShown;

    // Acts on a box once it has been up for `patienceMs`.
    explicit TErrorBoxWatcher(int patienceMs = 0) : Patience(patienceMs) {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
        Timer.start();
    }

    const std::vector<TSeen>& Seen() const { return Boxes; }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            Waiting = nullptr;
            return;
        }
        if (box != Waiting) {
            Waiting = box;
            Clock.start();
        }
        if (Clock.elapsed() < Patience) {
            return;
        }
        Waiting = nullptr;
        QWidget* parent = box->parentWidget();
        TSeen seen{box->windowTitle(),
                   box->text(),
                   box->icon(),
                   box->standardButtons(),
                   box->textFormat(),
                   parent && parent->isVisible(),
                   parent};
        Boxes.push_back(seen);
        if (WhileShown) {
            WhileShown(seen);
        }
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    }

    int Patience;
    QMessageBox* Waiting = nullptr;
    QElapsedTimer Clock;
    QTimer Timer;
    std::vector<TSeen> Boxes;
};
