/*
 * Keeps a process-wide table of file formats, matched by extension without regard to case, and
 * loads pictures through it. A load looks up the extension, has the format's factory make an empty
 * graphic, lets that graphic read the file and only then makes it the current one. A format must
 * therefore be registered before a file of its kind is loaded.
 */
#include "Picture.h"

#include "PictureErrors.h"

#include <QFileInfo>
#include <vector>

namespace {

struct TFileFormat {
    QString Extension;
    QString Description;
    TPicture::TFactory Factory;
};

std::vector<TFileFormat>& Formats() {
    static std::vector<TFileFormat> formats;
    return formats;
}

const TFileFormat* FindFormat(const QString& extension) {
    for (const TFileFormat& format : Formats()) {
        if (format.Extension.compare(extension, Qt::CaseInsensitive) == 0) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace

void TPicture::RegisterFileFormat(const QString& extension, const QString& description,
                                  TFactory factory) {
    // A second registration of an extension, in whatever case, replaces the first, so the table
    // holds no duplicates.
    for (TFileFormat& format : Formats()) {
        if (format.Extension.compare(extension, Qt::CaseInsensitive) == 0) {
            format = {extension, description, std::move(factory)};
            return;
        }
    }
    Formats().push_back({extension, description, std::move(factory)});
}

QString TPicture::FileFormatDescription(const QString& extension) {
    const TFileFormat* format = FindFormat(extension);
    return format ? format->Description : QString();
}

void TPicture::LoadFromFile(const QString& fileName) {
    LoadFromFileAs(fileName, QFileInfo(fileName).suffix());
}

void TPicture::LoadFromFileAs(const QString& fileName, const QString& extension) {
    const TFileFormat* format = FindFormat(extension);
    if (format == nullptr) {
        throw EInvalidGraphic(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    }
    std::unique_ptr<TFileGraphic> graphic = format->Factory();
    graphic->LoadFromFile(fileName);
    // Reached only if nothing above threw, which is how a failed load keeps the old graphic. The
    // old one is destroyed here, so pointers got earlier from Graphic() dangle.
    Current = std::move(graphic);
}
