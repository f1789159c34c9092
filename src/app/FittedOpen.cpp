#include "FittedOpen.h"

#include "picture/JPEGImage.h"
#include "toolkit/Exception.h"
#include "toolkit/widgets/Application.h"
#include "toolkit/widgets/PaintBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The box names the photo: by the time the whole decode fails the user may have looked away.
std::exception_ptr NamingThePhoto(std::exception_ptr error, const QString& photo) {
    return std::make_exception_ptr(
        Exception(QStringLiteral("Cannot decode all of \"%1\". %2")
                      .arg(QDir::toNativeSeparators(QFileInfo(photo).absoluteFilePath()),
                           ErrorMessage(error))));
}

} // namespace

void ShowFitted(TPaintBox& box, TGraphic* picture, const QString& photo) {
    box.FitOnOpen();
    auto* jpeg = dynamic_cast<TJPEGImage*>(picture);
    if (jpeg == nullptr) {
        return;
    }
    // The picture goes before the paint area does; the guard is for a picture handed on.
    QPointer<TPaintBox> shown(&box);
    jpeg->DecodeReducedFirst([shown, photo](std::exception_ptr error) {
        if (shown == nullptr) {
            return;
        }
        shown->Invalidate();
        if (error && Application != nullptr) {
            Application->HandleException(NamingThePhoto(error, photo));
        }
    });
}

void DecodeFirstViewSoon(TPaintBox& box, TGraphic* picture) {
    auto* jpeg = dynamic_cast<TJPEGImage*>(picture);
    if (jpeg == nullptr || !box.KeepsFitted() || box.size().isEmpty()) {
        return;
    }
    jpeg->DecodeReducedSoon(box.FittedView().Zoom);
}
