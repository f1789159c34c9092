#include "Form.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::SetClientSize(int width, int height) {
    resize(width, height);
}

void TForm::Anchor(QWidget* control, int anchors) {
    Anchored.push_back({control, anchors, width() - control->geometry().right() - 1,
                        height() - control->geometry().bottom() - 1});
}

void TForm::PositionOnScreenCentre() {
    // With its native window made, the platform can say how wide a frame it will draw:
    // Windows knows from the window's style, an X11 window manager tells only once it has
    // framed the window.
    create();
    CentreFrame();
    CentreWhenFramed = frameGeometry().size() == size();
}

void TForm::CentreFrame() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    // move() places the frame's top-left corner.
    move(free.x() + (free.width() - frame.width()) / 2,
         free.y() + (free.height() - frame.height()) / 2);
}

bool TForm::event(QEvent* event) {
    // The window manager has put its frame around the window, which shows in the first event
    // after it did (no event of its own says so): centred again, once, unless the window was
    // shown maximised, minimised or full-screen.
    if (CentreWhenFramed && isVisible() && frameGeometry().size() != size()) {
        CentreWhenFramed = false;
        if (windowState() == Qt::WindowNoState) {
            CentreFrame();
        }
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
