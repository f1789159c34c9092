/*
 * Puts a text and its other forms on the system clipboard in one QMimeData, so they arrive
 * together, and reads back either through Qt.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void TClipboard::SetForms(const QString& text, const std::vector<TClipboardForm>& forms) {
    auto* data = new QMimeData;
    data->setText(text);
    // A media type given twice keeps its last data, since setData replaces what is there.
    for (const TClipboardForm& form : forms) {
        data->setData(form.MimeType, form.Data);
    }
    // The clipboard takes the data over.
    QGuiApplication::clipboard()->setMimeData(data);
}

QByteArray TClipboard::Form(const QString& mimeType) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(mimeType) ? data->data(mimeType) : QByteArray();
}

QString TClipboard::Text() {
    return QGuiApplication::clipboard()->text();
}
