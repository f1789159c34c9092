// The polygon kept beside its photo and the photos of a folder, with real keys: Ctrl+S and
// Ctrl+Shift+S, the title's * while unsaved, the photo opened again with its polygon and another
// tool's shapes, the question on closing,
// Ctrl+V, Page Down in a file manager's order, and the start from the applications menu.
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using TPoints = std::vector<QPoint>;

class FilesTest : public ProgramTest {
protected:
    QTemporaryDir Photos;

    QString Path(const QString& name) const { return Photos.filePath(name); }
    bool AddPhoto(const QString& name) const { return QFile::copy(SamplePicture(), Path(name)); }
    // The path as the program is given it: under Wine, a Windows path to the same file.
    QString Given(const QString& name) const {
        return UnderWine() ? QStringLiteral("Z:") + QString(Path(name)).replace('/', '\\')
                           : Path(name);
    }
    // Starts the program on the photo, found by its title.
    bool StartOn(const QString& name) {
        Arguments = {Given(name)};
        WindowTitle = TitleOf(name);
        return StartProgram(QString());
    }
    enum class TStar { Either, Shown, Absent };
    // The window's title for the photo: its name, then `*` while the polygon is unsaved.
    static QString TitleOf(const QString& name, TStar star = TStar::Either) {
        const char* mark = star == TStar::Either ? "\\*? " : star == TStar::Shown ? "\\* " : " ";
        return QStringLiteral("^") + QRegularExpression::escape(name) + QString::fromLatin1(mark);
    }
    bool TitleIs(const QString& name, TStar star = TStar::Either) const {
        return !Desktop->WindowsNamed(TitleOf(name, star), true).isEmpty();
    }
    // The program's question or message box, which carries the program's name.
    QStringList Boxes() const { return Desktop->WindowsNamed(QStringLiteral("^polymark$"), true); }

    // The points of the file's polygon (its shape labelled as polymark labels one, or the
    // first polygon), once the file holds a document with `count` of them.
    QJsonArray WaitForSaved(const QString& name, int count, QJsonObject* document = nullptr) {
        QJsonArray points;
        PollUntil([&] {
            QFile file(Path(name));
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            const QJsonObject read = QJsonDocument::fromJson(file.readAll()).object();
            for (const QJsonValue& shape : read[QStringLiteral("shapes")].toArray()) {
                if (shape[QStringLiteral("shape_type")].toString() == QStringLiteral("polygon") ||
                    shape[QStringLiteral("shape_type")].toString() == QStringLiteral("line") ||
                    shape[QStringLiteral("shape_type")].toString() == QStringLiteral("point")) {
                    points = shape[QStringLiteral("points")].toArray();
                    break;
                }
            }
            if (document != nullptr) {
                *document = read;
            }
            return points.size() == count;
        });
        return points;
    }
    static QJsonArray Centres(const TPoints& pixels) {
        QJsonArray points;
        for (const QPoint& p : pixels) {
            points.append(QJsonArray{p.x() + 0.5, p.y() + 0.5});
        }
        return points;
    }
};

// Another tool's file beside the photo: its polygon opens, a vertex is added and saved with
// Ctrl+S, and the other shapes are written back as they were.
TEST_F(FilesTest, SaveReopenAndKeepTheOtherShapes) {
    ASSERT_TRUE(AddPhoto(QStringLiteral("roof.jpg")));
    const QByteArray other =
        R"({"version": "5.1.1", "flags": {}, "shapes": [)"
        R"({"label": "door", "points": [[10.25, 2], [20, 8.75]], "shape_type": "rectangle"},)"
        R"({"label": "roof", "points": [[60.5, 40.5], [260.5, 60.5], [200.5, 250.5]],)"
        R"( "shape_type": "polygon"}], "imagePath": "roof.jpg", "imageData": null,)"
        R"( "imageHeight": 320, "imageWidth": 320})";
    {
        QFile file(Path(QStringLiteral("roof.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(other) == other.size());
    }
    ASSERT_TRUE(StartOn(QStringLiteral("roof.jpg")));
    EXPECT_TRUE(TitleIs(QStringLiteral("roof.jpg"), TStar::Absent)) << "opened as it was saved";
    TPoints shown;
    AddVertices(shown, {{100, 280}});
    EXPECT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("roof.jpg"), TStar::Shown); }))
        << "the title shows no * for the unsaved vertex";
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+s")}));
    QJsonObject saved;
    EXPECT_EQ(WaitForSaved(QStringLiteral("roof.json"), 4, &saved),
              Centres({{60, 40}, {260, 60}, {200, 250}, {100, 280}}));
    EXPECT_EQ(saved[QStringLiteral("shapes")].toArray().first()[QStringLiteral("label")],
              QStringLiteral("door"));
    QFile file(Path(QStringLiteral("roof.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(R"("points": [[10.25, 2], [20, 8.75]])"));
    // Saved, the title shows no change.
    EXPECT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("roof.jpg"), TStar::Absent); }));
    EXPECT_FALSE(TitleIs(QStringLiteral("roof.jpg"), TStar::Shown));
}

// Ctrl+Shift+S: the save dialog, the name typed into it, the file written there; Ctrl+S then
// writes that file again, and nothing beside the photo.
TEST_F(FilesTest, SaveAsWritesTheFileNamedAndCtrlSKeepsWritingIt) {
    ASSERT_TRUE(AddPhoto(QStringLiteral("a.jpg")));
    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    TPoints shown;
    AddVertices(shown, {{60, 40}});
    ASSERT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("a.jpg"), TStar::Shown); }));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+shift+s")}));
    QStringList dialog;
    ASSERT_TRUE(PollUntil([&] {
        dialog = Boxes();
        return !dialog.isEmpty() && Desktop->ActiveWindow() == dialog.front();
    })) << "no save dialog came up with the keys";
    // The proposed name selected whole, then replaced by the one typed.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("End"), QStringLiteral("shift+Home")}));
    ASSERT_TRUE(Desktop->Run(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"),
                              QStringLiteral("10"), Given(QStringLiteral("mine.json"))}));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Return")}));
    QJsonObject saved;
    EXPECT_EQ(WaitForSaved(QStringLiteral("mine.json"), 1, &saved), Centres(shown));
    EXPECT_EQ(saved[QStringLiteral("imagePath")].toString(), QStringLiteral("a.jpg"));
    EXPECT_TRUE(PollUntil([&] { return Boxes().isEmpty(); }));
    EXPECT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("a.jpg"), TStar::Absent); }))
        << "saved, the title still shows a *";
    // A click for the next vertex, which also gives the window the keys again where the
    // dialog's end did not (Wine's own dialog leaves no window active under this desktop's
    // window manager).
    AddVertices(shown, {{200, 90}});
    ASSERT_TRUE(PollUntil([&] { return Desktop->ActiveWindow() == Window; }));
    ASSERT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("a.jpg"), TStar::Shown); }));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+s")}));
    EXPECT_EQ(WaitForSaved(QStringLiteral("mine.json"), 2), Centres(shown));
    EXPECT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("a.jpg"), TStar::Absent); }));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.json"))));
}

// Closing with an unsaved vertex asks; Escape keeps the window and the vertex, and Return
// (Save) saves it and closes.
TEST_F(FilesTest, ClosingAsksEscapeKeepsAndSaveCloses) {
    ASSERT_TRUE(AddPhoto(QStringLiteral("a.jpg")));
    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    TPoints shown;
    AddVertices(shown, {{60, 40}, {200, 90}});
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(PollUntil([&] { return !Boxes().isEmpty(); })) << "no question came up";
    const QString box = Boxes().front();
    ASSERT_TRUE(PollUntil([&] { return Desktop->ActiveWindow() == box; }))
        << "the question does not have the keys";
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(PollUntil([&] { return Boxes().isEmpty(); })) << "Escape left the question up";
    EXPECT_EQ(Program.state(), QProcess::Running);
    ASSERT_TRUE(PollUntil([&] { return Desktop->ActiveWindow() == Window; }));
    EXPECT_EQ(WaitForDots(shown), "") << "the window keeps its vertices";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.json"))));

    ASSERT_TRUE(Desktop->Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(PollUntil([&] { return !Boxes().isEmpty(); })) << "no question came up";
    const QString again = Boxes().front();
    ASSERT_TRUE(PollUntil([&] { return Desktop->ActiveWindow() == again; }));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Return")}));
    EXPECT_TRUE(WaitForExit()) << "Save did not close the window";
    EXPECT_EQ(WaitForSaved(QStringLiteral("a.json"), 2), Centres(shown));
}

// Ctrl+V takes text of X,Y lines from the clipboard as one step, which Ctrl+Z takes back.
TEST_F(FilesTest, PasteAndTakeItBack) {
    ASSERT_TRUE(AddPhoto(QStringLiteral("a.jpg")));
    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    TPoints shown;
    AddVertices(shown, {{30, 30}});
    const QString text = Path(QStringLiteral("pasted.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("100,50\n250.7 80\n180\t260\n");
    }
    ASSERT_TRUE(Desktop->Run(
        QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), text}));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+v")}));
    EXPECT_EQ(WaitForDots({{100, 50}, {250, 80}, {180, 260}}), "");
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+s")}));
    EXPECT_EQ(WaitForSaved(QStringLiteral("a.json"), 3),
              Centres({{100, 50}, {250, 80}, {180, 260}}));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+z")}));
    EXPECT_EQ(WaitForDots(shown), "");
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+s")}));
    EXPECT_EQ(WaitForSaved(QStringLiteral("a.json"), 1), Centres(shown));
}

// Page Down and Page Up walk the folder's JPEGs in a file manager's order, and stop at its
// ends.
TEST_F(FilesTest, PageDownInNaturalOrder) {
    for (const char* name : {"IMG_10.jpg", "IMG_9.jpg", "img_2.JPG", "IMG_1.jpeg"}) {
        ASSERT_TRUE(AddPhoto(QString::fromLatin1(name)));
    }
    ASSERT_TRUE(StartOn(QStringLiteral("IMG_1.jpeg")));
    for (const char* next : {"img_2.JPG", "IMG_9.jpg", "IMG_10.jpg"}) {
        ASSERT_TRUE(Desktop->Keys({QStringLiteral("Next")}));
        EXPECT_TRUE(PollUntil([&] { return TitleIs(QString::fromLatin1(next)); }))
            << "Page Down did not open " << next;
    }
    // At the last photo Page Down does nothing: Page Up then goes to the one before it.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Next"), QStringLiteral("Prior")}));
    EXPECT_TRUE(PollUntil([&] { return TitleIs(QStringLiteral("IMG_9.jpg")); }));
}

// Started as the applications menu starts it, with no Image.jpg: the open dialog, and the
// photo typed into it opens.
TEST_F(FilesTest, TheMenuStartAsksForThePhoto) {
    ASSERT_TRUE(AddPhoto(QStringLiteral("picked.jpg")));
    Arguments = {QStringLiteral("--choose")};
    ASSERT_TRUE(Launch(QString()));
    QStringList dialog;
    ASSERT_TRUE(PollUntil([&] {
        dialog = Boxes();
        return !dialog.isEmpty() && Desktop->ActiveWindow() == dialog.front();
    })) << "no open dialog came up with the keys";
    ASSERT_TRUE(Desktop->Run(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"),
                              QStringLiteral("10"), Given(QStringLiteral("picked.jpg"))}));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("Return")}));
    WindowTitle = TitleOf(QStringLiteral("picked.jpg"));
    ASSERT_TRUE(WaitUntilShown());
    EXPECT_TRUE(Boxes().isEmpty());
}

} // namespace
