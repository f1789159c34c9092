#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

// Watches for the application's modal boxes and file dialogs, records each and answers it as
// told, in the order they come: a box with the button given (Escape where none is), a file
// dialog with the file given (cancelled where it is empty). Escape is the key pressed on the box,
// as the user presses it: whatever button the box has wired to it is what answers.
class TDialogWatcher {
public:
    struct TSeen {
        bool FileDialog;
        QString Title;
        QString Text; // a box's text; a file dialog's name filters, joined by ";;"
        QMessageBox::StandardButtons Buttons;
        bool ParentVisible;
    };

    TDialogWatcher() {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
        Timer.start();
    }

    // The next box's answer; boxes beyond those told are answered with Escape.
    void Answer(QMessageBox::StandardButton button) { Buttons.push_back(button); }
    // The next file dialog's answer; an empty one cancels it, as do those beyond.
    void Pick(const QString& file) { Files.push_back(file); }

    const std::vector<TSeen>& Seen() const { return Dialogs; }
    QStringList Texts() const {
        QStringList texts;
        for (const TSeen& seen : Dialogs) {
            texts << seen.Text;
        }
        return texts;
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        const bool parentVisible = modal->parentWidget() && modal->parentWidget()->isVisible();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Dialogs.push_back(
                {false, box->windowTitle(), box->text(), box->standardButtons(), parentVisible});
            const QMessageBox::StandardButton answer =
                Buttons.empty() ? QMessageBox::NoButton : Buttons.front();
            if (!Buttons.empty()) {
                Buttons.pop_front();
            }
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                // To the control with the focus, which passes it on to the box.
                QWidget* focus = box->focusWidget() != nullptr ? box->focusWidget() : box;
                QTest::keyClick(focus, Qt::Key_Escape);
                if (box->isVisible()) {
                    ADD_FAILURE() << "Escape did not close the box \"" << box->text().toStdString()
                                  << "\"";
                    box->reject();
                }
            }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            Dialogs.push_back({true,
                               dialog->windowTitle(),
                               dialog->nameFilters().join(QStringLiteral(";;")),
                               {},
                               parentVisible});
            const QString file = Files.empty() ? QString() : Files.front();
            if (!Files.empty()) {
                Files.pop_front();
            }
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        }
    }

    QTimer Timer;
    std::deque<QMessageBox::StandardButton> Buttons;
    std::deque<QString> Files;
    std::vector<TSeen> Dialogs;
};
