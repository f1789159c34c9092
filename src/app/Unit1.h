#pragma once

#include "overlay/DisplayOptions.h"
#include "overlay/PolygonPoints.h"
#include "picture/Picture.h"
#include "toolkit/widgets/Controls.h"
#include "toolkit/widgets/Form.h"
#include "toolkit/widgets/PaintBox.h"

#include <memory>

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
    ~TForm1() override;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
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

    const TPolygonPoints& Vertices() const { return PolygonPoints; }
    // The picture's path as given, relative to the current folder or absolute.
    const QString& PictureFile() const { return Picture; }
    TGraphic* Background() const {
        return BackgroundPicture ? BackgroundPicture->Graphic() : nullptr;
    }

private:
    TForm1(QWidget* owner, const QString& pictureFile, bool named);

    TDisplayOptions Options() const { return {*ShowPolygonCB, *ShowConnectedCB, *FillPolygonCB}; }
    // The keys that zoom the paint area's view, wherever the focus is in the window.
    void AddViewKeys();

    QString Picture;
    bool PictureNamed;
    std::unique_ptr<TPicture> BackgroundPicture;
    TPolygonPoints PolygonPoints;
};

extern TForm1* Form1;
