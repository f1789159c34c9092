// The polygon kept beside its photo: Ctrl+S and Ctrl+Shift+S, the photo opened with its
// polygon (or through its polygon file), a file that cannot be read, the question on leaving
// unsaved vertices answered with Save, and Ctrl+V.
#include "LinuxTool.h"
#include "PhotoWindow.h"
#include "RequiredTools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <string>

namespace {

using PolygonFileWindow = TPhotoWindow;

QJsonObject Parsed(const QByteArray& json) {
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return document;
}

// Each vertex is written on the centre of the pixel it was marked on.
QJsonArray Centres(const std::vector<QPoint>& pixels) {
    QJsonArray points;
    for (const QPoint& p : pixels) {
        points.append(QJsonArray{p.x() + 0.5, p.y() + 0.5});
    }
    return points;
}

// The points of a document's shape.
QJsonArray PointsOf(const QJsonObject& document, qsizetype shape) {
    return document[QStringLiteral("shapes")]
        .toArray()
        .at(shape)
        .toObject()[QStringLiteral("points")]
        .toArray();
}

QString Listed(const TPolygonPoints& points) {
    QStringList listed;
    for (const TPoint& p : points) {
        listed << QStringLiteral("%1,%2").arg(p.X).arg(p.Y);
    }
    return listed.join(QLatin1Char(' '));
}

// A document of another tool's, with a shape before the polygon and fields polymark does not
// know; 10.25 is to stay as it is written.
const QByteArray kOthers = R"({
  "version": "5.1.1",
  "flags": {"reviewed": true},
  "shapes": [
    {"label": "door", "points": [[10.25, 2], [20, 8.75]], "group_id": 3,
     "shape_type": "rectangle", "flags": {}, "description": "front"},
    {"label": "roof", "points": [[5.5, 6.5], [30.9, 6.1], [18, 25]], "group_id": null,
     "shape_type": "polygon", "flags": {}},
    {"label": "vent", "points": [[1, 1], [3, 3]], "shape_type": "circle", "flags": {}}
  ],
  "imagePath": "roof.jpg",
  "imageData": null,
  "imageHeight": 30,
  "imageWidth": 40,
  "tool": {"name": "other", "runs": [1, 2.50]}
})";

TEST_F(PolygonFileWindow, CtrlSWritesTheFileBesideThePhoto) {
    Write("north wall.jpg");
    Start("north wall.jpg");
    Click({5, 6});
    Click({30, 4});
    Click({20, 25});
    EXPECT_TRUE(Form->isWindowModified());
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form->isWindowModified()) << "saved";
    const QJsonObject saved = Parsed(ReadFile(Path("north wall.json")));
    EXPECT_EQ(saved["imagePath"].toString(), "north wall.jpg");
    EXPECT_EQ(saved["imageWidth"].toInt(), 40);
    EXPECT_EQ(saved["imageHeight"].toInt(), 30);
    const QJsonArray shapes = saved["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 1);
    EXPECT_EQ(shapes[0]["shape_type"].toString(), "polygon");
    EXPECT_EQ(shapes[0]["points"].toArray(), Centres({{5, 6}, {30, 4}, {20, 25}}));
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();

    // Opened again, it has its polygon, unmodified; and the vertices come off one by one.
    Form.reset();
    Start("north wall.jpg");
    EXPECT_EQ(Listed(Form->Vertices()), "5,6 30,4 20,25");
    EXPECT_FALSE(Form->isWindowModified());
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Listed(Form->Vertices()), "5,6 30,4");
    EXPECT_TRUE(Form->isWindowModified());
}

TEST_F(PolygonFileWindow, WithoutAPhotoNamedCtrlSWritesImageJson) {
    Folder.Write(Jpeg(20, 10));
    Form = std::make_unique<TForm1>();
    Show();
    Click({3, 4});
    Press(Qt::Key_S, Qt::ControlModifier);
    const QJsonObject saved = Parsed(ReadFile(Path("Image.json")));
    EXPECT_EQ(saved["imagePath"].toString(), "Image.jpg");
    EXPECT_EQ(PointsOf(saved, 0), Centres({{3, 4}}));
    EXPECT_EQ(Form->windowTitle(), "Form1");
}

// The first polygon is the one opened and edited; every other shape, field and number stays
// as it was written.
TEST_F(PolygonFileWindow, OpensItsPolygonAndKeepsEverythingElse) {
    Write("roof.jpg");
    Write("roof.json", kOthers);
    Start("roof.jpg");
    EXPECT_EQ(Listed(Form->Vertices()), "5,6 30,6 18,25") << "each point is the pixel it lies in";
    EXPECT_FALSE(Form->isWindowModified());
    Click({33, 20});
    Press(Qt::Key_S, Qt::ControlModifier);
    const QByteArray written = ReadFile(Path("roof.json"));
    for (const char* kept :
         {R"("points": [[10.25, 2], [20, 8.75]], "group_id": 3)", R"("description": "front")",
          R"("tool": {"name": "other", "runs": [1, 2.50]})", R"("flags": {"reviewed": true})",
          R"("label": "vent", "points": [[1, 1], [3, 3]], "shape_type": "circle")",
          R"("imageData": null)"}) {
        EXPECT_TRUE(written.contains(kept)) << kept << " in\n" << written.toStdString();
    }
    const QJsonArray shapes = Parsed(written)["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_EQ(shapes[1]["label"].toString(), "roof");
    // The points no one moved keep their own numbers; the one clicked is its pixel's centre.
    EXPECT_EQ(shapes[1]["points"].toArray(),
              (QJsonArray{QJsonArray{5.5, 6.5}, QJsonArray{30.9, 6.1}, QJsonArray{18, 25},
                          QJsonArray{33.5, 20.5}}));
}

// polymark roof.json: the photo its imagePath names, from the document's folder.
TEST_F(PolygonFileWindow, APolygonFileOpensWithThePhotoItNames) {
    ASSERT_TRUE(QDir(Folder.Path()).mkpath("photos") && QDir(Folder.Path()).mkpath("marks"));
    Write("photos/roof.jpg", Jpeg(40, 30));
    QByteArray document = kOthers;
    document.replace(R"("imagePath": "roof.jpg")", R"("imagePath": "../photos/roof.jpg")");
    Write("marks/roof.json", document);
    Start("marks/roof.json");
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
    EXPECT_EQ(Width(), 40);
    EXPECT_EQ(Shown(), "roof.jpg");
    EXPECT_EQ(Listed(Form->Vertices()), "5,6 30,6 18,25");
    Click({33, 20});
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(QFileInfo::exists(Path("photos/roof.json"))) << "saved where it was opened";
    const QJsonObject saved = Parsed(ReadFile(Path("marks/roof.json")));
    EXPECT_EQ(saved["imagePath"].toString(), "../photos/roof.jpg");
    EXPECT_EQ(PointsOf(saved, 1).size(), 4);
}

// A file that cannot be read is named in its box with the reason; the photo opens with no
// vertices, and the file is replaced only when the user says so.
TEST_F(PolygonFileWindow, AFileItCannotReadIsReplacedOnlyWhenTheUserSaysSo) {
    struct TCase {
        const char* Name;
        QByteArray Content;
    } const cases[] = {
        {"not JSON", "{\"shapes\": [ oops"},
        {"not a labelme document", "[1, 2, 3]"},
        {"a point that is not a pair", R"({"shapes": [{"points": [[1, 2, 3]]}]})"},
        {"a point that is not finite", R"({"shapes": [{"points": [[1e999, 2]]}]})"},
    };
    Write("roof.jpg");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Write("roof.json", c.Content);
        const std::size_t before = Dialogs.Seen().size();
        Start("roof.jpg");
        ASSERT_EQ(Dialogs.Seen().size(), before + 1);
        const QString said = Dialogs.Seen().back().Text;
        EXPECT_TRUE(said.startsWith("Cannot read the polygon file \"" +
                                    QDir::toNativeSeparators(Path("roof.json")) + "\". "))
            << said.toStdString();
        EXPECT_EQ(Width(), 40) << "the photo is shown";
        EXPECT_TRUE(Form->Vertices().Empty());

        Click({4, 4});
        Dialogs.Answer(QMessageBox::NoButton); // Escape
        Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(Dialogs.Seen().size(), before + 2);
        EXPECT_TRUE(Dialogs.Seen().back().Text.contains("Replace"))
            << Dialogs.Seen().back().Text.toStdString();
        EXPECT_EQ(ReadFile(Path("roof.json")), c.Content) << "Escape keeps the file";
        EXPECT_TRUE(Form->isWindowModified());

        Dialogs.Answer(QMessageBox::Yes);
        Press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(PointsOf(Parsed(ReadFile(Path("roof.json"))), 0), Centres({{4, 4}}));
        EXPECT_FALSE(Form->isWindowModified());
        Form.reset();
    }
}

// Save in the question on leaving: saved, then gone; a save that fails keeps everything.
TEST_F(PolygonFileWindow, SaveInTheQuestionSavesOrKeepsTheWindow) {
    Write("a.jpg");
    Start("a.jpg");
    Click({5, 5});
    Dialogs.Answer(QMessageBox::Save);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(PointsOf(Parsed(ReadFile(Path("a.json"))), 0), Centres({{5, 5}}));

    // The photo's folder gone since it was opened: nothing can be saved there.
    ASSERT_TRUE(QDir(Folder.Path()).mkdir("gone"));
    Write("gone/b.jpg");
    Start("gone/b.jpg");
    ASSERT_TRUE(QDir(Path("gone")).removeRecursively());
    Click({6, 7});
    Dialogs.Answer(QMessageBox::Save);
    const std::size_t before = Dialogs.Seen().size();
    EXPECT_FALSE(Form->close());
    ASSERT_EQ(Dialogs.Seen().size(), before + 2) << Dialogs.Texts().join(" | ").toStdString();
    EXPECT_TRUE(Dialogs.Seen().back().Text.startsWith(
        "Cannot save \"" + QDir::toNativeSeparators(Path("gone/b.json")) + "\"."))
        << Dialogs.Seen().back().Text.toStdString();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Listed(Form->Vertices()), "6,7");
    EXPECT_TRUE(Form->isWindowModified());
    // Leaving for another photo asks the same way, and the failed save stays on this one.
    Write("c.jpg");
    Dialogs.Pick(Path("c.jpg"));
    Dialogs.Answer(QMessageBox::Save);
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Shown(), "b.jpg");
    EXPECT_EQ(Listed(Form->Vertices()), "6,7");
    Dialogs.Answer(QMessageBox::Discard);
    EXPECT_TRUE(Form->close());
}

// Ctrl+Shift+S: the file the user names, which Ctrl+S then writes until another photo opens.
TEST_F(PolygonFileWindow, SaveAsChoosesTheFileFromThenOn) {
    Write("a.jpg");
    Write("b.jpg");
    ASSERT_TRUE(QDir(Folder.Path()).mkpath("elsewhere"));
    Start("a.jpg");
    Click({5, 5});
    Dialogs.Pick(Path("elsewhere/mine.json"));
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_TRUE(Dialogs.Seen()[0].FileDialog);
    QJsonObject saved = Parsed(ReadFile(Path("elsewhere/mine.json")));
    EXPECT_EQ(saved["imagePath"].toString(), "../a.jpg");
    Click({7, 7});
    Press(Qt::Key_S, Qt::ControlModifier);
    saved = Parsed(ReadFile(Path("elsewhere/mine.json")));
    EXPECT_EQ(PointsOf(saved, 0).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(Path("a.json")));
    Press(Qt::Key_PageDown);
    Click({8, 8});
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(Path("b.json"))) << "another photo has its own file";
}

// Ctrl+V in each form a polygon comes in, as one step Ctrl+Z takes back; what is no polygon
// changes nothing, with no box, and the description says so.
TEST_F(PolygonFileWindow, PasteReplacesTheVerticesAsOneStep) {
    struct TCase {
        const char* Name;
        QByteArray Json;
        QString Text;
        const char* Pasted; // "" for nothing pasted
    } const cases[] = {
        {"polymark's own copy", {}, {}, "1,1 3,1 3,3"},
        // A document of several shapes adds them all (ShapesWindowTest); one of a single
        // polygon replaces the vertices.
        {"a labelme document",
         R"({"version": "5.1.1", "shapes": [{"label": "roof", "points": [[5.5, 6.5], [30.9, 6.1], [18, 25]], "shape_type": "polygon"}]})",
         "ignored", "5,6 30,6 18,25"},
        {"text of integer lines", {}, "10,20\n30,40\n", "10,20 30,40"},
        {"decimals, spaces and tabs", {}, "10.5 20.9\n7\t8\n", "10,20 7,8"},
        {"text that is no polygon", {}, "hello", ""},
        {"an empty clipboard", {}, {}, ""},
    };
    Write("a.jpg");
    Start("a.jpg");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->ClearPolygonButton->click();
        if (QString(c.Name) == "polymark's own copy") {
            Click({1, 1});
            Click({3, 1});
            Click({3, 3});
            Press(Qt::Key_C, Qt::ControlModifier);
            Form->ClearPolygonButton->click();
        } else {
            auto* data = new QMimeData;
            if (!c.Text.isNull()) {
                data->setText(c.Text);
            }
            if (!c.Json.isEmpty()) {
                data->setData("application/json", c.Json);
            }
            QGuiApplication::clipboard()->setMimeData(data);
        }
        Click({9, 9});
        Press(Qt::Key_V, Qt::ControlModifier);
        const bool pasted = *c.Pasted != 0;
        EXPECT_EQ(Listed(Form->Vertices()), pasted ? c.Pasted : "9,9");
        EXPECT_EQ(Form->PaintBox->Description().endsWith("; nothing was pasted"), !pasted)
            << Form->PaintBox->Description().toStdString();
        Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Listed(Form->Vertices()), pasted ? "9,9" : "");
    }
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
}

// labelme's own loader reads what Ctrl+S wrote with the points where polymark drew them: a
// first file, and another tool's file with its other shapes beside them.
TEST_F(PolygonFileWindow, LabelmeLoadsWhatCtrlSWrote) {
    const QString python = QStringLiteral(POLYMARK_SYSTEM_PYTHON);
    if (python.isEmpty()) {
        POLYMARK_TOOL_MISSING("no Debian Python to run labelme's loader with");
    }
    struct TCase {
        const char* Name;
        QByteArray Before; // "" for no file yet
        QStringList Types;
        std::vector<QPoint> Polygon;
        qsizetype At;       // the polygon's place among the shapes
        QJsonArray Written; // its points as labelme reads them
    } const cases[] = {
        {"a first file",
         {},
         {"polygon"},
         {{5, 6}, {30, 4}, {20, 25}, {33, 20}},
         0,
         Centres({{5, 6}, {30, 4}, {20, 25}, {33, 20}})},
        // The points no one moved keep their own numbers; the one clicked is its pixel's centre.
        {"another tool's file",
         kOthers,
         {"rectangle", "polygon", "circle"},
         {{5, 6}, {30, 6}, {18, 25}, {33, 20}},
         1,
         {QJsonArray{5.5, 6.5}, QJsonArray{30.9, 6.1}, QJsonArray{18, 25}, QJsonArray{33.5, 20.5}}},
    };
    Write("roof.jpg");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path("roof.json"));
        if (!c.Before.isEmpty()) {
            Write("roof.json", c.Before);
        }
        Start("roof.jpg");
        if (c.Before.isEmpty()) {
            for (const QPoint& p : std::vector<QPoint>(c.Polygon.begin(), c.Polygon.end() - 1)) {
                Click(p);
            }
        }
        Click(c.Polygon.back());
        Press(Qt::Key_S, Qt::ControlModifier);
        // On the Linux side of Wine for the Windows build.
        std::string why;
        const std::optional<TLinuxToolRun> loader = RunLinuxTool(
            python, {QStringLiteral(POLYMARK_LABELME_LOAD), LinuxPath(Path("roof.json"))}, {}, why);
        if (!loader) {
            POLYMARK_TOOL_MISSING(why);
        }
        const QByteArray out = loader->Out;
        if (loader->ExitCode == 77) {
            POLYMARK_TOOL_MISSING(out.toStdString());
        }
        ASSERT_EQ(loader->ExitCode, 0) << loader->Err.toStdString();
        const QJsonObject read = Parsed(out);
        EXPECT_EQ(read["size"].toArray(), (QJsonArray{40, 30}));
        const QJsonArray shapes = read["shapes"].toArray();
        ASSERT_EQ(shapes.size(), c.Types.size()) << out.toStdString();
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            EXPECT_EQ(shapes.at(i).toObject()["type"].toString(), c.Types[i]);
        }
        EXPECT_EQ(shapes.at(c.At).toObject()["points"].toArray(), c.Written);
        Form.reset();
    }
}

// Everything in the photo's folder: what a save would have written is there, or not.
QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Leaving unsaved vertices without saving writes nothing: no file where there was none, the
// one there was byte for byte, and nothing beside them. Escape is the key pressed on the box.
TEST_F(PolygonFileWindow, DiscardCancelAndEscapeWriteNothing) {
    struct TCase {
        const char* Name;
        QMessageBox::StandardButton Answer; // NoButton: Escape
        QByteArray Before;                  // "" for no file
        bool Closes;
    } const cases[] = {
        {"Escape, no file yet", QMessageBox::NoButton, {}, false},
        {"Cancel, no file yet", QMessageBox::Cancel, {}, false},
        {"Discard, no file yet", QMessageBox::Discard, {}, true},
        {"Escape, another tool's file", QMessageBox::NoButton, kOthers, false},
        {"Cancel, another tool's file", QMessageBox::Cancel, kOthers, false},
        {"Discard, another tool's file", QMessageBox::Discard, kOthers, true},
    };
    Write("roof.jpg");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path("roof.json"));
        if (!c.Before.isEmpty()) {
            Write("roof.json", c.Before);
        }
        const QStringList before = Listing(Folder.Path());
        Start("roof.jpg");
        Click({33, 20});
        ASSERT_TRUE(Form->isWindowModified());
        Dialogs.Answer(c.Answer);
        const std::size_t asked = Dialogs.Seen().size();
        EXPECT_EQ(Form->close(), c.Closes);
        EXPECT_EQ(Dialogs.Seen().size(), asked + 1);
        EXPECT_EQ(Listing(Folder.Path()), before);
        if (c.Before.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(Path("roof.json")));
        } else {
            EXPECT_EQ(ReadFile(Path("roof.json")), c.Before);
        }
        if (!c.Closes) {
            // Leaving for the next photo the same way writes nothing either.
            Write("roof2.jpg");
            Dialogs.Answer(c.Answer);
            Press(Qt::Key_PageDown);
            EXPECT_EQ(Shown(), "roof.jpg");
            QFile::remove(Path("roof2.jpg"));
            EXPECT_EQ(Listing(Folder.Path()), before);
            EXPECT_TRUE(Form->isWindowModified());
            Dialogs.Answer(QMessageBox::Discard);
            EXPECT_TRUE(Form->close());
        }
        EXPECT_EQ(Listing(Folder.Path()), before);
        Form.reset();
    }
}

// Ctrl+Shift+S cancelled: nothing written, the title and its * as they were, and Ctrl+S
// still writes beside the photo.
TEST_F(PolygonFileWindow, SaveAsCancelledWritesNothing) {
    Write("a.jpg");
    Start("a.jpg");
    Click({5, 5});
    const QString title = Form->windowTitle();
    const QStringList before = Listing(Folder.Path());
    Dialogs.Pick(QString());
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_TRUE(Dialogs.Seen()[0].FileDialog);
    EXPECT_EQ(Listing(Folder.Path()), before);
    EXPECT_EQ(Form->windowTitle(), title);
    EXPECT_TRUE(Form->isWindowModified());
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(PointsOf(Parsed(ReadFile(Path("a.json"))), 0), Centres({{5, 5}}));
    EXPECT_FALSE(Form->isWindowModified());
}

// With Show/draw polygon off Ctrl+V pastes nothing: the vertices stay, and nothing is there to
// take back once it is on again.
TEST_F(PolygonFileWindow, PasteWithThePolygonHiddenPastesNothing) {
    Write("a.jpg");
    Start("a.jpg");
    Click({5, 5});
    Click({9, 9});
    auto* data = new QMimeData;
    data->setText(QStringLiteral("10,20\n30,40\n"));
    QGuiApplication::clipboard()->setMimeData(data);
    Form->ShowPolygonCB->setFocus();
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    ASSERT_FALSE(Form->ShowPolygonCB->isChecked());
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Listed(Form->Vertices()), "5,5 9,9");
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    ASSERT_TRUE(Form->ShowPolygonCB->isChecked());
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Listed(Form->Vertices()), "5,5") << "the last click is what Ctrl+Z takes back";
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
}

// A start with no argument is the program as it always was: an Image.json beside Image.jpg is
// not read, and the title stays "Form1".
TEST_F(PolygonFileWindow, AStartWithNoArgumentReadsNoImageJson) {
    Folder.Write(Jpeg(40, 30));
    QByteArray document = kOthers;
    document.replace(R"("imagePath": "roof.jpg")", R"("imagePath": "Image.jpg")");
    Write("Image.json", document);
    Form = std::make_unique<TForm1>();
    Show();
    EXPECT_EQ(Width(), 40);
    EXPECT_TRUE(Form->Vertices().Empty());
    EXPECT_EQ(Form->windowTitle(), "Form1");
    EXPECT_TRUE(Dialogs.Seen().empty()) << Dialogs.Texts().join(" | ").toStdString();
    EXPECT_EQ(ReadFile(Path("Image.json")), document);
}

// polymark x.json: a document that names no photo says so in a box and opens none; one that
// names it with Windows' separators, as labelme on Windows writes it, opens it on Linux too.
TEST_F(PolygonFileWindow, APolygonFileNamesItsPhotoOrSaysItDoesNot) {
    QByteArray nameless = kOthers;
    nameless.replace(R"("imagePath": "roof.jpg",)", "");
    Write("nameless.json", nameless);
    Start("nameless.json");
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    const QString said = Dialogs.Seen()[0].Text;
    EXPECT_TRUE(said.startsWith("Cannot read the polygon file \"") &&
                said.contains(QDir::toNativeSeparators(QStringLiteral("/nameless.json\". "))) &&
                said.contains("It names no photo (\"imagePath\")"))
        << said.toStdString();
    EXPECT_EQ(Form->Background(), nullptr);
    EXPECT_EQ(ReadFile(Path("nameless.json")), nameless);
    Form.reset();

    ASSERT_TRUE(QDir(Folder.Path()).mkpath("photos") && QDir(Folder.Path()).mkpath("marks"));
    Write("photos/roof.jpg", Jpeg(40, 30));
    QByteArray windows = kOthers;
    windows.replace(R"("imagePath": "roof.jpg")", R"("imagePath": "..\\photos\\roof.jpg")");
    Write("marks/roof.json", windows);
    Start("marks/roof.json");
    EXPECT_EQ(Dialogs.Seen().size(), 1u) << Dialogs.Texts().join(" | ").toStdString();
    EXPECT_EQ(Shown(), "roof.jpg");
    EXPECT_EQ(Width(), 40);
    EXPECT_EQ(Listed(Form->Vertices()), "5,6 30,6 18,25");
    Click({33, 20});
    Press(Qt::Key_S, Qt::ControlModifier);
    const QByteArray saved = ReadFile(Path("marks/roof.json"));
    EXPECT_TRUE(saved.contains(R"("imagePath": "..\\photos\\roof.jpg")")) << saved.toStdString();
    EXPECT_EQ(PointsOf(Parsed(saved), 1).size(), 4);
}

} // namespace
