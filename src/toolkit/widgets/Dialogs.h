#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The platform's own dialogs and questions, each modal over `over` (or over nothing while no
// window of ours is on the screen), captioned with the application's title.

// The file the user picks to open, offered only files whose names end in one of `patterns`
// ("*.jpg") under the description; empty when the user cancels. `folder` is where it starts.
QString ChooseFileToOpen(QWidget* over, const QString& description, const QStringList& patterns,
                         const QString& folder);
// The file the user names to save to, proposed as `proposed`; empty when the user cancels.
QString ChooseFileToSave(QWidget* over, const QString& description, const QStringList& patterns,
                         const QString& proposed);

// What the user answers to the standard question about unsaved changes.
enum class TSaveAnswer { Save, Discard, Cancel };
// Asks with Save, Discard and Cancel; Escape and closing the box are Cancel.
TSaveAnswer AskToSave(QWidget* over, const QString& question);
// Asks a yes-or-no question whose No is the safe answer; Escape and closing the box are No.
bool AskYesNo(QWidget* over, const QString& question);

// The label the user types for a shape, starting from `label`, with the labels in `offered`
// completed as the user types; false when the user cancels.
bool AskForLabel(QWidget* over, QString& label, const QStringList& offered);
