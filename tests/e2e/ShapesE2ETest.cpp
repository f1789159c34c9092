// Several shapes with real input: a vertex dragged, nudged, put on an edge and taken out in
// edit mode, a new polygon labelled in the label dialog, a shape hidden, all of it taken back
// and put back, saved, and read by labelme's own loader.
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The sample picture is 320 x 320, smaller than the paint area: shown at 100 % from its corner,
// so that a paint-area point is a picture pixel.
const QByteArray kShapes = R"({
  "version": "5.1.1",
  "flags": {},
  "shapes": [
    {"label": "roof", "points": [[60.5, 40.5], [260.5, 60.5], [200.7, 250.2]], "group_id": null, "shape_type": "polygon", "flags": {}},
    {"label": "door", "points": [[10.25, 2], [20, 8.75]], "group_id": 3, "shape_type": "rectangle", "flags": {}},
    {"label": "tree", "points": [[20.7, 200.3], [60, 200], [40, 260]], "group_id": null, "shape_type": "polygon", "flags": {}}
  ],
  "imagePath": "roof.jpg",
  "imageData": null,
  "imageHeight": 320,
  "imageWidth": 320
}
)";

class ShapesTest : public ProgramTest {
protected:
    QTemporaryDir Photos;

    QString Path(const QString& name) const { return Photos.filePath(name); }
    QString Given(const QString& name) const {
        return UnderWine() ? QStringLiteral("Z:") + QString(Path(name)).replace('/', '\\')
                           : Path(name);
    }
    bool Titled(const char* mark) const {
        return !Desktop
                    ->WindowsNamed(QStringLiteral("^roof\\.jpg") + QString::fromLatin1(mark), true)
                    .isEmpty();
    }
    bool Key(const QString& key) const { return Desktop->Keys({key}); }
};

TEST_F(ShapesTest, EditTakeBackPutBackSaveAndLabelmeReadsIt) {
    ASSERT_TRUE(QFile::copy(SamplePicture(), Path(QStringLiteral("roof.jpg"))));
    {
        QFile file(Path(QStringLiteral("roof.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kShapes) == kShapes.size());
    }
    Arguments = {Given(QStringLiteral("roof.jpg"))};
    WindowTitle = QStringLiteral("^roof\\.jpg");
    ASSERT_TRUE(StartProgram(QString()));
    ASSERT_TRUE(Titled(" "));

    // Edit mode: the roof's second vertex dragged from (260, 60) to (270, 70), then nudged a
    // pixel right.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+j")));
    ASSERT_TRUE(Desktop->Drag(ScreenOfPaint({260, 60}), ScreenOfPaint({270, 70})));
    ASSERT_TRUE(PollUntil([&] { return Titled("\\* "); })) << "the drag shows no *";
    ASSERT_TRUE(Key(QStringLiteral("Right")));
    // A vertex put on the edge from (60, 40) to (271, 70), which passes (165, 55), and dragged
    // up to (165, 25).
    ASSERT_TRUE(Desktop->Drag(ScreenOfPaint({165, 55}), ScreenOfPaint({165, 25})));
    // The first vertex chosen and taken out.
    ASSERT_TRUE(Desktop->Click(ScreenOfPaint({60, 40})));
    ASSERT_TRUE(Key(QStringLiteral("Delete")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+j")));

    // A new polygon, labelled "chair" in the label dialog.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+n")));
    for (const QPoint p : {QPoint(100, 150), QPoint(140, 150), QPoint(120, 190)}) {
        ClickPaint(p);
    }
    ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
    ASSERT_TRUE(PollUntil([&] {
        const QStringList dialog = Desktop->WindowsNamed(QStringLiteral("^polymark$"), true);
        return !dialog.isEmpty() && Desktop->ActiveWindow() == dialog.front();
    })) << "no label dialog came up with the keys";
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+a"), QStringLiteral("c"), QStringLiteral("h"),
                               QStringLiteral("a"), QStringLiteral("i"), QStringLiteral("r"),
                               QStringLiteral("Return")}));
    ASSERT_TRUE(PollUntil([&] {
        return Desktop->WindowsNamed(QStringLiteral("^polymark$"), true).isEmpty();
    })) << "the label dialog stayed";
    // A click on the window's margin, between the list of shapes and the picture, gives the
    // window the keys again where the dialog's end did not (under Wine, with this desktop's
    // window manager, no window may be active after it).
    ClickClient({135, 200});
    ASSERT_TRUE(PollUntil([&] { return Desktop->ActiveWindow() == Window; }));

    // The door made current by clicking inside it in edit mode, and hidden.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+j")));
    ASSERT_TRUE(Desktop->Click(ScreenOfPaint({15, 5})));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+j")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+h")));

    // Every step taken back: drag, nudge, insert, its drag, delete, new polygon, three
    // vertices, label and hide make 11; the title then shows the file unchanged.
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+z")));
    }
    EXPECT_TRUE(PollUntil([&] { return Titled(" "); })) << "taken back, still a *";
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+y")));
    }
    ASSERT_TRUE(PollUntil([&] { return Titled("\\* "); }));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(PollUntil([&] { return Titled(" "); })) << "not saved";
    // Kept in the build tree for a look: the shapes in their colours, the door hidden.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(POLYMARK_E2E_OUTPUT)));
    EXPECT_TRUE(ClientShot().save(QDir(QStringLiteral(POLYMARK_E2E_OUTPUT))
                                      .filePath(UnderWine() ? QStringLiteral("shapes-windows.png")
                                                            : QStringLiteral("shapes.png"))));

    QFile file(Path(QStringLiteral("roof.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QJsonArray shapes = QJsonDocument::fromJson(written).object()["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 4) << written.toStdString();
    // The vertices moved or added are their pixels' centres; the one no one moved keeps its
    // numbers; the shapes no one touched keep their bytes.
    EXPECT_EQ(
        shapes[0]["points"].toArray(),
        (QJsonArray{QJsonArray{165.5, 25.5}, QJsonArray{271.5, 70.5}, QJsonArray{200.7, 250.2}}));
    EXPECT_TRUE(written.contains(
        R"({"label": "door", "points": [[10.25, 2], [20, 8.75]], "group_id": 3, "shape_type": "rectangle", "flags": {}})"))
        << "a hidden shape is still the file's";
    EXPECT_TRUE(written.contains(
        R"({"label": "tree", "points": [[20.7, 200.3], [60, 200], [40, 260]], "group_id": null, "shape_type": "polygon", "flags": {}})"));
    EXPECT_EQ(shapes[3]["label"].toString(), QStringLiteral("chair"));
    EXPECT_EQ(
        shapes[3]["points"].toArray(),
        (QJsonArray{QJsonArray{100.5, 150.5}, QJsonArray{140.5, 150.5}, QJsonArray{120.5, 190.5}}));

    // labelme's own loader reads every shape where polymark drew it.
    const QString python = QStringLiteral(POLYMARK_SYSTEM_PYTHON);
    ASSERT_FALSE(python.isEmpty()) << "no Debian Python to run labelme's loader with";
    QProcess loader;
    loader.start(python,
                 {QStringLiteral(POLYMARK_LABELME_LOAD), Path(QStringLiteral("roof.json"))});
    ASSERT_TRUE(loader.waitForFinished(120'000));
    ASSERT_EQ(loader.exitCode(), 0) << loader.readAllStandardError().toStdString();
    const QJsonArray read =
        QJsonDocument::fromJson(loader.readAllStandardOutput()).object()["shapes"].toArray();
    ASSERT_EQ(read.size(), 4);
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]["points"].toArray(), shapes[i]["points"].toArray()) << i;
    }
}

} // namespace
