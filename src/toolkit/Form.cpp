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
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    move(free.center() - QPoint(width() / 2, height() / 2));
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
