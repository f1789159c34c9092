#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One form of the clipboard's content, under the media type other programs ask for.
struct TClipboardForm {
    QString MimeType;
    QByteArray Data;
};

// The system's clipboard, given one content in several forms at once.
class TClipboard {
public:
    // Replaces what the clipboard holds with the text (as the system's own text format) and
    // the other forms beside it. On Windows each other form goes under a clipboard format
    // registered with its media type as its name, which Qt registers from the name as it is.
    static void SetForms(const QString& text, const std::vector<TClipboardForm>& forms);
    // What the clipboard holds now: the form of the media type (empty when it has none), and
    // its text.
    static QByteArray Form(const QString& mimeType);
    static QString Text();
};
