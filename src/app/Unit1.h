#pragma once

#include "PhotosAhead.h"
#include "document/LabelmeDocument.h"
#include "overlay/DisplayOptions.h"
#include "overlay/PolygonPoints.h"
#include "picture/Picture.h"
#include "toolkit/widgets/Controls.h"
#include "toolkit/widgets/Form.h"
#include "toolkit/widgets/PaintBox.h"

#include <QStringList>
#include <memory>
#include <vector>

// The main window: the paint area with the picture and the overlay, the button that clears
// the polygon and the three display options.
class TForm1 : public TForm {
public:
    TPaintBox* PaintBox;
    TCheckBox* FillPolygonCB;
    TCheckBox* ShowPolygonCB;
    TCheckBox* ShowConnectedCB;
    TButton* ClearPolygonButton;

    // The window for "Image.jpg" in the current folder.
    explicit TForm1(QWidget* owner = nullptr);
    // The window for a picture the user named, read as a JPEG whatever its name ends in.
    explicit TForm1(const QString& pictureFile, QWidget* owner = nullptr);
    // The window for "Image.jpg" when the current folder has one, and else for the photo the
    // user picks in the open dialog; none picked, it opens empty.
    struct TChoose {};
    explicit TForm1(TChoose, QWidget* owner = nullptr);
    ~TForm1() override;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    bool FormCloseQuery(TObject* sender);
    void FormDropFiles(TObject* sender, const QStringList& files);
    void PaintBoxPaint(TObject* sender);
    void PaintBoxClick(TObject* sender);
    void ShowPolygonCBClick(TObject* sender);
    void ShowConnectedCBClick(TObject* sender);
    void ClearPolygonButtonClick(TObject* sender);
    void FillPolygonCBClick(TObject* sender);
    // The window's keys: Ctrl+Z and Backspace take the last vertex (or a clear) back, Ctrl+Y
    // and Ctrl+Shift+Z put it back, Ctrl+C copies the vertices.
    void UndoShortcut(TObject* sender);
    void RedoShortcut(TObject* sender);
    void CopyShortcut(TObject* sender);
    // Ctrl+S saves the polygon to the photo's polygon file, Ctrl+Shift+S to a file the user
    // names, which is the photo's polygon file from then on; Ctrl+V replaces the vertices with
    // a polygon from the clipboard.
    void SaveShortcut(TObject* sender);
    void SaveAsShortcut(TObject* sender);
    void PasteShortcut(TObject* sender);
    // Ctrl+O opens a photo the user picks, Page Down and Page Up the next and the previous
    // JPEG in the photo's folder.
    void OpenShortcut(TObject* sender);
    void NextPictureShortcut(TObject* sender);
    void PreviousPictureShortcut(TObject* sender);

    // Opens another photo in the window as a start with it would, once the user has said what
    // becomes of unsaved changes. False when the user kept the photo shown.
    bool OpenPicture(const QString& pictureFile);
    // Whether the vertices differ from those last opened or saved (none, at the start
    // without a photo named); the title shows it only for a photo named.
    bool Modified() const;

    // Whether the window shows a photo the user named (or picks), rather than "Image.jpg".
    bool PhotoNamed() const { return PictureNamed; }
    const TPolygonPoints& Vertices() const { return PolygonPoints; }
    // The picture's path as given, relative to the current folder or absolute.
    const QString& PictureFile() const { return Picture; }
    // The file Ctrl+S writes: the photo's name with ".json", unless the user saved to another.
    QString PolygonFile() const;
    const TPhotosAhead& PhotosAhead() const { return Ahead; }
    TGraphic* Background() const {
        return BackgroundPicture ? BackgroundPicture->Graphic() : nullptr;
    }

private:
    TForm1(QWidget* owner, const QString& pictureFile, bool named);

    TDisplayOptions Options() const { return {*ShowPolygonCB, *ShowConnectedCB, *FillPolygonCB}; }
    // The keys that zoom the paint area's view, wherever the focus is in the window.
    void AddViewKeys();
    void AddFileKeys();
    // Shows the photo (and nothing of the last one), fitted (ShowFitted).
    void LoadPicture(const QString& pictureFile);
    // Asks what becomes of unsaved changes; false when the user keeps the photo.
    bool MayLeave();
    void VerticesChanged();
    void ShowTitle();
    // The paint area and the title name the photo.
    void ShowPictureName();
    void OpenNeighbour(int step);
    // Saves the vertices into the file, keeping the rest of the document opened; false when
    // the user would not have a file replaced that could not be read.
    bool SaveTo(const QString& fileName);
    bool Save();
    // The photo's polygon file, read into Document; its vertices become the list.
    void OpenPolygonFile(const QString& fileName);
    QSize PictureSize() const;

    QString Picture;
    bool PictureNamed;
    std::unique_ptr<TPicture> BackgroundPicture;
    TPolygonPoints PolygonPoints;
    // The vertices as last opened or saved.
    std::vector<TPoint> SavedVertices;
    // The document the vertices were opened from, whose other shapes and fields a save keeps;
    // a new one when the photo has none.
    TLabelmeDocument Document;
    // Where the vertices are saved; empty for the photo's own polygon file.
    QString SavedTo;
    // A polygon file that could not be read: a save over it asks first.
    QString UnreadableFile;
    // The last Ctrl+V found no polygon; the description says so until the vertices change.
    bool NothingPasted = false;
    // The user gets to pick the photo when the window is created.
    bool ChoosePicture = false;
    // The folder's next and previous photos, decoded ahead.
    TPhotosAhead Ahead;
};

extern TForm1* Form1;
