// Several shapes in the window: labelme's own example opened with all its shapes, a vertex
// dragged, a new polygon labelled, a shape deleted, all taken back and put back, saved, and
// read back by labelme's own loader.
#include "LinuxTool.h"
#include "PhotoWindow.h"
#include "RequiredTools.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTimer>

namespace {

// On the Linux side of Wine for the Windows build, whatever folder the test runs in.
#ifdef Q_OS_WIN
const QString kExamples = QStringLiteral("Z:" POLYMARK_LABELME_EXAMPLES);
#else
const QString kExamples = QStringLiteral(POLYMARK_LABELME_EXAMPLES);
#endif

QJsonObject Parsed(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

class ShapesWindow : public TPhotoWindow {
protected:
    // labelme's instance segmentation example: three people, a bottle and a region to ignore.
    // The file that could not be had, or "" when both are in the window's folder.
    QString CopyExample() {
        const QString folder = kExamples + QStringLiteral("/instance_segmentation/");
        for (const char* name : {"2011_000003.jpg", "2011_000003.json"}) {
            const QByteArray bytes = ReadFile(folder + QString::fromLatin1(name));
            if (bytes.isEmpty() || !WriteFile(Path(QString::fromLatin1(name)), bytes)) {
                return folder + QString::fromLatin1(name);
            }
        }
        return {};
    }
    // The area point that shows a picture pixel now.
    QPoint Shown(TPoint picture) const {
        const TPoint p = Form->PaintBox->View().AreaPixel(picture);
        return {p.X, p.Y};
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(Form->PaintBox, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QTest::mouseMove(Form->PaintBox, from + (to - from) * i / 4);
        }
        QTest::mouseRelease(Form->PaintBox, Qt::LeftButton, {}, to);
        Settle();
    }
    // Types the label into the label dialog when it comes up.
    void AnswerLabel(const QString& label) {
        QTimer::singleShot(0, [label] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                dialog->setTextValue(label);
                dialog->accept();
            }
        });
    }
};

TEST_F(ShapesWindow, LabelmesExampleEditedTakenBackPutBackAndSaved) {
    if (const QString missing = CopyExample(); !missing.isEmpty()) {
        GTEST_SKIP() << "labelme's example " << missing.toStdString() << " is not to be had";
    }
    const QByteArray opened = ReadFile(Path("2011_000003.json"));
    Start("2011_000003.jpg");
    const TPhotoDocument& photo = Form->Photo();
    ASSERT_EQ(photo.ShapeCount(), 5u) << "every shape of the file";
    EXPECT_EQ(photo.Current(), 0u);
    EXPECT_EQ(photo.Shape(3).Label, "bottle");
    const std::size_t start = photo.Done();

    // Vertex 5 of the first person's outline, dragged 7 pixels right and 4 down.
    Press(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(Form->Editing());
    const TPoint before = photo.Shape(0).PolygonPoints[4];
    Drag(Shown(before), Shown({before.X + 7, before.Y + 4}));
    EXPECT_EQ(photo.Shape(0).PolygonPoints[4], (TPoint{before.X + 7, before.Y + 4}));
    EXPECT_EQ(photo.Done(), start + 1) << "the whole drag is one step";
    EXPECT_TRUE(Form->isWindowModified());
    // Nudged back one pixel with the arrow key.
    Press(Qt::Key_Left);
    EXPECT_EQ(photo.Shape(0).PolygonPoints[4], (TPoint{before.X + 6, before.Y + 4}));
    Press(Qt::Key_J, Qt::ControlModifier);

    // A new polygon, labelled "chair".
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(photo.ShapeCount(), 6u);
    for (const QPoint p : {QPoint(20, 20), QPoint(80, 20), QPoint(50, 70)}) {
        Click(p);
    }
    AnswerLabel(QStringLiteral("chair"));
    Press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(photo.CurrentOne().Label, "chair");
    EXPECT_EQ(photo.CurrentOne().PolygonPoints.Length(), 3u);

    // The bottle made current and deleted.
    Press(Qt::Key_J, Qt::ControlModifier);
    while (photo.Current() != 3) {
        Press(Qt::Key_Down, Qt::AltModifier);
    }
    Press(Qt::Key_J, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    ASSERT_EQ(photo.ShapeCount(), 5u);
    for (std::size_t i = 0; i < photo.ShapeCount(); ++i) {
        EXPECT_NE(photo.Shape(i).Label, "bottle");
    }

    // All of it taken back: the file as it was; then all put back.
    const std::size_t done = photo.Done();
    while (photo.Done() > start) {
        Press(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_FALSE(Form->isWindowModified());
    EXPECT_EQ(photo.Written(QStringLiteral("2011_000003.jpg"), {500, 375}), opened);
    while (photo.Done() < done) {
        Press(Qt::Key_Y, Qt::ControlModifier);
    }
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form->isWindowModified());

    const QByteArray written = ReadFile(Path("2011_000003.json"));
    const QJsonArray shapes = Parsed(written)["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 5) << written.toStdString();
    const QJsonArray was = Parsed(opened)["shapes"].toArray();
    // The dragged vertex is its pixel's centre; every other point keeps its numbers.
    QJsonArray person = was[0]["points"].toArray();
    person[4] = QJsonArray{before.X + 6.5, before.Y + 4.5};
    EXPECT_EQ(shapes[0]["points"].toArray(), person);
    EXPECT_EQ(shapes[1]["points"].toArray(), was[1]["points"].toArray());
    EXPECT_EQ(shapes[3]["label"].toString(), "__ignore__");
    EXPECT_EQ(shapes[4]["label"].toString(), "chair");
    EXPECT_EQ(shapes[4]["shape_type"].toString(), "polygon");

    // labelme reads it with every shape where polymark drew it.
    const QString python = QStringLiteral(POLYMARK_SYSTEM_PYTHON);
    if (python.isEmpty()) {
        POLYMARK_TOOL_MISSING("no Debian Python to run labelme's loader with");
    }
    std::string why;
    const std::optional<TLinuxToolRun> loader = RunLinuxTool(
        python, {QStringLiteral(POLYMARK_LABELME_LOAD), LinuxPath(Path("2011_000003.json"))}, {},
        why);
    if (!loader) {
        POLYMARK_TOOL_MISSING(why);
    }
    if (loader->ExitCode == 77) {
        POLYMARK_TOOL_MISSING(loader->Out.toStdString());
    }
    ASSERT_EQ(loader->ExitCode, 0) << loader->Err.toStdString();
    const QJsonArray read = Parsed(loader->Out)["shapes"].toArray();
    ASSERT_EQ(read.size(), 5);
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]["points"].toArray(), shapes[i]["points"].toArray()) << i;
    }
}

// A labelme document of several shapes pasted adds them all as one step; one of a single
// polygon replaces the current one's vertices, as it always has.
TEST_F(ShapesWindow, PastingSeveralShapesAddsThemAsOneStep) {
    Write("a.jpg");
    Start("a.jpg");
    Click({5, 5});
    const auto paste = [&](const QByteArray& json) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("application/json"), json);
        QGuiApplication::clipboard()->setMimeData(data);
        Press(Qt::Key_V, Qt::ControlModifier);
    };
    paste(R"({"shapes": [{"label": "a", "points": [[1, 1], [9, 1], [5, 8]]},
                         {"label": "b", "points": [[2, 2], [4, 4]], "shape_type": "rectangle"}]})");
    const TPhotoDocument& photo = Form->Photo();
    ASSERT_EQ(photo.ShapeCount(), 3u);
    EXPECT_EQ(photo.Shape(1).Label, "a");
    EXPECT_EQ(photo.Shape(2).Type, "rectangle");
    EXPECT_EQ(photo.Shape(2).PolygonPoints[1], (TPoint{4, 4}));
    Press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(photo.ShapeCount(), 1u) << "one step took both back";
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    paste(R"({"shapes": [{"label": "c", "points": [[3, 3], [6, 3], [6, 6]]}]})");
    EXPECT_EQ(photo.ShapeCount(), 1u);
    EXPECT_EQ(Form->Vertices().Length(), 3u);
}

// The screen reader hears the current shape and the selected vertex, and each change of them.
TEST_F(ShapesWindow, TheDescriptionNamesTheCurrentShapeAndTheSelectedVertex) {
    if (const QString missing = CopyExample(); !missing.isEmpty()) {
        GTEST_SKIP() << "labelme's example " << missing.toStdString() << " is not to be had";
    }
    Start("2011_000003.jpg");
    EXPECT_TRUE(Form->PaintBox->Description().endsWith("; shape 1 of 5, \"person\", 41 vertices"))
        << Form->PaintBox->Description().toStdString();
    Press(Qt::Key_J, Qt::ControlModifier);
    Press(Qt::Key_BracketRight, Qt::ControlModifier);
    Press(Qt::Key_BracketRight, Qt::ControlModifier);
    const TPoint second = Form->Photo().Shape(0).PolygonPoints[1];
    EXPECT_TRUE(Form->PaintBox->Description().endsWith(
        QStringLiteral("; editing, vertex 2 selected at %1, %2").arg(second.X).arg(second.Y)))
        << Form->PaintBox->Description().toStdString();
    Press(Qt::Key_Down);
    EXPECT_TRUE(Form->PaintBox->Description().endsWith(
        QStringLiteral("vertex 2 selected at %1, %2").arg(second.X).arg(second.Y + 1)));
    Press(Qt::Key_Delete);
    EXPECT_TRUE(Form->PaintBox->Description().contains("\"person\", 40 vertices"));
    Press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Form->PaintBox->Description().contains("; shape 2 of 5, \"person\", 41 vertices"));
}

// With no argument there is one polygon: the keys of several shapes do nothing.
TEST_F(ShapesWindow, WithoutAPhotoNamedThereIsOnePolygon) {
    Folder.Write(Jpeg(40, 30));
    Form = std::make_unique<TForm1>();
    Show();
    Click({5, 5});
    Press(Qt::Key_N, Qt::ControlModifier);
    Press(Qt::Key_J, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Form->Photo().ShapeCount(), 1u);
    EXPECT_FALSE(Form->Editing());
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    Click({9, 9});
    EXPECT_EQ(Form->Vertices().Length(), 2u);
}

} // namespace
