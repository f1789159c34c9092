#include "AccessibilityRecorder.h"
#include "ErrorBoxWatcher.h"
#include "LinuxTool.h"
#include "PictureFolder.h"
#include "Pixels.h"
#include "RequiredTools.h"
#include "RsvgRender.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"
#include "toolkit/widgets/Application.h"

#include <QClipboard>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

// The comma expression makes the registration a side effect of initialising this constant, so it
// has run before a fixture builds its form.
const bool JpegRegistered = (RegisterJpegFormat(), true);

// A file that can't be opened gives an empty array and no error here.
QByteArray SampleImage() {
    QFile file(QStringLiteral(POLYMARK_SAMPLE_IMAGE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The main window with the sample picture, taking keys as the user types them into whichever
// control has the focus.
class EditKeysTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the folder exists before the form
    // that needs its picture, and the folder and recorder outlive the form.
    TPictureFolder Folder{SampleImage()};
    TAccessibilityRecorder Recorder;
    std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        // No load is requested in between, so the picture has to be there once the form is
        // constructed.
        ASSERT_NE(Form->Background(), nullptr) << "the sample picture loads";
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Key() sends to the application's focus widget, which exists only while a window is
        // active, hence the wait for activation.
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QGuiApplication::clipboard()->clear();
    }
    // Takes paint box coordinates. The real cursor is moved as well as the event sent, so code
    // that asks for the cursor position sees the same point as the click.
    void ClickAt(QPoint local) {
        QCursor::setPos(Form->PaintBox->mapToGlobal(local));
        QTest::mouseClick(Form->PaintBox, Qt::LeftButton, {}, local);
    }
    void Key(QKeyCombination key) {
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    // The vertices as "x,y x,y".
    std::string Listed() const {
        QStringList listed;
        for (const TPoint& p : Form->Vertices()) {
            listed += QStringLiteral("%1,%2").arg(p.X).arg(p.Y);
        }
        return listed.join(u' ').toStdString();
    }
    // How often the screen reader has been told that the picture's description changed.
    int Told() const { return Recorder.Count(Form->PaintBox, QAccessible::DescriptionChanged); }
    // The clipboard owns the returned data, so fetch it again after each copy or clear instead of
    // keeping the pointer.
    const QMimeData* Copied() const { return QGuiApplication::clipboard()->mimeData(); }
};

struct TKeyStep {
    QKeyCombination Key;
    const char* Left; // the vertices after the key
};

// The steps run in sequence from the vertices 10,10 50,20 30,40, each starting from what the one
// before left. Ctrl+Z and Backspace both take back; Ctrl+Y and Ctrl+Shift+Z both put back.
const TKeyStep kSteps[] = {
    {Qt::CTRL | Qt::Key_Z, "10,10 50,20"},
    {QKeyCombination(Qt::Key_Backspace), "10,10"},
    {Qt::CTRL | Qt::Key_Y, "10,10 50,20"},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "10,10 50,20 30,40"},
    {Qt::CTRL | Qt::Key_Y, "10,10 50,20 30,40"}, // nothing left to put back
    {QKeyCombination(Qt::Key_Backspace), "10,10 50,20"},
    {QKeyCombination(Qt::Key_Backspace), "10,10"},
    {QKeyCombination(Qt::Key_Backspace), ""},
    {QKeyCombination(Qt::Key_Backspace), ""}, // nothing left to take back
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "10,10"},
};

TEST_F(EditKeysTest, KeysTakeBackAndPutBackWhicheverControlHasTheFocus) {
    QWidget* const controls[] = {Form->ClearPolygonButton, Form->ShowConnectedCB,
                                 Form->ShowPolygonCB};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className() + std::string(" ") +
                     control->property("text").toString().toStdString());
        // Back to the start, so that the steps below are the only ones to take back.
        while (Form->Photo().CanUndo()) {
            Form->UndoShortcut(nullptr);
        }
        ClickAt({10, 10});
        ClickAt({50, 20});
        ClickAt({30, 40});
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        for (const TKeyStep& step : kSteps) {
            SCOPED_TRACE(QKeySequence(step.Key).toString().toStdString());
            const std::string before = Listed();
            const int told = Told();
            Key(step.Key);
            EXPECT_EQ(Listed(), step.Left);
            // Every change is told, and only a change.
            EXPECT_EQ(Told(), told + (Listed() != before));
        }
        EXPECT_EQ(QApplication::focusWidget(), control);
    }
    // The check box's own key is still its own.
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    EXPECT_FALSE(Form->ShowPolygonCB->isChecked());
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    EXPECT_TRUE(Form->ShowPolygonCB->isChecked());
}

TEST_F(EditKeysTest, OneTakeBackUndoesAClearEvenAfterANewVertex) {
    ClickAt({10, 10});
    ClickAt({50, 20});
    Form->ShowConnectedCB->setFocus();
    QTest::mouseClick(Form->ClearPolygonButton, Qt::LeftButton);
    ASSERT_EQ(Listed(), "");
    Key(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(Listed(), "10,10 50,20");
    Key(Qt::CTRL | Qt::Key_Y);
    EXPECT_EQ(Listed(), "") << "putting the clear back clears again";
    Key(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(Listed(), "10,10 50,20");

    QTest::mouseClick(Form->ClearPolygonButton, Qt::LeftButton);
    ClickAt({7, 8});
    Key(Qt::CTRL | Qt::Key_Z);
    Key(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(Listed(), "10,10 50,20") << "the clear is a step of its own";
}

TEST_F(EditKeysTest, WithThePolygonHiddenTheKeysDoNothing) {
    ClickAt({10, 10});
    ClickAt({50, 20});
    // Leaves 10,10 in the list and 50,20 waiting, so both directions would have something to do if
    // the keys weren't held back.
    Key(Qt::CTRL | Qt::Key_Z); // something to put back
    Form->ShowPolygonCB->setFocus();
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    ASSERT_FALSE(Form->ShowPolygonCB->isChecked());
    // Counted after the overlay is hidden, so whatever hiding it announces stays out of the
    // comparison further down.
    const int told = Told();
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Z, QKeyCombination(Qt::Key_Backspace),
                                      Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        Key(key);
        EXPECT_EQ(Listed(), "10,10");
    }
    // A clear while hidden empties the list as ever; taking it back waits for the overlay.
    Form->ClearPolygonButtonClick(Form->ClearPolygonButton);
    Key(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(Listed(), "");
    EXPECT_EQ(Told(), told + 1) << "only the clear is told";
    // Space shows the overlay again, and the clear made while it was hidden is still there to be
    // taken back and put back.
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    Key(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(Listed(), "10,10");
    Key(Qt::CTRL | Qt::Key_Y);
    EXPECT_EQ(Listed(), "");
}

// Ctrl+C puts every form on the clipboard, whatever the options show and wherever the focus
// is: the vertices as text, a labelme document and the overlay as SVG.
TEST_F(EditKeysTest, CopyPutsTheVerticesOnTheClipboardInThreeForms) {
    const TGraphic* picture = Form->Background();
    struct TCase {
        const char* Name;
        std::vector<QPoint> Clicks;
        bool Hidden;
        const char* Type; // nullptr: no shape
        const char* SvgShape;
    } const cases[] = {
        {"none", {}, false, nullptr, nullptr},
        {"one", {{10, 10}}, false, "point", "<circle"},
        {"two, hidden", {{10, 10}, {50, 20}}, true, "line", "<circle"},
        {"three", {{10, 10}, {50, 20}, {30, 40}}, false, "polygon", "<circle"},
    };
    // Runs parallel to the cases by index, so a new case needs an entry here too.
    QWidget* const focus[] = {Form->ClearPolygonButton, Form->ShowConnectedCB, Form->ShowPolygonCB,
                              Form->ClearPolygonButton};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // setChecked() doesn't emit clicked(), so the handler is called by hand. The third case
        // leaves the polygon hidden, and this shows it again before the next clicks.
        Form->ShowPolygonCB->setChecked(true);
        Form->ShowPolygonCBClick(Form->ShowPolygonCB);
        Form->ClearPolygonButtonClick(Form->ClearPolygonButton);
        for (QPoint at : c.Clicks) {
            ClickAt(at);
        }
        Form->ShowPolygonCB->setChecked(!c.Hidden);
        Form->ShowPolygonCBClick(Form->ShowPolygonCB);
        focus[i]->setFocus();
        // Emptied so that a copy that does nothing can't pass on the previous round's data.
        QGuiApplication::clipboard()->clear();
        Key(Qt::CTRL | Qt::Key_C);

        const QMimeData* copied = Copied();
        ASSERT_NE(copied, nullptr);
        // One line per vertex, each ended by a newline: two clicks give "10,10\n50,20\n", and none
        // gives an empty text.
        QString text;
        for (QPoint at : c.Clicks) {
            text += QStringLiteral("%1,%2\n").arg(at.x()).arg(at.y());
        }
        EXPECT_EQ(copied->text(), text);

        // Data that doesn't parse gives an empty object, so the checks below fail rather than
        // crash.
        const QJsonObject json = QJsonDocument::fromJson(copied->data("application/json")).object();
        EXPECT_EQ(json[QStringLiteral("imagePath")].toString(), QStringLiteral("Image.jpg"));
        EXPECT_EQ(json[QStringLiteral("imageWidth")].toInt(), picture->Width());
        EXPECT_EQ(json[QStringLiteral("imageHeight")].toInt(), picture->Height());
        const QJsonArray shapes = json[QStringLiteral("shapes")].toArray();
        // Without vertices the document still names the picture and its size, but its list of
        // shapes is empty.
        ASSERT_EQ(shapes.size(), c.Type ? 1 : 0) << copied->data("application/json").data();
        if (c.Type) {
            EXPECT_EQ(shapes[0][QStringLiteral("shape_type")].toString(),
                      QString::fromLatin1(c.Type));
            EXPECT_EQ(shapes[0][QStringLiteral("points")].toArray().size(),
                      qsizetype(c.Clicks.size()));
        }

        const QByteArray svg = copied->data("image/svg+xml");
        EXPECT_TRUE(svg.contains(QStringLiteral("width=\"%1px\" height=\"%2px\"")
                                     .arg(picture->Width())
                                     .arg(picture->Height())
                                     .toUtf8()))
            << svg.data();
        // One circle per vertex, also in the case where the overlay is hidden.
        EXPECT_EQ(svg.count("<circle"), qsizetype(c.Clicks.size())) << svg.data();
    }
    EXPECT_EQ(Listed(), "10,10 50,20 30,40") << "copying changes nothing";
}

// labelme opens the copied document saved beside the photo under its name, polygon in place;
// under Wine too, with the Linux side's labelme.
TEST_F(EditKeysTest, LabelmeOpensTheCopiedDocumentBesideThePhoto) {
    const QString python = QStringLiteral(POLYMARK_SYSTEM_PYTHON);
    if (python.isEmpty()) {
        POLYMARK_TOOL_MISSING("no Debian Python to run labelme's loader with");
    }
    ClickAt({10, 10});
    ClickAt({50, 20});
    ClickAt({30, 40});
    ClickAt({99, 98});
    Key(QKeyCombination(Qt::Key_Backspace));
    Form->ShowConnectedCB->setChecked(true);
    Form->ShowConnectedCBClick(Form->ShowConnectedCB);
    Key(Qt::CTRL | Qt::Key_C);
    const QString saved = QDir(Folder.Path()).filePath(QStringLiteral("Image.json"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Copied()->data("application/json"));
    file.close();

    std::string why;
    const std::optional<TLinuxToolRun> loader =
        RunLinuxTool(python, {QStringLiteral(POLYMARK_LABELME_LOAD), LinuxPath(saved)}, {}, why);
    if (!loader) {
        POLYMARK_TOOL_MISSING(why);
    }
    const QByteArray out = loader->Out;
    if (loader->ExitCode == 77) {
        POLYMARK_TOOL_MISSING(out.toStdString());
    }
    ASSERT_EQ(loader->ExitCode, 0) << loader->Err.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(read[QStringLiteral("imagePath")].toString(), QStringLiteral("Image.jpg"));
    EXPECT_EQ(read[QStringLiteral("size")].toArray(),
              (QJsonArray{Form->Background()->Width(), Form->Background()->Height()}));
    const QJsonArray shapes = read[QStringLiteral("shapes")].toArray();
    ASSERT_EQ(shapes.size(), 1) << out.toStdString();
    EXPECT_EQ(shapes[0][QStringLiteral("type")].toString(), QStringLiteral("polygon"));
    EXPECT_EQ(shapes[0][QStringLiteral("points")].toArray(),
              (QJsonArray{QJsonArray{10.5, 10.5}, QJsonArray{50.5, 20.5}, QJsonArray{30.5, 40.5}}));
}

// The copied SVG draws the shape the paint area shows: rendered by rsvg-convert, where it covers
// a pixel wholly in red or wholly in yellow the area shows that colour there, and where it
// leaves a pixel clear the area shows the picture alone, as it does with the polygon hidden.
// (Where red's edge lies over yellow, the two blend: those pixels are left out.)
TEST_F(EditKeysTest, TheCopiedSvgDrawsWhatThePaintAreaShows) {
    Form->ShowConnectedCB->setChecked(true);
    Form->ShowConnectedCBClick(Form->ShowConnectedCB);
    Form->FillPolygonCB->setChecked(true);
    Form->FillPolygonCBClick(Form->FillPolygonCB);
    ASSERT_TRUE(Form->FillPolygonCB->isEnabled() && Form->FillPolygonCB->isChecked());
    for (const QPoint at : {QPoint(20, 15), QPoint(180, 40), QPoint(120, 150), QPoint(30, 110)}) {
        ClickAt(at);
    }
    Key(Qt::CTRL | Qt::Key_C);
    std::string why;
    const std::optional<QImage> rendered = RenderedByRsvg(Copied()->data("image/svg+xml"), why);
    if (!rendered) {
        POLYMARK_TOOL_MISSING(why);
    }
    ASSERT_FALSE(rendered->isNull());
    const QImage svg = *rendered;
    const QImage shown = Form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Form->ShowPolygonCB->setChecked(false);
    Form->ShowPolygonCBClick(Form->ShowPolygonCB);
    const QImage alone = Form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(shown, alone);

    constexpr int kRounding = 3; // of 255, the renderer's
    int covered = 0, clear = 0;
    const QRect both = svg.rect() & shown.rect();
    for (int y = both.top(); y <= both.bottom(); ++y) {
        for (int x = both.left(); x <= both.right(); ++x) {
            const QRgb drawn = svg.pixel(x, y);
            const QRgb area = shown.pixel(x, y);
            const bool whole = qAlpha(drawn) >= 255 - kRounding;
            if (whole && qGreen(drawn) >= 255 - kRounding) {
                ASSERT_EQ(area, pixels::kYellow) << "at " << x << "," << y;
                ++covered;
            } else if (whole && qGreen(drawn) <= kRounding) {
                ASSERT_EQ(area, pixels::kRed) << "at " << x << "," << y;
                ++covered;
            } else if (qAlpha(drawn) <= kRounding) {
                ASSERT_EQ(area, alone.pixel(x, y)) << "at " << x << "," << y;
                ++clear;
            }
        }
    }
    // The polygon encloses 13 625 pixels of the area; most of the rest is clear.
    EXPECT_GT(covered, 10000);
    EXPECT_GT(clear, both.width() * both.height() / 2);
}

// A photo named on the command line: the labelme copy names that photo, by its file name
// alone, whatever folder it is in and though an Image.jpg lies in the current folder.
TEST(EditKeysNamedPhoto, TheLabelmeCopyNamesThePhotoOnTheCommandLine) {
    ASSERT_TRUE(JpegRegistered);
    const QByteArray sample = SampleImage();
    const TPictureFolder folder(sample);
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("photos")));
    QFile photo(folder.Path() + QStringLiteral("/photos/north wall.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    ASSERT_EQ(photo.write(sample), sample.size());
    photo.close();
    TForm1 form(photo.fileName());
    ASSERT_NE(form.Background(), nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const QPoint at : {QPoint(10, 10), QPoint(50, 20), QPoint(30, 40)}) {
        QCursor::setPos(form.PaintBox->mapToGlobal(at));
        QTest::mouseClick(form.PaintBox, Qt::LeftButton, {}, at);
    }
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    const QJsonObject json = QJsonDocument::fromJson(copied->data("application/json")).object();
    EXPECT_EQ(json[QStringLiteral("imagePath")].toString(), QStringLiteral("north wall.jpg"));
    const QJsonArray shapes = json[QStringLiteral("shapes")].toArray();
    ASSERT_EQ(shapes.size(), 1);
    EXPECT_EQ(shapes[0][QStringLiteral("shape_type")].toString(), QStringLiteral("polygon"));
}

// An open message box keeps its own keys: Ctrl+C there is the box's (on Windows it copies
// the box's message), and none of the window's.
TEST_F(EditKeysTest, AnOpenErrorBoxKeepsItsCtrlC) {
    ClickAt({10, 10});
    TErrorBoxWatcher watcher;
    // A value no copy produces: if the callback never runs, the comparison with an empty array
    // fails.
    QByteArray json = "unset";
    QString text;
    // Set before the box opens, as it runs while ShowException() is still showing it. It writes to
    // locals of this test, which are checked after that call returns.
    watcher.WhileShown = [&](const TErrorBoxWatcher::TSeen&) {
        QGuiApplication::clipboard()->clear();
        // Sent to the modal box itself instead of through Key(). With one vertex in the list, a
        // copy by the window would show up as JSON.
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = Copied();
        json = copied ? copied->data("application/json") : QByteArray();
        text = copied ? copied->text() : QString();
    };
    Application->ShowException(QStringLiteral("The picture went away"));
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(json, QByteArray());
#ifdef Q_OS_WIN
    EXPECT_TRUE(text.contains(QStringLiteral("The picture went away"))) << text.toStdString();
#else
    EXPECT_EQ(text, QString());
#endif
    // Back in the window, Ctrl+C is the window's again.
    QApplication::setActiveWindow(Form.get());
    // The box took the activation, and Key() needs the window to have it back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->ShowConnectedCB->setFocus();
    Key(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(Copied()->text(), QStringLiteral("10,10\n"));
}

} // namespace
