/*
 * Runs modal dialogs and turns their outcome into plain values: a path, an enum, a bool or an
 * edited label. The file pickers and the question boxes take their title from Caption and their
 * parent from Shown. Both question functions go through Ask, each naming the button proposed and
 * the one that counts as backing out, while AskForLabel builds its own input dialog.
 */
#include "Dialogs.h"

#include "Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Builds Qt's filter syntax: "Images" with "*.jpg" and "*.png" gives "Images (*.jpg *.png)".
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

namespace {

// The answer to a question in the platform's standard box; Escape gives `safe`.
QMessageBox::StandardButton Ask(QWidget* over, QMessageBox::Icon icon, const QString& question,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton proposed,
                                QMessageBox::StandardButton safe) {
    QMessageBox box(icon, Caption(), question, buttons, Shown(over));
    // Qt would otherwise guess the format, and a question containing something like markup could
    // be shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(proposed);
    box.setEscapeButton(safe);
    box.setAccessibleDescription(question);
    const int answer = box.exec();
    // A result that is not one of the offered buttons, such as 0, counts as the safe answer.
    return buttons.testFlag(QMessageBox::StandardButton(answer))
               ? QMessageBox::StandardButton(answer)
               : safe;
}

} // namespace

TSaveAnswer AskToSave(QWidget* over, const QString& question) {
    switch (Ask(over, QMessageBox::Warning, question,
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
                QMessageBox::Cancel)) {
    case QMessageBox::Save:
        return TSaveAnswer::Save;
    case QMessageBox::Discard:
        return TSaveAnswer::Discard;
    default:
        return TSaveAnswer::Cancel;
    }
}

// No is also the default button, so pressing Enter straight away does not confirm.
bool AskYesNo(QWidget* over, const QString& question) {
    return Ask(over, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool AskForLabel(QWidget* over, QString& label, const QStringList& offered) {
    QInputDialog dialog(over);
    dialog.setWindowTitle(QCoreApplication::applicationName());
    dialog.setLabelText(QStringLiteral("Label:"));
    dialog.setTextValue(label);
    dialog.setComboBoxItems(offered);
    dialog.setComboBoxEditable(true);
    // Filling the list selects its first entry, so the label is set again; one that is not in the
    // list shows only because the box is editable by now.
    dialog.setTextValue(label);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Blank input counts as cancelling, and `label` is written only on success: " cat " becomes
    // "cat", while "  " leaves it as it was.
    const QString typed = dialog.textValue().trimmed();
    if (typed.isEmpty()) {
        return false;
    }
    label = typed;
    return true;
}
