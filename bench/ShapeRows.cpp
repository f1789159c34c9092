/*
 * Times the painting, editing, opening and saving of polygon shapes, each against a plainer piece
 * of work. AddShapeRows builds one TShapeScene with all the pictures, shapes and documents, and
 * the timed lambdas share it through a shared_ptr. They therefore change common state: the drag
 * leaves a move open on Big, which the undo cases must end first, and Step runs on through the
 * drag, move and save cases. Each case's name, as returned by table.Case, then ties its timing to
 * a row and to the references of that row.
 */
#include "ShapeRows.h"

#include "document/PhotoDocument.h"
#include "overlay/DisplayOptions.h"
#include "overlay/HitTest.h"
#include "overlay/OverlayPainter.h"
#include "toolkit/OptionState.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/system/SaveFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>

namespace bench {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// An option with a fixed answer, for painting without any user interface: it is always enabled,
// and SetEnabled is ignored.
struct TOption : TOptionState {
    explicit TOption(bool checked) : On(checked) {}
    bool Checked() const override { return On; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    bool On;
};

// Shapes of `vertices` points each, round blobs spread over the area, as people's outlines of
// objects are.
std::vector<std::vector<TPoint>> Blobs(int shapes, int vertices) {
    // Everything follows from the shape's number, so each run measures the same blobs. Shape 19
    // has its centre at x = 40 + 1843 % 1840 = 43, y = 40 + 1159 % 1000 = 199, and a radius of 15
    // + 247 % 40 = 22.
    std::vector<std::vector<TPoint>> all;
    for (int s = 0; s < shapes; ++s) {
        const double cx = 40 + (s * 97) % (kWidth - 80);
        const double cy = 40 + (s * 61) % (kHeight - 80);
        const double r = 15 + (s * 13) % 40;
        std::vector<TPoint> points;
        for (int v = 0; v < vertices; ++v) {
            const double a = 2 * 3.14159265358979 * v / vertices;
            // Five lobes, between 0.8 and 1.2 of the radius; adding s turns them differently from
            // shape to shape.
            const double wobble = 1 + 0.2 * std::sin(5 * a + s);
            points.push_back({std::int32_t(cx + r * wobble * std::cos(a)),
                              std::int32_t(cy + r * wobble * std::sin(a))});
        }
        all.push_back(std::move(points));
    }
    return all;
}

// Builds the file's bytes through the document itself, so that they have the form its own saving
// gives. Only 20 labels are used: shape 23 is "object 3" again.
QByteArray FileOf(const std::vector<std::vector<TPoint>>& shapes) {
    TPhotoDocument photo;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        photo.NewShape(QStringLiteral("object %1").arg(s % 20));
        photo.ReplaceVertices(shapes[s]);
    }
    return photo.Written(QStringLiteral("photo.jpg"), {kWidth, kHeight});
}

struct TShapeScene {
    QImage Picture{kWidth, kHeight, QImage::Format_RGB32};
    QImage Target{kWidth, kHeight, QImage::Format_RGB32};
    TCanvas Canvas;
    // Many and Few must keep their contents once the constructor has run, since the views are made
    // from pointers into them.
    std::vector<std::vector<TPoint>> Many = Blobs(1000, 100);
    std::vector<std::vector<TPoint>> Few = Blobs(100, 100);
    std::vector<TShapeView> ManyViews;
    std::vector<TShapeView> FewViews;
    // One polygon of 100,000 vertices for the drag and the undo steps.
    TPhotoDocument Big;
    std::vector<TShapeView> BigView;
    QByteArray File;
    TPhotoDocument Opened;
    QString SavedTo;
    int Step = 0;

    TShapeScene() {
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(Picture.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                // A gradient that fills every pixel, as a new QImage's memory is not initialised.
                // The pixel at (960, 540) becomes 0xFF7F7F40, since 960 * 255 / 1920 and 540 * 255
                // / 1080 both give 127.
                row[x] = 0xFF000000u | std::uint32_t((x * 255 / kWidth) << 16) |
                         std::uint32_t((y * 255 / kHeight) << 8) | 0x40u;
            }
        }
        for (std::size_t s = 0; s < Many.size(); ++s) {
            ManyViews.push_back(
                {TShapeKind::Polygon, Many[s].data(), Many[s].size(), LabelColor(s % 20)});
        }
        for (std::size_t s = 0; s < Few.size(); ++s) {
            FewViews.push_back(
                {TShapeKind::Polygon, Few[s].data(), Few[s].size(), LabelColor(s % 20)});
        }
        std::vector<TPoint> outline;
        for (int v = 0; v < 100'000; ++v) {
            const double a = 2 * 3.14159265358979 * v / 100'000;
            // A circle of radius 500 that stays inside the picture, roughened by up to 6 pixels
            // across and 4 down. Vertex 0 lands on (1460, 540), the point that the look-up case
            // asks for.
            outline.push_back({std::int32_t(960 + 500 * std::cos(a) + (v % 7)),
                               std::int32_t(540 + 500 * std::sin(a) + (v % 5))});
        }
        Big.ReplaceVertices(outline);
        // The pointer and length are taken after ReplaceVertices, which puts the outline into the
        // document.
        BigView.push_back({TShapeKind::Polygon, Big.CurrentOne().PolygonPoints.Data(),
                           Big.CurrentOne().PolygonPoints.Length(), clRed});
        File = FileOf(Many);
        // Opened comes from File, so File has to be written first.
        Opened.Open(TLabelmeDocument::Parse(File));
    }

    // Copying the picture first wipes the last frame; otherwise the translucent fills would build
    // up from one repaint to the next. The canvas is released each time, as the QPainter variant
    // draws on the same Target.
    void PaintOurs(const std::vector<TShapeView>& shapes) {
        Canvas.Bind(Target, {0, 0}, Target.rect());
        Canvas.CopyImage(0, 0, Picture);
        PaintShapes(Canvas, shapes, {});
        Canvas.Release();
    }

    // As labelme's canvas paints its shapes: antialiased, each outline a path with a pen two
    // pixels wide over a translucent fill, a small square on every vertex.
    void PaintLabelmesWay(const std::vector<std::vector<TPoint>>& shapes) {
        QPainter painter(&Target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(0, 0, Picture);
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            const TColor c = LabelColor(s % 20);
            painter.setPen(QPen(QColor(c.R, c.G, c.B), 2));
            QPainterPath line;
            QPainterPath vertices;
            for (std::size_t i = 0; i < shapes[s].size(); ++i) {
                const QPointF p(shapes[s][i].X, shapes[s][i].Y);
                if (i == 0) {
                    line.moveTo(p);
                } else {
                    line.lineTo(p);
                }
                vertices.addRect(p.x() - 2, p.y() - 2, 4, 4);
            }
            // The loop draws no edge from the last vertex back to the first; this adds it for the
            // outline.
            line.closeSubpath();
            // No brush is set, so drawPath strokes only and the fills need the fillPath calls
            // below.
            painter.drawPath(line);
            painter.drawPath(vertices);
            painter.fillPath(line, QColor(c.R, c.G, c.B, 80));
            painter.fillPath(vertices, QColor(c.R, c.G, c.B));
        }
    }

    void CopyOnly() {
        Canvas.Bind(Target, {0, 0}, Target.rect());
        Canvas.CopyImage(0, 0, Picture);
        Canvas.Release();
    }
};

} // namespace

void AddShapeRows(TTable& table, const std::string& folder) {
    // Each lambda captures its own share of the scene, which thus lives as long as any of them,
    // even after this function returns.
    auto scene = std::make_shared<TShapeScene>();
    QDir(QString::fromStdString(folder)).mkpath(QStringLiteral("saves"));
    scene->SavedTo = QString::fromStdString(folder) + QStringLiteral("/saves/shapes.json");

    TGroup paint{
        "shapes: repaint of a 1920x1080 area, the picture and the shapes filled translucent",
        {"QPainter as labelme's canvas", "the picture copied alone"},
        {}};
    const std::string copy = table.Case("shapes/paint/copy", [scene] { scene->CopyOnly(); });
    const std::string many =
        table.Case("shapes/paint/1000", [scene] { scene->PaintOurs(scene->ManyViews); });
    const std::string manyQt =
        table.Case("shapes/paint/1000-qpainter", [scene] { scene->PaintLabelmesWay(scene->Many); });
    const std::string few =
        table.Case("shapes/paint/100", [scene] { scene->PaintOurs(scene->FewViews); });
    const std::string fewQt =
        table.Case("shapes/paint/100-qpainter", [scene] { scene->PaintLabelmesWay(scene->Few); });
    // The references stand in the order of the group's headings: QPainter first, then the copy.
    paint.Rows.push_back({"1,000 shapes of 100 vertices", many, {manyQt, copy}});
    paint.Rows.push_back({"100 shapes of 100 vertices", few, {fewQt, copy}});
    table.Add(std::move(paint));

    TGroup edit{"shapes: editing among 100,000 vertices", {"the picture copied alone"}, {}};
    const std::string under = table.Case("shapes/edit/vertex-under-pointer", [scene] {
        // DoNotOptimize keeps the compiler from dropping a look-up whose result nobody uses.
        benchmark::DoNotOptimize(VertexAt(scene->BigView, 0, {}, {1460, 540}, 6));
        benchmark::DoNotOptimize(VertexAt(scene->ManyViews, 3, {}, {700, 300}, 6));
    });
    const std::string drag = table.Case("shapes/edit/drag-repaint", [scene] {
        TPhotoDocument& big = scene->Big;
        // The move is begun once and stays open from one run to the next, so the timing covers a
        // step of the drag and not its start.
        if (!big.Moving()) {
            big.BeginMove(0, 25'000);
        }
        // Vertex 25,000 starts at the bottom of the circle, near (963, 1040), and is pulled up to
        // y = 40, with x going from 960 to 1009 and round again. The picture is not copied in this
        // case.
        big.MoveTo({960 + (scene->Step++ % 50), 40});
        TOption show(true);
        TOption connected(true);
        TOption fill(true);
        scene->Canvas.Bind(scene->Target, {0, 0}, scene->Target.rect());
        PaintOverlay(scene->Canvas, nullptr, big.CurrentOne().PolygonPoints,
                     {show, connected, fill});
        scene->Canvas.Release();
    });
    const std::string step = table.Case("shapes/edit/undo-redo-move", [scene] {
        TPhotoDocument& big = scene->Big;
        // The drag case may have left its move open; it is closed before another edit begins.
        if (big.Moving()) {
            big.EndMove();
        }
        // The changing x gives the vertex a new place from run to run: Step 905 puts it at x = 5.
        big.MoveVertex(0, 70'000, {scene->Step++ % 900, 7});
        big.Undo();
        big.Redo();
    });
    const std::string clear = table.Case("shapes/edit/undo-redo-clear", [scene] {
        TPhotoDocument& big = scene->Big;
        if (big.Moving()) {
            big.EndMove();
        }
        big.Clear();
        big.Undo();
        big.Redo();
        // The last undo brings the vertices back, so that the next run again has 100,000 of them
        // to clear.
        big.Undo();
    });
    edit.Rows.push_back({"the vertex under the pointer (two look-ups)", under, {copy}});
    edit.Rows.push_back({"a vertex dragged: each move's repaint", drag, {copy}});
    edit.Rows.push_back({"a move done, undone and redone", step, {copy}});
    edit.Rows.push_back({"a clear done, undone, redone and undone", clear, {copy}});
    table.Add(std::move(edit));

    TGroup file{"shapes: a file of 1,000 shapes and 100,000 vertices", {"QJsonDocument: read"}, {}};
    const std::string open = table.Case("shapes/file/open", [scene] {
        // A new document each time, so the timing includes making every shape, and Opened is left
        // alone for the save case.
        TPhotoDocument photo;
        photo.Open(TLabelmeDocument::Parse(scene->File));
        benchmark::DoNotOptimize(photo.ShapeCount());
    });
    const std::string qt = table.Case("shapes/file/open-qt", [scene] {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(scene->File).isNull());
    });
    const std::string save = table.Case("shapes/file/save", [scene] {
        TPhotoDocument& photo = scene->Opened;
        // Changes one vertex before each save, so the text is written from an edited document. The
        // timing covers the edit, the writing of the text and the file on disk, while its
        // reference only reads JSON.
        photo.MoveVertex(500, 50, {scene->Step++ % 900, 9});
        SaveFileContents(scene->SavedTo,
                         photo.Written(QStringLiteral("photo.jpg"), {kWidth, kHeight}));
    });
    file.Rows.push_back({"opened: read and every shape made", open, {qt}});
    file.Rows.push_back({"a vertex moved and saved safely", save, {qt}});
    table.Add(std::move(file));
}

} // namespace bench
