#include "Unit1.h"

#include "FittedOpen.h"
#include "PhotoFolder.h"
#include "document/LabelmeDocument.h"
#include "document/PolygonFile.h"
#include "overlay/OverlayDescription.h"
#include "overlay/OverlayPainter.h"
#include "overlay/PolygonExport.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/system/Clipboard.h"
#include "toolkit/widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

const QString kPictureFile = QStringLiteral("Image.jpg");

// Tahoma is rare outside Windows; the fallbacks are ones whose captions fit the layout.
QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

template <class TControl>
TControl* Place(QWidget* window, int left, int top, int width, int height) {
    auto* control = new TControl(window);
    control->setGeometry(left, top, width, height);
    return control;
}

} // namespace

TForm1::TForm1(QWidget* owner) : TForm1(owner, kPictureFile, false) {}

TForm1::TForm1(const QString& pictureFile, QWidget* owner) : TForm1(owner, pictureFile, true) {}

// With an "Image.jpg" at hand, the start is the one without a file.
TForm1::TForm1(TChoose, QWidget* owner)
    : TForm1(owner, QFileInfo::exists(kPictureFile) ? kPictureFile : QString(),
             !QFileInfo::exists(kPictureFile)) {}

TForm1::TForm1(QWidget* owner, const QString& pictureFile, bool named)
    : TForm(owner), Picture(pictureFile), PictureNamed(named),
      ChoosePicture(named && pictureFile.isEmpty()) {
    PhotoDocument.SetPhoto(Picture);
    setWindowTitle(QStringLiteral("Form1"));
    SetClientSize(662, 358);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button)); // the button face
    setPalette(colours);
    setFont(WindowFont());

    PaintBox = Place<TPaintBox>(this, 139, 8, 515, 342);
    ClearPolygonButton = Place<TButton>(this, 8, 8, 123, 25);
    ClearPolygonButton->setText(QStringLiteral("Clear polygon"));
    ShowConnectedCB = Place<TCheckBox>(this, 8, 64, 123, 17);
    ShowConnectedCB->setText(QStringLiteral("Show connected"));
    ShowPolygonCB = Place<TCheckBox>(this, 8, 41, 123, 17);
    ShowPolygonCB->setText(QStringLiteral("Show/draw polygon"));
    ShowPolygonCB->setChecked(true);
    FillPolygonCB = Place<TCheckBox>(this, 8, 87, 123, 17);
    FillPolygonCB->setText(QStringLiteral("Fill polygon"));
    FillPolygonCB->setEnabled(false);
    Anchor(PaintBox, akLeft | akTop | akRight | akBottom);

    setTabOrder(ClearPolygonButton, ShowConnectedCB);
    setTabOrder(ShowConnectedCB, ShowPolygonCB);
    setTabOrder(ShowPolygonCB, FillPolygonCB);

    PaintBox->OnClick = [this](TObject* s) { PaintBoxClick(s); };
    PaintBox->OnPaint = [this](TObject* s) { PaintBoxPaint(s); };
    PaintBox->OnDescribe = [this](TObject*) {
        const QString shown =
            DescribeOverlay(Background(), Vertices(), Options(), PaintBox->View()) +
            DescribeShapes();
        return NothingPasted ? shown + QStringLiteral("; nothing was pasted") : shown;
    };
    PaintBox->OnContentSize = [this](TObject*) {
        const TGraphic* picture = Background();
        return picture != nullptr && !picture->Empty() ? QSize(picture->Width(), picture->Height())
                                                       : QSize();
    };
    AddViewKeys();
    ClearPolygonButton->OnClick = [this](TObject* s) { ClearPolygonButtonClick(s); };
    ShowConnectedCB->OnClick = [this](TObject* s) { ShowConnectedCBClick(s); };
    ShowPolygonCB->OnClick = [this](TObject* s) { ShowPolygonCBClick(s); };
    FillPolygonCB->OnClick = [this](TObject* s) { FillPolygonCBClick(s); };
    AddShortcut(Qt::CTRL | Qt::Key_Z, [this](TObject* s) { UndoShortcut(s); });
    AddShortcut(Qt::Key_Backspace, [this](TObject* s) { UndoShortcut(s); });
    AddShortcut(Qt::CTRL | Qt::Key_Y, [this](TObject* s) { RedoShortcut(s); });
    AddShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, [this](TObject* s) { RedoShortcut(s); });
    AddShortcut(Qt::CTRL | Qt::Key_C, [this](TObject* s) { CopyShortcut(s); });
    AddFileKeys();
    AddShapeKeys();
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnCloseQuery = [this](TObject* s) { return FormCloseQuery(s); };
    OnDropFiles = [this](TObject* s, const QStringList& files) { FormDropFiles(s, files); };
    setAcceptDrops(true);
    if (named) {
        OnShow = [this](TObject*) { DecodeFirstViewSoon(*PaintBox, Background()); };
    }

    DoCreate();
}

TForm1::~TForm1() {
    DoDestroy();
}

void TForm1::AddViewKeys() {
    // Ctrl++ also takes the keypad's +, and Ctrl+= is the same key without Shift.
    for (const QKeySequence& in :
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
        AddShortcut(in, [this](TObject*) { PaintBox->ZoomIn(); });
    }
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this](TObject*) { PaintBox->ZoomOut(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_0),
                [this](TObject*) { PaintBox->ZoomActualSize(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this](TObject*) { PaintBox->ZoomToFit(); });
}

void TForm1::AddFileKeys() {
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this](TObject* s) { OpenShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this](TObject* s) { SaveShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                [this](TObject* s) { SaveAsShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_V), [this](TObject* s) { PasteShortcut(s); });
    AddShortcut(QKeySequence(Qt::Key_PageDown), [this](TObject* s) { NextPictureShortcut(s); });
    AddShortcut(QKeySequence(Qt::Key_PageUp), [this](TObject* s) { PreviousPictureShortcut(s); });
}

void TForm1::FormCreate(TObject*) {
    if (PictureNamed) {
        BackgroundPicture = std::make_unique<TPicture>();
        ShowTitle();
        if (ChoosePicture) {
            const QString chosen = ChooseFileToOpen(this, QStringLiteral("JPEG files"),
                                                    JpegPatterns(), QDir::currentPath());
            if (!chosen.isEmpty()) {
                LoadPicture(chosen);
            }
        } else {
            LoadPicture(Picture);
        }
        return;
    }
    // The field is set before loading, so a failed load leaves an empty picture behind.
    BackgroundPicture = std::make_unique<TPicture>();
    // Named after the file whether or not it loads; the description says what is shown.
    PaintBox->setAccessibleName(QFileInfo(Picture).fileName());
    BackgroundPicture->LoadFromFile(Picture);
}

void TForm1::VerticesChanged() {
    NothingPasted = false;
    ShowTitle();
    ShowShapeList();
    PaintBox->Invalidate();
}

void TForm1::FormDestroy(TObject*) {
    BackgroundPicture.reset();
}

void TForm1::PaintBoxPaint(TObject*) {
    // The photo's other shapes, for a photo named; the current one is the polygon drawn.
    std::vector<TShapeView> others;
    const bool shapes = PictureNamed && (PhotoDocument.ShapeCount() > 1 || EditMode);
    if (shapes) {
        others = ShapeViews();
        others[PhotoDocument.Current()].Count = 0;
    }
    PaintOverlay(PaintBox->Canvas, Background(), Vertices(), Options(), PaintBox->View(),
                 shapes ? &others : nullptr);
    if (!EditMode || !AcceptsVertices(Options())) {
        return;
    }
    // The vertex under the pointer and the one selected stand out, ringed in white.
    TCanvas& canvas = PaintBox->Canvas;
    const auto ring = [&](TPoint picture) {
        const TPoint p = PaintBox->View().AreaPixel(picture);
        canvas.Pen.Width = 11;
        canvas.Pen.Color = clWhite;
        canvas.Dots(&p, 1);
        canvas.Pen.Width = 7;
        canvas.Pen.Color = clRed;
        canvas.Dots(&p, 1);
    };
    if (Hover.Shape >= 0 && std::size_t(Hover.Shape) < PhotoDocument.ShapeCount()) {
        const TPolygonPoints& points = PhotoDocument.Shape(std::size_t(Hover.Shape)).PolygonPoints;
        if (Hover.Vertex < points.Length()) {
            ring(points[Hover.Vertex]);
        }
    }
    if (Selected >= 0 && std::size_t(Selected) < Vertices().Length()) {
        ring(Vertices()[std::size_t(Selected)]);
    }
}

void TForm1::PaintBoxClick(TObject*) {
    // In edit mode the press and the drag did what the click means.
    if (!AcceptsVertices(Options()) || EditMode) {
        return;
    }
    if (!PhotoDocument.CurrentOne().Polygonal()) {
        PhotoDocument.NewShape(LastLabel); // a click draws a polygon, never a rectangle's corner
    }
    // Where the click was: clicks that waited while the program was busy keep their points,
    // however far the cursor has moved since. Kept as the picture pixel shown there, which at
    // the natural view is the paint-area point itself.
    PhotoDocument.AddVertex(
        PaintBox->View().PicturePixel(PaintBox->ClickPos().X, PaintBox->ClickPos().Y));
    VerticesChanged();
}

void TForm1::ClearPolygonButtonClick(TObject*) {
    PhotoDocument.Clear();
    VerticesChanged();
}

void TForm1::ShowPolygonCBClick(TObject*) {
    ShowPolygonToggled(Options());
    PaintBox->Invalidate();
}

void TForm1::ShowConnectedCBClick(TObject*) {
    ShowConnectedToggled(Options());
    PaintBox->Invalidate();
}

void TForm1::FillPolygonCBClick(TObject*) {
    PaintBox->Invalidate();
}

// The keys change the vertices only where a click could: with the overlay hidden, what they
// would take back is not to be seen.
void TForm1::UndoShortcut(TObject*) {
    if (AcceptsVertices(Options()) && PhotoDocument.Undo()) {
        ShapesChanged();
    }
}

void TForm1::RedoShortcut(TObject*) {
    if (AcceptsVertices(Options()) && PhotoDocument.Redo()) {
        ShapesChanged();
    }
}

QSize TForm1::PictureSize() const {
    const TGraphic* picture = Background();
    return picture && !picture->Empty() ? QSize(picture->Width(), picture->Height()) : QSize(0, 0);
}

void TForm1::CopyShortcut(TObject*) {
    const QSize size = PictureSize();
    // The labelme form is the document a first save writes. Saved beside the photo, it finds
    // it by its file name alone.
    const std::vector<TPoint> vertices(Vertices().begin(), Vertices().end());
    TClipboard::SetForms(
        VerticesText(Vertices()),
        {{QStringLiteral("application/json"),
          TLabelmeDocument().WithVertices(vertices, QFileInfo(Picture).fileName(), size)},
         {QStringLiteral("image/svg+xml"), OverlaySvg(Vertices(), Options(), size)}});
}

void TForm1::PasteShortcut(TObject*) {
    if (!AcceptsVertices(Options())) {
        return;
    }
    const QByteArray json = TClipboard::Form(QStringLiteral("application/json"));
    // A document of several shapes adds them all, as one step, to a photo named.
    if (PictureNamed) {
        if (std::vector<TShape> shapes = PastedShapes(json); !shapes.empty()) {
            PhotoDocument.AddShapes(std::move(shapes));
            Selected = -1;
            ShapesChanged();
            return;
        }
    }
    std::optional<std::vector<TPoint>> pasted = PastedPolygon(json, TClipboard::Text());
    if (!pasted) {
        // Nothing changes, and a screen reader hears so.
        NothingPasted = true;
        PaintBox->Invalidate();
        return;
    }
    PhotoDocument.ReplaceVertices(std::move(*pasted));
    VerticesChanged();
}
