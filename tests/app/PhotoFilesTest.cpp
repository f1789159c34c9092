// Photos opened one after another in the same window: the title and its sign of unsaved
// changes, the question before unsaved vertices are left, Ctrl+O, drops, Page Down and Page Up,
// and the start that lets the user pick the photo.
#include "PhotoWindow.h"
#include "app/Arguments.h"
#include "app/PhotoFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The en dash with its spaces that stands between the photo's name and the program's in the title.
const QString kDash = QStringLiteral(" \u2013 ");

using PhotoFiles = TPhotoWindow;

// Digits are compared as numbers and letters without regard to case. The long pair has 20 and 21
// digits, more than a 64-bit integer can hold, so the order must not depend on converting the
// digits to one. "IMG_0009" comes before "IMG_10" because leading zeros do not count.
TEST(NaturalOrder, ComparesAsAFileManagerShows) {
    struct TCase {
        const char* Earlier;
        const char* Later;
    } const cases[] = {
        {"IMG_9.jpg", "IMG_10.jpg"},
        {"img_9.jpg", "IMG_10.jpg"},
        {"a.jpg", "B.jpg"},
        {"A.jpg", "b.jpg"},
        {"IMG_0009.jpg", "IMG_10.jpg"},
        {"x2y3.jpg", "x2y12.jpg"},
        {"x2.jpg", "x10a.jpg"},

        {"2.jpg", "a.jpg"},
        {"99999999999999999999.jpg", "100000000000000000000.jpg"},
        {"A1.jpg", "a01.jpg"}, // equal as read: the characters decide, so no two tie
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Earlier) + " < " + c.Later);
        EXPECT_LT(CompareNaturally(c.Earlier, c.Later), 0);
        // Sorting needs both directions to agree, and a name has to equal itself; a comparison
        // that fails either could put the photos in a different order from one sort to the next.
        EXPECT_GT(CompareNaturally(c.Later, c.Earlier), 0);
        EXPECT_EQ(CompareNaturally(c.Earlier, c.Earlier), 0);
    }
}

TEST(NaturalOrder, JpegNamesInAnyCase) {
    for (const char* name : {"a.jpg", "a.JPG", "a.Jpeg", "a.jpe", "a.JFIF", "dir.x/a.jpg"}) {
        EXPECT_TRUE(IsJpegName(name)) << name;
    }
    // Only the last ending counts, so "a.jpg.txt" is no JPEG, and "jpg" without a dot is a name
    // and not an ending.
    for (const char* name : {"a.png", "a.json", "jpg", "a.jpg.txt", "a"}) {
        EXPECT_FALSE(IsJpegName(name)) << name;
    }
    const QStringList patterns = JpegPatterns();
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"}) {
        EXPECT_TRUE(patterns.contains(pattern)) << pattern;
    }
#ifdef Q_OS_LINUX
    // File names are case-sensitive here, so a pattern in small letters alone would hide photos
    // named in capitals.
    EXPECT_TRUE(patterns.contains("*.JPG") && patterns.contains("*.JFIF"));
#endif
}

TEST_F(PhotoFiles, TitleNamesThePhotoAndShowsUnsavedChanges) {
    Write("roof.jpg");
    Start("roof.jpg");
    // Qt puts an asterisk in place of the "[*]" while the window is marked as modified, but
    // windowTitle() returns the text with the mark still in it.
    EXPECT_EQ(Form->windowTitle(), "roof.jpg[*]" + kDash + "polymark");
    EXPECT_FALSE(Form->isWindowModified());
    Click({5, 5});
    Click({9, 7});
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Form->isWindowModified());
    Press(Qt::Key_Z, Qt::ControlModifier);
    // One of the two vertices is left after the first undo, so the photo still differs from the
    // state opened.
    EXPECT_TRUE(Form->isWindowModified());
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Form->isWindowModified()) << "taken back to the state opened";
    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(Form->isWindowModified());
    Form->ClearPolygonButton->click();
    Settle();
    // There are more steps behind the window now than when it opened, yet it counts as unmodified:
    // the state is what matters, not how many edits led to it.
    EXPECT_FALSE(Form->isWindowModified()) << "cleared is again the state opened";
    EXPECT_TRUE(Dialogs.Seen().empty());
}

TEST_F(PhotoFiles, WithoutAPhotoNamedTheTitleStaysAndClosingNeverAsks) {
    // The picture has to be written before the form is built, as the form loads it in its
    // constructor.
    Folder.Write(Jpeg(20, 10));
    Form = std::make_unique<TForm1>();
    Show();
    Click({5, 5});
    EXPECT_EQ(Form->windowTitle(), "Form1");
    EXPECT_FALSE(Form->isWindowModified());
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Dialogs.Seen().empty());
}

// Leaving Image.jpg for another photo asks as leaving any photo does: nothing is dropped
// silently.
TEST_F(PhotoFiles, WithoutAPhotoNamedLeavingItForAnotherAsks) {
    Folder.Write(Jpeg(20, 10));
    Write("next.jpg", Jpeg(30, 10));
    Form = std::make_unique<TForm1>();
    Show();
    Click({5, 5});
    // The answer is set beforehand because the question comes up, and is answered, while the key
    // press is being handled.
    Dialogs.Answer(QMessageBox::Cancel);
    Press(Qt::Key_PageDown);
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_EQ(Shown(), "Image.jpg");
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    Dialogs.Answer(QMessageBox::Save);
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), "next.jpg");
    // Save writes the vertices beside the photo, under its name with the ending .json, before the
    // next photo is opened.
    EXPECT_TRUE(QFileInfo::exists(Path("Image.json")));
    EXPECT_EQ(Form->windowTitle(), "next.jpg[*]" + kDash + "polymark");
}

// Closing with unsaved vertices asks; only Discard lets the window go.
TEST_F(PhotoFiles, ClosingWithUnsavedVerticesAsks) {
    struct TCase {
        const char* Name;
        QMessageBox::StandardButton Answer; // NoButton: Escape
        bool Closes;
    } const cases[] = {
        {"Escape keeps the window", QMessageBox::NoButton, false},
        {"Cancel keeps the window", QMessageBox::Cancel, false},
        {"Discard closes it", QMessageBox::Discard, true},
    };
    Write("roof.jpg");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Start("roof.jpg");
        Click({5, 5});
        Click({7, 9});
        Dialogs.Answer(c.Answer);
        // The watcher keeps what it saw over all the cases, so each case compares with the count
        // at its own start.
        const std::size_t before = Dialogs.Seen().size();
        EXPECT_EQ(Form->close(), c.Closes);
        ASSERT_EQ(Dialogs.Seen().size(), before + 1);
        const TDialogWatcher::TSeen& asked = Dialogs.Seen().back();
        EXPECT_EQ(asked.Buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_TRUE(asked.Text.contains("roof.jpg")) << asked.Text.toStdString();
        EXPECT_EQ(Form->isVisible(), !c.Closes);
        // Closing only hides the window. The form object lives on, so even after Discard its
        // vertices and its photo can still be read.
        EXPECT_EQ(Form->Vertices().Length(), 2u);
        EXPECT_EQ(Width(), 40);
    }
}

// Page Down and Page Up walk the folder's JPEGs in a file manager's order, whatever has the
// focus, and stop at the ends; a photo that fails is shown as none, and the walk goes on.
TEST_F(PhotoFiles, PageDownAndUpWalkTheFolderInNaturalOrder) {
    Write("IMG_10.jpg", Jpeg(10, 10));
    Write("IMG_9.jpg", Jpeg(9, 9));
    Write("img_2.JPEG", Jpeg(2, 2));
    Write("IMG_1.jfif", Jpeg(1, 1));
    Write("IMG_11.jpe", "not a JPEG at all");
    Write("IMG_12.jpg", Jpeg(12, 12));
    Write("IMG_3.png", Jpeg(3, 3));
    Write("IMG_4.json", "{}");
    Start("IMG_1.jfif");
    // A check box has the focus, to show that the keys reach the window and are not lost in the
    // control.
    Form->ShowConnectedCB->setFocus();
    const QStringList walk = {"IMG_1.jfif", "img_2.JPEG", "IMG_9.jpg",
                              "IMG_10.jpg", "IMG_11.jpe", "IMG_12.jpg"};
    // Paired with the names by index; 0 stands for the photo that fails, which leaves no picture.
    const QList<int> widths = {1, 2, 9, 10, 0, 12};
    // Starts at 1 because the window already shows the first photo.
    for (qsizetype i = 1; i < walk.size(); ++i) {
        Press(Qt::Key_PageDown);
        EXPECT_EQ(Shown(), walk[i]);
        EXPECT_EQ(Width(), widths[i]) << walk[i].toStdString();
        EXPECT_EQ(Form->windowTitle(), walk[i] + "[*]" + kDash + "polymark");
    }
    // Counted before the way back, which passes the failing photo again.
    ASSERT_EQ(Dialogs.Seen().size(), 1u) << "the photo that fails has its box";
    EXPECT_TRUE(Dialogs.Seen()[0].Text.startsWith("JPEG error #"))
        << Dialogs.Seen()[0].Text.toStdString();
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), "IMG_12.jpg") << "nothing after the last";
    // Of the six names the last, at index 5, is showing, so the first Page Up must reach index 4,
    // the photo that fails, and the walk ends at index 0.
    for (qsizetype i = walk.size() - 2; i >= 0; --i) {
        Press(Qt::Key_PageUp);
        EXPECT_EQ(Shown(), walk[i]);
    }
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Shown(), "IMG_1.jfif") << "nothing before the first";
}

// Another photo opens as a start with it: none of the last one's vertices, at 100 % from the
// top-left; with unsaved vertices it asks first, and Cancel keeps everything.
TEST_F(PhotoFiles, AnotherPhotoOpensAsAStartAndAsksFirst) {
    Write("a.jpg", Jpeg(2000, 1500));
    Write("b.jpg", Jpeg(30, 20));
    Start("a.jpg");
    Press(Qt::Key_Plus, Qt::ControlModifier);
    Click({400, 300});
    const TView zoomed = Form->PaintBox->View();
    // Makes sure the zoom really changed. If the view were still the natural one, the later checks
    // that it is kept and then reset would prove nothing.
    ASSERT_FALSE(zoomed.Natural());
    Dialogs.Answer(QMessageBox::Cancel);
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), "a.jpg");
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    // Cancel must leave the view alone as well as the photo and its vertices.
    EXPECT_EQ(Form->PaintBox->View().Zoom, zoomed.Zoom);
    Dialogs.Answer(QMessageBox::Discard);
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), "b.jpg");
    EXPECT_EQ(Width(), 30);
    EXPECT_TRUE(Form->Vertices().Empty());
    // The zoom belongs to the photo that was left and is not carried over to the next.
    EXPECT_TRUE(Form->PaintBox->View().Natural());
    EXPECT_FALSE(Form->isWindowModified());
    EXPECT_EQ(Form->PaintBox->accessibleName(), "b.jpg");
    // One question for each attempt to leave, and none from opening the photo itself.
    ASSERT_EQ(Dialogs.Seen().size(), 2u);
}

TEST_F(PhotoFiles, ADroppedJpegOpensAndAnythingElseIsRefused) {
    Write("a.jpg", Jpeg(20, 20));
    Write("b.JPG", Jpeg(30, 20));
    Write("c.png", Jpeg(40, 20));
    Start("a.jpg");
    Click({3, 3});
    // There is an unsaved vertex, yet the only box is the refusal: a file that cannot be opened
    // must not first make the user decide about the vertices. The file holds a real JPEG, so it is
    // refused by its name.
    Drop(Path("c.png"));
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_EQ(Dialogs.Seen()[0].Text,
              "Cannot open \"" + QDir::toNativeSeparators(Path("c.png")) +
                  "\". polymark opens JPEG photos: .jpg, .jpeg, .jpe and .jfif files.");
    EXPECT_EQ(Shown(), "a.jpg");
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    Dialogs.Answer(QMessageBox::Discard);
    // The ending in capitals is accepted, and now the question about the unsaved vertex does come
    // up and is answered with Discard.
    Drop(Path("b.JPG"));
    EXPECT_EQ(Shown(), "b.JPG");
    EXPECT_EQ(Width(), 30);
}

TEST_F(PhotoFiles, CtrlOOpensThePhotoPickedInTheOpenDialog) {
    Write("a.jpg", Jpeg(20, 20));
    Write("b.jpeg", Jpeg(30, 20));
    Start("a.jpg");
    // No file was picked beforehand, so the dialog is cancelled. No vertices were added either, so
    // the dialog is the only thing seen.
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_TRUE(Dialogs.Seen()[0].FileDialog);
    EXPECT_TRUE(Dialogs.Seen()[0].Text.contains("*.jpg *.jpeg *.jpe *.jfif"))
        << Dialogs.Seen()[0].Text.toStdString();
    EXPECT_EQ(Shown(), "a.jpg") << "cancelled: nothing changes";
    // Has to be set before the key press, which opens the dialog and uses the pick before it
    // returns.
    Dialogs.Pick(Path("b.jpeg"));
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Shown(), "b.jpeg");
    EXPECT_EQ(Width(), 30);
}

TEST(ChooseOption, IsReadAnywhereBeforeTheEndOfOptions) {
    struct TCase {
        QStringList Arguments;
        bool Choose;
        QString Picture;
    } const cases[] = {
        {{"--choose"}, true, ""},
        {{"--choose", "a.jpg"}, true, "a.jpg"},
        {{"a.jpg", "--choose"}, true, "a.jpg"},
        {{"--", "--choose"}, false, "--choose"},
        {{"a.jpg"}, false, "a.jpg"},
        {{}, false, ""},
    };
    // The option may stand before or after the picture. After "--" the same word is no longer an
    // option but the picture's name, so Choose stays false.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TArguments parsed = ParseArguments(c.Arguments);
        EXPECT_EQ(parsed.Action, TArguments::TAction::Run) << parsed.Problem.toStdString();
        EXPECT_EQ(parsed.Choose, c.Choose);
        EXPECT_EQ(parsed.Picture, c.Picture);
    }
    // Two pictures are one too many, with or without the option, so the arguments are refused.
    EXPECT_EQ(ParseArguments({"--choose", "a.jpg", "b.jpg"}).Action, TArguments::TAction::Refuse);
    EXPECT_TRUE(HelpText().contains("--choose"));
}

// polymark --choose: "Image.jpg" when there is one, else the photo picked; none picked, the
// window is empty, with no box.
TEST_F(PhotoFiles, ChooseOpensThePickedPhotoOrAnEmptyWindow) {
    ASSERT_TRUE(PhotoWindowJpegRegistered);
    Write("picked.jpg", Jpeg(30, 20));
    // The tag picks the constructor that may ask for a photo; the one without arguments, used in
    // other tests, looks for "Image.jpg" and asks for nothing.
    Form = std::make_unique<TForm1>(TForm1::TChoose{});
    Show();
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_TRUE(Dialogs.Seen()[0].FileDialog);
    // No picture is loaded, and the count of one above shows that cancelling the dialog brings no
    // error box after it.
    EXPECT_EQ(Form->Background(), nullptr);
    EXPECT_EQ(Form->windowTitle(), "polymark[*]");
    // The old window is gone before the next is built, so each part begins as a fresh start of the
    // program.
    Form.reset();

    Dialogs.Pick(Path("picked.jpg"));
    Form = std::make_unique<TForm1>(TForm1::TChoose{});
    Show();
    // The count runs on from the first part: one dialog there and one here.
    ASSERT_EQ(Dialogs.Seen().size(), 2u);
    EXPECT_EQ(Shown(), "picked.jpg");
    EXPECT_EQ(Width(), 30);
    Form.reset();

    // From here on the folder has an "Image.jpg", which takes precedence over asking, so the count
    // of dialogs must stay at two.
    Folder.Write(Jpeg(20, 10));
    Form = std::make_unique<TForm1>(TForm1::TChoose{});
    Show();
    EXPECT_EQ(Dialogs.Seen().size(), 2u) << "with an Image.jpg there is nothing to pick";
    // The title is that of a start without a photo named: with "Image.jpg" found, the option
    // changes nothing.
    EXPECT_EQ(Form->windowTitle(), "Form1");
    EXPECT_EQ(Width(), 20);
}

// Page Up asks before it leaves unsaved work, as Page Down does: Cancel keeps the photo and its
// vertices, Discard goes on.
TEST_F(PhotoFiles, PageUpAsksBeforeItLeavesUnsavedWork) {
    Write("a.jpg", Jpeg(20, 20));
    Write("b.jpg", Jpeg(30, 20));
    Start("b.jpg");
    Click({5, 5});
    Dialogs.Answer(QMessageBox::Cancel);
    Press(Qt::Key_PageUp);
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    EXPECT_EQ(Dialogs.Seen()[0].Buttons,
              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(Shown(), "b.jpg");
    EXPECT_EQ(Form->Vertices().Length(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Path("b.json")));
    Dialogs.Answer(QMessageBox::Discard);
    Press(Qt::Key_PageUp);
    ASSERT_EQ(Dialogs.Seen().size(), 2u);
    EXPECT_EQ(Shown(), "a.jpg");
    EXPECT_TRUE(Form->Vertices().Empty());
    EXPECT_FALSE(QFileInfo::exists(Path("b.json")));
}

// Ctrl+O after a --choose whose dialog was cancelled: the window with no photo opens one as
// any window does.
TEST_F(PhotoFiles, CtrlOAfterACancelledChooseOpensThePhotoPicked) {
    ASSERT_TRUE(PhotoWindowJpegRegistered);
    Write("picked.jpg", Jpeg(30, 20));
    Form = std::make_unique<TForm1>(TForm1::TChoose{});
    Show();
    ASSERT_EQ(Dialogs.Seen().size(), 1u);
    ASSERT_EQ(Form->Background(), nullptr);
    Dialogs.Pick(Path("picked.jpg"));
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Dialogs.Seen().size(), 2u);
    EXPECT_TRUE(Dialogs.Seen()[1].FileDialog);
    EXPECT_EQ(Shown(), "picked.jpg");
    EXPECT_EQ(Width(), 30);
    EXPECT_EQ(Form->windowTitle(), "picked.jpg[*]" + kDash + "polymark");
}

} // namespace

namespace {

// --choose with no photo picked leaves an empty window; its vertices unsaved, Save in the
// question on closing offers the save dialog, as Ctrl+S does there: cancelled, the window stays
// and nothing is written; a file named, it is written and the window closes.
TEST_F(PhotoFiles, SaveOnClosingAnEmptyWindowAsksForTheFile) {
    Form = std::make_unique<TForm1>(TForm1::TChoose{});
    Show();
    ASSERT_EQ(Dialogs.Seen().size(), 1u) << "the open dialog, cancelled";
    Click({5, 6});
    ASSERT_EQ(Form->Vertices().Length(), 1u);
    Dialogs.Answer(QMessageBox::Save);
    EXPECT_FALSE(Form->close()) << "a save cancelled keeps the window";
    ASSERT_EQ(Dialogs.Seen().size(), 3u) << Dialogs.Texts().join(" | ").toStdString();
    EXPECT_FALSE(Dialogs.Seen()[1].FileDialog);
    EXPECT_TRUE(Dialogs.Seen()[2].FileDialog) << "Save offers the save dialog";
    EXPECT_TRUE(QDir(Folder.Path()).entryList({"*.json"}, QDir::Files).isEmpty());
    EXPECT_TRUE(Form->isVisible());

    Dialogs.Answer(QMessageBox::Save);
    Dialogs.Pick(Path("mine.json"));
    EXPECT_TRUE(Form->close());
    const QJsonObject saved = QJsonDocument::fromJson(ReadFile(Path("mine.json"))).object();
    EXPECT_EQ(saved["shapes"].toArray().at(0)["points"].toArray(),
              (QJsonArray{QJsonArray{5.5, 6.5}}));
}

} // namespace
