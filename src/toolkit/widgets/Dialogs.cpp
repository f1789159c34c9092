#include "Dialogs.h"

#include "Application.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString Filter(const QString& description, const QStringList& patterns) {
    return QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
}

QString Caption() {
    return Application != nullptr ? Application->Title() : QApplication::applicationName();
}

// A window that is not on the screen cannot carry a box: it would be placed over nothing.
QWidget* Shown(QWidget* over) {
    return over != nullptr && over->isVisible() ? over : nullptr;
}

} // namespace

QString ChooseFileToOpen(QWidget* over, const QString& description, const QStringList& patterns,
                         const QString& folder) {
    return QFileDialog::getOpenFileName(Shown(over), Caption(), folder,
                                        Filter(description, patterns));
}

QString ChooseFileToSave(QWidget* over, const QString& description, const QStringList& patterns,
                         const QString& proposed) {
    return QFileDialog::getSaveFileName(Shown(over), Caption(), proposed,
                                        Filter(description, patterns));
}

TSaveAnswer AskToSave(QWidget* over, const QString& question) {
    QMessageBox box(QMessageBox::Warning, Caption(), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, Shown(over));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setAccessibleDescription(question);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveAnswer::Save;
    case QMessageBox::Discard:
        return TSaveAnswer::Discard;
    default:
        return TSaveAnswer::Cancel;
    }
}

bool AskYesNo(QWidget* over, const QString& question) {
    QMessageBox box(QMessageBox::Question, Caption(), question, QMessageBox::Yes | QMessageBox::No,
                    Shown(over));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setAccessibleDescription(question);
    return box.exec() == QMessageBox::Yes;
}
