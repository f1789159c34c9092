// The window's photos and their polygon files: opening one as a start with it, the title and
// its sign of unsaved vertices, the question before they are left, and saving.
#include "FittedOpen.h"
#include "PhotoFolder.h"
#include "Unit1.h"
#include "document/PolygonFile.h"
#include "toolkit/Exception.h"
#include "toolkit/system/SaveFile.h"
#include "toolkit/widgets/Application.h"
#include "toolkit/widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

const QString kProgramName = QStringLiteral("polymark");

bool IsPolygonFileName(const QString& fileName) {
    return QFileInfo(fileName).suffix().compare(QStringLiteral("json"), Qt::CaseInsensitive) == 0;
}

// The photo a polygon file names, from the file's folder, as labelme finds it.
QString PhotoOf(const QString& polygonFile, const TLabelmeDocument& document) {
    const QDir folder = QFileInfo(polygonFile).absoluteDir();
    QString image = document.ImagePath();
    if (image.isEmpty()) {
        throw EPolygonFile(
            QStringLiteral("Cannot read the polygon file \"%1\". It names no photo (\"imagePath\")")
                .arg(QDir::toNativeSeparators(QFileInfo(polygonFile).absoluteFilePath())));
    }
    // labelme on Windows writes its own separators.
    if (!QFileInfo::exists(folder.filePath(image))) {
        image.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return folder.filePath(image);
}

} // namespace

void TForm1::LoadPicture(const QString& pictureFile) {
    // The last photo and its vertices go before the next is read, so that two are never held
    // at once (unless the next was decoded ahead).
    Ahead.Leave(BackgroundPicture, pictureFile);
    BackgroundPicture = std::make_unique<TPicture>();
    PhotoDocument = TPhotoDocument();
    Selected = -1;
    Hover = {};
    NothingPasted = false;
    PictureNamed = true;
    PaintBox->SetView(TView());
    Picture = pictureFile;
    PhotoDocument.SetPhoto(Picture);
    ShowPictureName();
    // Both files are tried, and each says what is wrong with it; the vertices do not wait for
    // the photo.
    std::exception_ptr unread;
    if (IsPolygonFileName(pictureFile)) {
        // Without its document there is no photo to open.
        PhotoDocument.SaveGoesTo(pictureFile);
        OpenPolygonFile(pictureFile);
        Picture = PhotoOf(pictureFile, PhotoDocument.Document());
        PhotoDocument.SetPhoto(Picture);
        ShowPictureName();
    } else {
        try {
            OpenPolygonFile(PolygonFileFor(Picture));
        } catch (...) {
            unread = std::current_exception();
        }
    }
    try {
        if (!Ahead.TakeInto(*BackgroundPicture, Picture)) {
            BackgroundPicture->LoadFromFileAs(Picture, QStringLiteral("jpg"));
        }
    } catch (...) {
        if (unread && Application != nullptr) {
            Application->HandleException(unread);
        }
        throw;
    }
    ShowFitted(*PaintBox, Background(), Picture);
    Ahead.Shown(Picture, BackgroundPicture, *PaintBox);
    PaintBox->Invalidate();
    if (unread) {
        std::rethrow_exception(unread);
    }
}

void TForm1::ShowPictureName() {
    PaintBox->setAccessibleName(QFileInfo(Picture).fileName());
    ShowTitle();
    ShowShapeList();
    PaintBox->Invalidate();
}

void TForm1::OpenPolygonFile(const QString& fileName) {
    PhotoDocument.OpenFile(fileName);
    ShowTitle();
    ShowShapeList();
}

bool TForm1::OpenPicture(const QString& pictureFile) {
    if (!MayLeave()) {
        return false;
    }
    LoadPicture(pictureFile);
    return true;
}

bool TForm1::Modified() const {
    return PhotoDocument.Modified();
}

bool TForm1::MayLeave() {
    if (!Modified()) {
        return true;
    }
    const QString name = QFileInfo(Picture).fileName();
    const QString question =
        name.isEmpty() ? QStringLiteral("Save the changes to the polygon?")
                       : QStringLiteral("Save the changes to the polygon on \"%1\"?").arg(name);
    switch (AskToSave(this, question)) {
    case TSaveAnswer::Save:
        return Save();
    case TSaveAnswer::Discard:
        return true;
    case TSaveAnswer::Cancel:
        return false;
    }
    return false;
}

void TForm1::ShowTitle() {
    if (!PictureNamed) {
        return;
    }
    const QString name = QFileInfo(Picture).fileName();
    // The platform's sign of unsaved changes goes where "[*]" is.
    setWindowTitle(name.isEmpty() ? kProgramName + QStringLiteral("[*]")
                                  : name + QStringLiteral("[*] \u2013 ") + kProgramName);
    if (const bool modified = Modified(); modified != isWindowModified()) {
        setWindowModified(modified);
    }
}

// Started without a photo named, the window closes as it always has; leaving its photo for
// another asks as any does.
bool TForm1::FormCloseQuery(TObject*) {
    return !PictureNamed || MayLeave();
}

void TForm1::FormDropFiles(TObject*, const QStringList& files) {
    const QString& file = files.front();
    if (!IsJpegName(file)) {
        throw Exception(QStringLiteral("Cannot open \"%1\". polymark opens JPEG photos: "
                                       ".jpg, .jpeg, .jpe and .jfif files")
                            .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
    }
    OpenPicture(file);
}

void TForm1::OpenShortcut(TObject*) {
    const QString folder =
        Picture.isEmpty() ? QDir::currentPath() : QFileInfo(Picture).absolutePath();
    const QString chosen =
        ChooseFileToOpen(this, QStringLiteral("JPEG files"), JpegPatterns(), folder);
    if (!chosen.isEmpty()) {
        OpenPicture(chosen);
    }
}

void TForm1::NextPictureShortcut(TObject*) {
    OpenNeighbour(1);
}

void TForm1::PreviousPictureShortcut(TObject*) {
    OpenNeighbour(-1);
}

void TForm1::OpenNeighbour(int step) {
    if (Picture.isEmpty()) {
        return;
    }
    const QString next = NeighbourPhoto(Picture, step);
    if (!next.isEmpty()) {
        OpenPicture(next);
    }
}

QString TForm1::PolygonFile() const {
    return PhotoDocument.PolygonFile();
}

bool TForm1::SaveTo(const QString& fileName) {
    const QFileInfo file(fileName);
    if (PhotoDocument.Unreadable(fileName) && file.exists() &&
        !AskYesNo(this, QStringLiteral("\"%1\" could not be read as a polygon file. Replace it "
                                       "with this polygon?")
                            .arg(QDir::toNativeSeparators(file.absoluteFilePath())))) {
        return false;
    }
    PhotoDocument.SaveTo(fileName, PictureSize());
    ShowTitle();
    return true;
}

// With no photo open there is no file beside it: the user names one, as Ctrl+S has them do
// there, and a save cancelled saves nothing (so the window it was asked for stays).
bool TForm1::Save() {
    return Picture.isEmpty() ? SaveAs() : SaveTo(PolygonFile());
}

bool TForm1::SaveAs() {
    const QString proposed = Picture.isEmpty()
                                 ? QDir::current().filePath(QStringLiteral("polygon.json"))
                                 : QFileInfo(PolygonFile()).absoluteFilePath();
    const QString chosen = ChooseFileToSave(this, QStringLiteral("labelme files"),
                                            {QStringLiteral("*.json")}, proposed);
    return !chosen.isEmpty() && SaveTo(chosen);
}

void TForm1::SaveShortcut(TObject*) {
    Save();
}

void TForm1::SaveAsShortcut(TObject*) {
    SaveAs();
}
