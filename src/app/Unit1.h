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

    const TPolygonPoints& Vertices() const { return PolygonPoints; }
    TGraphic* Background() const {
        return BackgroundPicture ? BackgroundPicture->Graphic() : nullptr;
    }

private:
    TDisplayOptions Options() const { return {*ShowPolygonCB, *ShowConnectedCB, *FillPolygonCB}; }
    // The keys that zoom the paint area's view, wherever the focus is in the window.
    void AddViewKeys();

    std::unique_ptr<TPicture> BackgroundPicture;
    TPolygonPoints PolygonPoints;
};

extern TForm1* Form1;
