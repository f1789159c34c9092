#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void TClipboard::SetForms(const QString& text, const std::vector<TClipboardForm>& forms) {
    auto* data = new QMimeData;
    data->setText(text);
    for (const TClipboardForm& form : forms) {
        data->setData(form.MimeType, form.Data);
    }
    // The clipboard takes the data over.
    QGuiApplication::clipboard()->setMimeData(data);
}
