#pragma once

#include "PhotosAhead.h"
#include "document/PhotoDocument.h"
#include "overlay/DisplayOptions.h"
#include "overlay/HitTest.h"
#include "overlay/PolygonPoints.h"
#include "picture/Picture.h"
#include "toolkit/widgets/Controls.h"
#include "toolkit/widgets/Form.h"
#include "toolkit/widgets/PaintBox.h"
#include "toolkit/widgets/ShapeList.h"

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
    // The photo's shapes, below the options; made for the first photo named, and never for a
    // start without one.
    TShapeList* ShapeList = nullptr;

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

    // A photo named, its shapes: Ctrl+N ends the current polygon and starts a new one with the
    // last label used, Ctrl+E asks for the current shape's label, Delete removes the current
    // shape (in edit mode the selected vertex), Ctrl+H hides or shows it again, Ctrl+J turns
    // edit mode on and off. In edit mode
    // a press on a vertex drags it, on an edge puts a vertex there, inside a shape makes it
    // current; the arrows nudge the selected vertex by a pixel, Ctrl+] and Ctrl+[ select the
    // next and the previous vertex, Insert puts one after it, Alt+Down and Alt+Up make the
    // next and the previous shape current.
    void NewPolygonShortcut(TObject* sender);
    void LabelShortcut(TObject* sender);
    void DeleteShortcut(TObject* sender);
    void HideShortcut(TObject* sender);
    void EditModeShortcut(TObject* sender);
    void NudgeShortcut(int dx, int dy);
    void SelectVertexShortcut(int step);
    void InsertVertexShortcut(TObject* sender);
    void SelectShapeShortcut(int step);
    void PaintBoxMouseDown(TObject* sender, TPoint at);
    void PaintBoxMouseMove(TObject* sender, TPoint at);
    void PaintBoxMouseUp(TObject* sender, TPoint at);
    bool Editing() const { return EditMode; }
    // The selected vertex of the current shape; -1 for none.
    std::ptrdiff_t SelectedVertex() const { return Selected; }

    // Opens another photo in the window as a start with it would, once the user has said what
    // becomes of unsaved changes. False when the user kept the photo shown.
    bool OpenPicture(const QString& pictureFile);
    // Whether the vertices differ from those last opened or saved (none, at the start
    // without a photo named); the title shows it only for a photo named.
    bool Modified() const;

    // Whether the window shows a photo the user named (or picks), rather than "Image.jpg".
    bool PhotoNamed() const { return PictureNamed; }
    // The current shape's vertices: the polygon a click appends to.
    const TPolygonPoints& Vertices() const { return PhotoDocument.CurrentOne().PolygonPoints; }
    // The photo's shapes and their undo stack.
    const TPhotoDocument& Photo() const { return PhotoDocument; }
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
    // Saves the shapes into the file, keeping the rest of the document opened; false when
    // the user would not have a file replaced that could not be read.
    bool SaveTo(const QString& fileName);
    bool Save();
    // Saves to a file the user names; false when they cancel.
    bool SaveAs();
    // The photo's polygon file, read into the photo's document.
    void OpenPolygonFile(const QString& fileName);
    QSize PictureSize() const;
    void AddShapeKeys();
    // Every shape as the painter and the hit tests take it; hidden ones and those not drawn
    // have no points.
    std::vector<TShapeView> ShapeViews() const;
    QString DescribeShapes() const;
    void ShapesChanged();
    void ShowShapeList();

    QString Picture;
    bool PictureNamed;
    std::unique_ptr<TPicture> BackgroundPicture;
    // The shapes marked on the photo, with the document they were opened from, whose other
    // fields a save keeps; a new one when the photo has none.
    TPhotoDocument PhotoDocument;
    // The last Ctrl+V found no polygon; the description says so until the vertices change.
    bool NothingPasted = false;
    // The user gets to pick the photo when the window is created.
    bool ChoosePicture = false;
    bool EditMode = false;
    std::ptrdiff_t Selected = -1;
    TVertexHit Hover;
    QString LastLabel;
    std::vector<QShortcut*> EditKeys;
    // The folder's next and previous photos, decoded ahead.
    TPhotosAhead Ahead;
};

extern TForm1* Form1;
