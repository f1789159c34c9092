// The window's shapes for a photo named: several polygons with labels, the shapes of its file
// drawn in their labels' colours, and the edits of single vertices in edit mode.
#include "Unit1.h"
#include "document/PolygonFile.h"
#include "toolkit/widgets/Dialogs.h"

#include <QFileInfo>
#include <QShortcut>
#include <QStringList>

namespace {

// How far from a vertex's dot, or an edge, a press still takes hold of it, in area pixels.
constexpr int kReach = 6;

TShapeKind KindOf(const TShape& shape) {
    const QString& type = shape.Type;
    if (type == QLatin1String("rectangle")) {
        return TShapeKind::Rectangle;
    }
    if (type == QLatin1String("circle")) {
        return TShapeKind::Circle;
    }
    if (type == QLatin1String("line") || type == QLatin1String("linestrip")) {
        return TShapeKind::Line;
    }
    if (type == QLatin1String("point") || type == QLatin1String("points")) {
        return TShapeKind::Points;
    }
    return TShapeKind::Polygon;
}

} // namespace

void TForm1::AddShapeKeys() {
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this](TObject* s) { NewPolygonShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this](TObject* s) { LabelShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), [this](TObject* s) { EditModeShortcut(s); });
    AddShortcut(QKeySequence(Qt::Key_Delete), [this](TObject* s) { DeleteShortcut(s); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this](TObject* s) { HideShortcut(s); });
    // Keys that other controls use too are the window's only in edit mode.
    const struct {
        QKeySequence Key;
        TNotifyEvent Event;
    } editKeys[] = {
        {QKeySequence(Qt::Key_Left), [this](TObject*) { NudgeShortcut(-1, 0); }},
        {QKeySequence(Qt::Key_Right), [this](TObject*) { NudgeShortcut(1, 0); }},
        {QKeySequence(Qt::Key_Up), [this](TObject*) { NudgeShortcut(0, -1); }},
        {QKeySequence(Qt::Key_Down), [this](TObject*) { NudgeShortcut(0, 1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
         [this](TObject*) { SelectVertexShortcut(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
         [this](TObject*) { SelectVertexShortcut(-1); }},
        {QKeySequence(Qt::Key_Insert), [this](TObject* s) { InsertVertexShortcut(s); }},
        {QKeySequence(Qt::ALT | Qt::Key_Down), [this](TObject*) { SelectShapeShortcut(1); }},
        {QKeySequence(Qt::ALT | Qt::Key_Up), [this](TObject*) { SelectShapeShortcut(-1); }},
    };
    for (const auto& key : editKeys) {
        QShortcut* shortcut = AddShortcut(key.Key, key.Event);
        shortcut->setEnabled(false);
        EditKeys.push_back(shortcut);
    }
    PaintBox->OnMouseDown = [this](TObject* s, TPoint at) { PaintBoxMouseDown(s, at); };
    PaintBox->OnMouseMove = [this](TObject* s, TPoint at) { PaintBoxMouseMove(s, at); };
    PaintBox->OnMouseUp = [this](TObject* s, TPoint at) { PaintBoxMouseUp(s, at); };
}

std::vector<TShapeView> TForm1::ShapeViews() const {
    std::vector<TShapeView> views;
    views.reserve(PhotoDocument.ShapeCount());
    const std::vector<QString> labels = PhotoDocument.Labels();
    for (std::size_t i = 0; i < PhotoDocument.ShapeCount(); ++i) {
        const TShape& shape = PhotoDocument.Shape(i);
        TShapeView view;
        view.Kind = KindOf(shape);
        if (!shape.Hidden && shape.Drawable()) {
            view.Points = shape.PolygonPoints.Data();
            view.Count = shape.PolygonPoints.Length();
        }
        const auto label = std::find(labels.begin(), labels.end(), shape.Label);
        view.Color = LabelColor(std::size_t(label - labels.begin()));
        views.push_back(view);
    }
    return views;
}

void TForm1::ShowShapeList() {
    if (!PictureNamed) {
        return;
    }
    if (ShapeList == nullptr) {
        ShapeList = new TShapeList(this);
        ShapeList->setGeometry(8, 112, 123, std::max(height() - 120, 40));
        Anchor(ShapeList, akLeft | akTop | akBottom);
        ShapeList->setAccessibleName(QStringLiteral("Shapes"));
        ShapeList->OnShowChanged = [this](TObject*, int index, bool shown) {
            if (std::size_t(index) < PhotoDocument.ShapeCount() &&
                PhotoDocument.SetHidden(std::size_t(index), !shown)) {
                ShapesChanged();
            }
        };
        ShapeList->OnSelect = [this](TObject*, int index) {
            if (std::size_t(index) < PhotoDocument.ShapeCount()) {
                PhotoDocument.SetCurrent(std::size_t(index));
                Selected = -1;
                ShapesChanged();
            }
        };
        ShapeList->show();
    }
    const std::vector<TShapeView> views = ShapeViews();
    std::vector<TShapeList::TItem> items;
    items.reserve(PhotoDocument.ShapeCount());
    for (std::size_t i = 0; i < PhotoDocument.ShapeCount(); ++i) {
        const TShape& shape = PhotoDocument.Shape(i);
        TShapeList::TItem item;
        const QString label = shape.Label.isEmpty() ? QStringLiteral("(no label)") : shape.Label;
        const QString type = shape.Type.isEmpty() ? QStringLiteral("polygon") : shape.Type;
        item.Text =
            type == QLatin1String("polygon")
                ? QStringLiteral("%1 (%2)").arg(label).arg(shape.PolygonPoints.Length())
                : QStringLiteral("%1 (%2, %3)").arg(label, type).arg(shape.PolygonPoints.Length());
        item.Drawn = shape.Drawable();
        if (!item.Drawn) {
            item.Text += QStringLiteral(": kept, not drawn");
        }
        item.Shown = !shape.Hidden;
        item.Color = views[i].Color;
        items.push_back(std::move(item));
    }
    ShapeList->SetItems(items, int(PhotoDocument.Current()));
}

void TForm1::ShapesChanged() {
    if (Selected >= std::ptrdiff_t(Vertices().Length())) {
        Selected = -1;
    }
    Hover = {};
    VerticesChanged();
}

QString TForm1::DescribeShapes() const {
    if (!EditMode && PhotoDocument.ShapeCount() < 2) {
        return {};
    }
    const TShape& shape = PhotoDocument.CurrentOne();
    QString text = QStringLiteral("; shape %1 of %2, \"%3\", %4 vertices")
                       .arg(PhotoDocument.Current() + 1)
                       .arg(PhotoDocument.ShapeCount())
                       .arg(shape.Label.isEmpty() ? QStringLiteral("polygon") : shape.Label)
                       .arg(shape.PolygonPoints.Length());
    if (!shape.Drawable()) {
        text += QStringLiteral(", a %1, kept but not drawn").arg(shape.Type);
    }
    if (EditMode) {
        text += QStringLiteral("; editing");
        if (Selected >= 0) {
            const TPoint p = shape.PolygonPoints[std::size_t(Selected)];
            text += QStringLiteral(", vertex %1 selected at %2, %3")
                        .arg(Selected + 1)
                        .arg(p.X)
                        .arg(p.Y);
        }
    }
    return text;
}

void TForm1::NewPolygonShortcut(TObject*) {
    if (!PictureNamed || !AcceptsVertices(Options())) {
        return;
    }
    PhotoDocument.NewShape(LastLabel);
    Selected = -1;
    ShapesChanged();
}

void TForm1::LabelShortcut(TObject*) {
    if (!PictureNamed) {
        return;
    }
    // The photo's own labels first, then those of the other files in its folder.
    QStringList offered;
    for (const QString& label : PhotoDocument.Labels()) {
        offered.append(label);
    }
    for (const QString& label : FolderLabels(QFileInfo(Picture).absolutePath())) {
        if (!offered.contains(label)) {
            offered.append(label);
        }
    }
    QString label = PhotoDocument.CurrentOne().Label;
    if (label.isEmpty()) {
        label = LastLabel;
    }
    if (!AskForLabel(this, label, offered)) {
        return;
    }
    LastLabel = label;
    if (PhotoDocument.Relabel(PhotoDocument.Current(), label)) {
        ShapesChanged();
    }
}

void TForm1::DeleteShortcut(TObject*) {
    if (!PictureNamed || !AcceptsVertices(Options())) {
        return;
    }
    if (EditMode && Selected >= 0) {
        PhotoDocument.DeleteVertex(PhotoDocument.Current(), std::size_t(Selected));
        Selected = std::min<std::ptrdiff_t>(Selected, std::ptrdiff_t(Vertices().Length()) - 1);
    } else {
        PhotoDocument.DeleteShape(PhotoDocument.Current());
        Selected = -1;
    }
    ShapesChanged();
}

void TForm1::HideShortcut(TObject*) {
    if (!PictureNamed || !AcceptsVertices(Options())) {
        return;
    }
    const std::size_t current = PhotoDocument.Current();
    PhotoDocument.SetHidden(current, !PhotoDocument.Shape(current).Hidden);
    ShapesChanged();
}

void TForm1::EditModeShortcut(TObject*) {
    if (!PictureNamed) {
        return;
    }
    EditMode = !EditMode;
    for (QShortcut* key : EditKeys) {
        key->setEnabled(EditMode);
    }
    PaintBox->setMouseTracking(EditMode);
    PaintBox->setCursor(EditMode ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Selected = -1;
    Hover = {};
    ShowTitle();
    PaintBox->Invalidate();
}

void TForm1::NudgeShortcut(int dx, int dy) {
    if (!EditMode || Selected < 0 || !AcceptsVertices(Options())) {
        return;
    }
    const TPoint p = Vertices()[std::size_t(Selected)];
    PhotoDocument.MoveVertex(PhotoDocument.Current(), std::size_t(Selected), {p.X + dx, p.Y + dy});
    ShapesChanged();
}

void TForm1::SelectVertexShortcut(int step) {
    const auto count = std::ptrdiff_t(Vertices().Length());
    if (!EditMode || count == 0) {
        return;
    }
    Selected = Selected < 0 ? (step > 0 ? 0 : count - 1) : (Selected + step + count) % count;
    PaintBox->Invalidate();
}

void TForm1::InsertVertexShortcut(TObject*) {
    const std::size_t count = Vertices().Length();
    if (!EditMode || count == 0 || !AcceptsVertices(Options())) {
        return;
    }
    // Halfway along the edge to the next vertex.
    const std::size_t at = Selected < 0 ? count - 1 : std::size_t(Selected);
    const TPoint a = Vertices()[at];
    const TPoint b = Vertices()[(at + 1) % count];
    PhotoDocument.InsertVertex(
        PhotoDocument.Current(), at + 1,
        {std::int32_t((std::int64_t(a.X) + b.X) / 2), std::int32_t((std::int64_t(a.Y) + b.Y) / 2)});
    Selected = std::ptrdiff_t(at + 1);
    ShapesChanged();
}

void TForm1::SelectShapeShortcut(int step) {
    const auto count = std::ptrdiff_t(PhotoDocument.ShapeCount());
    if (!EditMode || count == 0) {
        return;
    }
    PhotoDocument.SetCurrent(
        std::size_t((std::ptrdiff_t(PhotoDocument.Current()) + step + count) % count));
    Selected = -1;
    ShapesChanged();
}

void TForm1::PaintBoxMouseDown(TObject*, TPoint at) {
    if (!EditMode || !AcceptsVertices(Options())) {
        return;
    }
    const std::vector<TShapeView> views = ShapeViews();
    const auto current = std::ptrdiff_t(PhotoDocument.Current());
    const TVertexHit vertex = VertexAt(views, current, PaintBox->View(), at, kReach);
    if (vertex.Shape >= 0) {
        PhotoDocument.SetCurrent(std::size_t(vertex.Shape));
        Selected = std::ptrdiff_t(vertex.Vertex);
        PhotoDocument.BeginMove(std::size_t(vertex.Shape), vertex.Vertex);
        ShapesChanged();
        return;
    }
    const TEdgeHit edge = EdgeAt(views, current, PaintBox->View(), at, kReach);
    if (edge.Shape >= 0) {
        // A vertex put on the edge, on the picture pixel under the pointer, and held.
        PhotoDocument.InsertVertex(std::size_t(edge.Shape), edge.Before,
                                   PaintBox->View().PicturePixel(at.X, at.Y));
        Selected = std::ptrdiff_t(edge.Before);
        PhotoDocument.BeginMove(std::size_t(edge.Shape), edge.Before);
        ShapesChanged();
        return;
    }
    const std::ptrdiff_t shape = ShapeAt(views, PaintBox->View(), at);
    if (shape >= 0) {
        PhotoDocument.SetCurrent(std::size_t(shape));
    }
    Selected = -1;
    ShapesChanged();
}

void TForm1::PaintBoxMouseMove(TObject*, TPoint at) {
    if (!EditMode) {
        return;
    }
    if (PhotoDocument.Moving()) {
        // It lands on the picture pixel under the pointer, as a click's vertex does.
        PhotoDocument.MoveTo(PaintBox->View().PicturePixel(at.X, at.Y));
        PaintBox->Invalidate();
        return;
    }
    const TVertexHit hover = VertexAt(ShapeViews(), std::ptrdiff_t(PhotoDocument.Current()),
                                      PaintBox->View(), at, kReach);
    if (hover.Shape != Hover.Shape || hover.Vertex != Hover.Vertex) {
        Hover = hover;
        PaintBox->Invalidate();
    }
}

void TForm1::PaintBoxMouseUp(TObject*, TPoint) {
    if (PhotoDocument.Moving()) {
        PhotoDocument.EndMove();
        ShapesChanged();
    }
}
