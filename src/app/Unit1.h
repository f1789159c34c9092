#pragma once

#include "overlay/DisplayOptions.h"
#include "overlay/PolygonPoints.h"
#include "picture/Picture.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/PaintBox.h"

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

    explicit TForm1(QWidget* owner = nullptr);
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
    TGraphic* Background() const {
        return BackgroundPicture ? BackgroundPicture->Graphic() : nullptr;
    }

private:
    TDisplayOptions Options() const { return {*ShowPolygonCB, *ShowConnectedCB, *FillPolygonCB}; }

    std::unique_ptr<TPicture> BackgroundPicture;
    TPolygonPoints PolygonPoints;
};

extern TForm1* Form1;
