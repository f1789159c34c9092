/*
 * Keeps a window's place as two settings, a rectangle and a flag. Read and Write each open a
 * settings object of their own through the same helper, so both reach the same store and share
 * only the file name.
 */
#include "WindowPlaceStore.h"

#include <QSettings>
#include <memory>

namespace {

const QString kOrganization = QStringLiteral("polymark");
const QString kApplication = QStringLiteral("polymark");
const QString kClient = QStringLiteral("window/client");
const QString kMaximized = QStringLiteral("window/maximized");

std::unique_ptr<QSettings> Open(const QString& file) {
    if (!file.isEmpty()) {
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganization,
                                       kApplication);
}

} // namespace

TWindowPlaceStore::TWindowPlaceStore(QString file) : File(std::move(file)) {}

std::optional<TWindowPlace> TWindowPlaceStore::Read() const {
    const std::unique_ptr<QSettings> settings = Open(File);
    const QVariant client = settings->value(kClient);
    // A missing key gives an invalid QVariant, which converts to nothing, so a first start ends
    // here.
    if (!client.canConvert<QRect>()) {
        return std::nullopt;
    }
    TWindowPlace place;
    place.Client = client.toRect();
    // A rectangle of zero or negative width or height, such as 0 x 600, counts as no place.
    if (!place.Client.isValid()) {
        return std::nullopt;
    }
    place.Maximized = settings->value(kMaximized, false).toBool();
    return place;
}

bool TWindowPlaceStore::Write(const TWindowPlace& place) const {
    const std::unique_ptr<QSettings> settings = Open(File);
    settings->setValue(kClient, place.Client);
    settings->setValue(kMaximized, place.Maximized);
    // setValue only changes the copy in memory; without sync, status could not yet tell of a
    // failed write.
    settings->sync();
    return settings->status() == QSettings::NoError;
}
