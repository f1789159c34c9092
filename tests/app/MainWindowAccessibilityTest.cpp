// The main window as a screen reader's bridge reads it through Qt, headless.
#include "AccessibilityRecorder.h"
#include "ErrorBoxWatcher.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QAccessible>
#include <QCursor>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The comma operator runs the registration while the globals are initialised, before a fixture
// builds a form, and then yields true for the constant.
const bool JpegRegistered = (RegisterJpegFormat(), true);

// A sample that cannot be read gives an empty array and no error here, so a wrong path shows only
// in the checks that expect the picture.
QByteArray SampleImage() {
    QFile file(QStringLiteral(POLYMARK_SAMPLE_IMAGE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string Text(QAccessibleInterface* node, QAccessible::Text which) {
    return node->text(which).toStdString();
}

// Members are built from top to bottom, and that order matters: the folder with the picture and
// the recorder must be there before the form, which loads its picture while it is constructed.
// They are destroyed in reverse, so the form goes first.
class MainWindowAccessibility : public ::testing::Test {
protected:
    TPictureFolder Folder{SampleImage()};
    TAccessibilityRecorder Recorder;
    std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Qt's accessibility cache owns the interface returned, so callers must not delete it.
    QAccessibleInterface* Window() const {
        return QAccessible::queryAccessibleInterface(Form.get());
    }
    QAccessibleInterface* Image() const {
        return QAccessible::queryAccessibleInterface(Form->PaintBox);
    }
    void ClickPaint(QPoint local) {
        QCursor::setPos(Form->PaintBox->mapToGlobal(local));
        QTest::mouseClick(Form->PaintBox, Qt::LeftButton, {}, local);
    }
    // A running total for the paint box alone. Tests take it before and after an action and
    // compare the two.
    int Told() const { return Recorder.Count(Form->PaintBox, QAccessible::DescriptionChanged); }
};

TEST_F(MainWindowAccessibility, TheTreeNamesTheWindowAndEveryControl) {
    QAccessibleInterface* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(Text(window, QAccessible::Name), "Form1");

    struct TNode {
        QAccessible::Role Role;
        const char* Name;
        bool Focusable;
        bool Checked;
        bool Disabled;
    };
    // In the order the window holds them; the tab order is the focus chain's business.
    const TNode wanted[] = {
        {QAccessible::Graphic, "Image.jpg", false, false, false},
        {QAccessible::Button, "Clear polygon", true, false, false},
        {QAccessible::CheckBox, "Show connected", true, false, false},
        {QAccessible::CheckBox, "Show/draw polygon", true, true, false},
        {QAccessible::CheckBox, "Fill polygon", true, false, true},
    };
    // This has to stop the test, since the loop below uses the child's index on the wanted rows
    // too and would read past them if there were more children.
    ASSERT_EQ(window->childCount(), int(std::size(wanted)));
    for (int i = 0; i < window->childCount(); ++i) {
        SCOPED_TRACE(wanted[i].Name);
        QAccessibleInterface* child = window->child(i);
        EXPECT_EQ(child->role(), wanted[i].Role);
        EXPECT_EQ(Text(child, QAccessible::Name), wanted[i].Name);
        EXPECT_EQ(bool(child->state().focusable), wanted[i].Focusable);
        EXPECT_EQ(bool(child->state().checked), wanted[i].Checked);
        EXPECT_EQ(bool(child->state().disabled), wanted[i].Disabled);
        // Walking up from a control must lead back to the form, as walking down from the form led
        // to the control.
        EXPECT_EQ(child->parent()->object(), Form.get());
    }
    EXPECT_EQ(Text(Image(), QAccessible::Description), "320 × 320 pixels; no vertices");
}

// The steps build on each other: every one starts from the state the last one left, so they cannot
// be reordered or run alone. "Fill polygon", for instance, can be clicked only because "Show
// connected" was checked just before it.
TEST_F(MainWindowAccessibility, TheDescriptionFollowsEveryChangeAndEachIsTold) {
    struct TStep {
        const char* What;
        std::function<void()> Act;
        const char* Wanted;
    };
    const TStep steps[] = {
        {"click",
         [&] {
             ClickPaint({40, 30});
         },
         "320 × 320 pixels; 1 vertex, as a dot; last vertex at 40, 30"},
        {"click",
         [&] {
             ClickPaint({200, 60});
         },
         "320 × 320 pixels; 2 vertices, as dots; last vertex at 200, 60"},
        // Outside the picture, still in the paint area.
        {"click",
         [&] {
             // The x of 400 is past the picture's 320 columns, and the vertex is still counted and
             // described by its own coordinates.
             ClickPaint({400, 300});
         },
         "320 × 320 pixels; 3 vertices, as dots; last vertex at 400, 300"},
        {"Show connected", [&] { QTest::mouseClick(Form->ShowConnectedCB, Qt::LeftButton); },
         "320 × 320 pixels; 3 vertices, connected; last vertex at 400, 300"},
        {"Fill polygon", [&] { QTest::mouseClick(Form->FillPolygonCB, Qt::LeftButton); },
         "320 × 320 pixels; 3 vertices, connected and filled; last vertex at 400, 300"},
        {"Show/draw polygon off", [&] { QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton); },
         "320 × 320 pixels; 3 vertices, hidden; last vertex at 400, 300"},
        {"Show/draw polygon on", [&] { QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton); },
         "320 × 320 pixels; 3 vertices, connected and filled; last vertex at 400, 300"},
        {"Clear polygon", [&] { QTest::mouseClick(Form->ClearPolygonButton, Qt::LeftButton); },
         "320 × 320 pixels; no vertices"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        const int before = Told();
        step.Act();
        EXPECT_EQ(Text(Image(), QAccessible::Description), step.Wanted);
        // Exactly one more is wanted: a change told to nobody and a change told twice both fail.
        EXPECT_EQ(Told(), before + 1);
    }
}

TEST_F(MainWindowAccessibility, AClickThatAddsNothingTellsNothing) {
    QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton);
    // Hiding the polygon changes the description and is told itself, so the count is taken after
    // it. What follows is then due to the click in the area alone.
    const int before = Told();
    ClickPaint({50, 50});
    EXPECT_EQ(Told(), before);
    EXPECT_EQ(Text(Image(), QAccessible::Description), "320 × 320 pixels; no vertices, hidden");
}

// The fixture would supply a picture, so this test stands without it and sets up a folder that has
// none. The watcher has to exist before the form, because the error box comes up while the form is
// constructed.
TEST(MainWindowAccessibilityWithoutPicture, SaysNoPictureIsShown) {
    TPictureFolder empty;
    TErrorBoxWatcher watcher;
    TForm1 form;
    ASSERT_EQ(watcher.Seen().size(), 1u) << "the missing picture's box";
    QAccessibleInterface* image = QAccessible::queryAccessibleInterface(form.PaintBox);
    // The name stays that of the picture expected, and only the description says that it is
    // missing.
    EXPECT_EQ(Text(image, QAccessible::Name), "Image.jpg");
    EXPECT_EQ(Text(image, QAccessible::Description), "no picture shown; no vertices");
}

} // namespace
