/*
 * Drives the real main window with simulated mouse and keyboard input and checks its layout, the
 * vertices it collects and the state of its controls. The fixture writes the sample picture to a
 * folder, builds the form, which loads it, and waits until the window is exposed; only then do
 * mouse positions and paints mean anything. Tests act through QTest on the form's own widgets and
 * read the result back from the form. Where repaints matter, an event filter on the paint area
 * counts them, and the tests run the event loop so that pending ones arrive.
 */
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QCursor>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Registering has to come before a form is constructed, and initialising a global is early enough
// for every test in the file.
const bool JpegRegistered = (RegisterJpegFormat(), true);

// Gives an empty array when the file cannot be opened; the fixture then stops at its check that a
// background was loaded.
QByteArray SampleImage() {
    QFile file(QStringLiteral(POLYMARK_SAMPLE_IMAGE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the paints a widget gets.
class TPaintCounter : public QObject {
public:
    // The filter sees the widget's events before the widget does. Qt drops it by itself when the
    // counter is destroyed, so a counter may live for just part of a test.
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a paint and 0 for anything else.
        Paints += event->type() == QEvent::Paint;
        // False passes the event on, so the widget still paints as usual while it is counted.
        return false;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    // The folder is declared before the form because the form reads the picture during its
    // construction.
    TPictureFolder Folder{SampleImage()};
    std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        // Checked before the window is shown: the picture is loaded by the constructor, and
        // without it the later tests would fail for reasons hard to read.
        ASSERT_NE(Form->Background(), nullptr) << "the sample picture loads";
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    TPaintBox* Box() const { return Form->PaintBox; }
    QPoint Global(QPoint local) const { return Box()->mapToGlobal(local); }
    // A click as the platform delivers it: the cursor is over the point, press, release.
    void ClickAt(QPoint local) {
        QCursor::setPos(Global(local));
        QTest::mouseClick(Box(), Qt::LeftButton, {}, local);
    }
    int Vertices() const { return static_cast<int>(Form->Vertices().Length()); }
    // Handles the events already waiting, such as repaints and layout after a resize, so that what
    // is checked next is the finished state.
    void Settle() { QCoreApplication::processEvents(); }
};

struct TControlCase {
    const char* Name;
    QRect Geometry;
    const char* Caption;
    bool Checked;
    bool Enabled;
};

TEST_F(MainWindowTest, LayoutIsAsDesigned) {
    EXPECT_EQ(Form->windowTitle(), "Form1");
    EXPECT_EQ(Form->size(), QSize(662, 358));
    // The area leaves a margin of 8 on its far sides: 662 - 139 - 515 = 8 across and 358 - 8 - 342
    // = 8 down. The resizing test relies on the same margins.
    EXPECT_EQ(Box()->geometry(), QRect(139, 8, 515, 342));
    EXPECT_EQ(Box()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Form->font().pixelSize(), 11);
    EXPECT_EQ(Form->palette().color(QPalette::Window), Form->palette().color(QPalette::Button));

    const TControlCase rows[] = {
        {"ShowPolygonCB", {8, 41, 123, 17}, "Show/draw polygon", true, true},
        {"ShowConnectedCB", {8, 64, 123, 17}, "Show connected", false, true},
        {"FillPolygonCB", {8, 87, 123, 17}, "Fill polygon", false, false},
    };
    // Must keep the order of the rows above, since the two are paired by index.
    const TCheckBox* boxes[] = {Form->ShowPolygonCB, Form->ShowConnectedCB, Form->FillPolygonCB};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].Name);
        EXPECT_EQ(boxes[i]->geometry(), rows[i].Geometry);
        EXPECT_EQ(boxes[i]->text(), rows[i].Caption);
        EXPECT_EQ(boxes[i]->isChecked(), rows[i].Checked);
        EXPECT_EQ(boxes[i]->isEnabled(), rows[i].Enabled);
    }
    EXPECT_EQ(Form->ClearPolygonButton->geometry(), QRect(8, 8, 123, 25));
    EXPECT_EQ(Form->ClearPolygonButton->text(), "Clear polygon");
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
    for (const TCheckBox* box : {Form->ShowPolygonCB, Form->ShowConnectedCB, Form->FillPolygonCB}) {
        SCOPED_TRACE(box->text().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The style decides how much of a box's width the mark takes, so the room left for the
        // caption is asked of the style and not assumed.
        const QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), label.width());
    }
    const TButton* button = Form->ClearPolygonButton;
    // Keeps 12 pixels of the width free of text: at the designed 123, the caption may take 111.
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 12);
}

TEST_F(MainWindowTest, AClickAddsWhereItWasReleasedAndRepaints) {
    TPaintCounter counter(Box());
    ClickAt({40, 30});
    ClickAt({40, 30});
    ASSERT_EQ(Vertices(), 2) << "equal vertices both stay";
    EXPECT_EQ(Form->Vertices()[0], (TPoint{40, 30}));
    // A repaint is only requested by the click and comes later through the event loop, hence the
    // wait of up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.Paints > 0; }, 2000));

    // The vertex is where the click was, even when the cursor has moved on by the time the
    // click is handled.
    QCursor::setPos(Global({100, 120}));
    // The cursor is at 100, 120 but the event carries 90, 110. Code that asked for the cursor's
    // position would add the wrong vertex.
    QTest::mouseClick(Box(), Qt::LeftButton, {}, QPoint(90, 110));
    ASSERT_EQ(Vertices(), 3);
    EXPECT_EQ(Form->Vertices()[2], (TPoint{90, 110}));
}

TEST_F(MainWindowTest, OnlyAPressAndReleaseOverTheAreaClick) {
    QCursor::setPos(Global({10, 10}));
    QTest::mouseClick(Box(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(Vertices(), 0) << "secondary button";

    QTest::mousePress(Box(), Qt::LeftButton, {}, QPoint(10, 10));
    // An x of -5 is just left of the area, though the area still gets the release because it took
    // the press.
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(-5, 10));
    EXPECT_EQ(Vertices(), 0) << "released outside";

    // Pressed elsewhere: the release goes to the widget that took the press.
    QTest::mousePress(Form.get(), Qt::LeftButton, {}, QPoint(300, 3));
    QTest::mouseRelease(Form.get(), Qt::LeftButton, {}, QPoint(300, 3));
    EXPECT_EQ(Vertices(), 0) << "pressed on the window's margin";

    // A double click arrives as press, release, double-click press, release. (QTest's
    // mouseDClick sends the double-click press alone.)
    QTest::mousePress(Box(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(10, 10));
    // The first press and release add the vertex; the release after the double-click press must
    // not add a second.
    EXPECT_EQ(Vertices(), 1) << "a double click is one click";
}

TEST_F(MainWindowTest, HiddenOverlayTakesNoVerticesAndDoesNotRepaint) {
    ClickAt({20, 20});
    QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton);
    EXPECT_FALSE(Form->ShowPolygonCB->isChecked());
    EXPECT_FALSE(Form->ShowConnectedCB->isEnabled());
    EXPECT_FALSE(Form->FillPolygonCB->isEnabled());
    // Hiding the polygon asks for a repaint of its own. It is let through before the counter is
    // attached, or it would be counted as the click's.
    Settle();
    TPaintCounter counter(Box());
    ClickAt({60, 60});
    // Without this a repaint wrongly requested would still be waiting, and the count of zero would
    // prove nothing.
    Settle();
    EXPECT_EQ(Vertices(), 1);
    EXPECT_EQ(counter.Paints, 0);

    // "Clear polygon" works whatever the options say.
    QTest::mouseClick(Form->ClearPolygonButton, Qt::LeftButton);
    EXPECT_EQ(Vertices(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.Paints > 0; }, 2000));
}

TEST_F(MainWindowTest, CheckBoxesFollowTheOptionRules) {
    QTest::mouseClick(Form->FillPolygonCB, Qt::LeftButton);
    EXPECT_FALSE(Form->FillPolygonCB->isChecked()) << "disabled at start";
    QTest::mouseClick(Form->ShowConnectedCB, Qt::LeftButton);
    EXPECT_TRUE(Form->FillPolygonCB->isEnabled());
    QTest::mouseClick(Form->FillPolygonCB, Qt::LeftButton);
    QTest::mouseClick(Form->ShowConnectedCB, Qt::LeftButton);
    // Unchecking "Show connected" disables the fill box again but leaves its mark, so enabled and
    // checked have to be tested apart.
    EXPECT_FALSE(Form->FillPolygonCB->isEnabled());
    EXPECT_TRUE(Form->FillPolygonCB->isChecked()) << "a disabled box keeps its mark";
    QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton);
    QTest::mouseClick(Form->ShowPolygonCB, Qt::LeftButton);
    // Hiding and showing the polygon enables the fill box although "Show connected" is unchecked.
    // The state therefore depends on which box was clicked last, not only on which are checked.
    EXPECT_TRUE(Form->FillPolygonCB->isEnabled()) << "follows Show/draw polygon alone";
    EXPECT_FALSE(Form->ShowConnectedCB->isChecked());
}

// With the margins fixed, a window of 400 by 250 leaves an area of 253 by 234. The vertex at 500,
// 300 is then outside the area and must survive unchanged, neither dropped nor moved.
TEST_F(MainWindowTest, ResizingMovesOnlyThePaintAreasFarEdges) {
    ClickAt({500, 300});
    Form->resize(400, 250);
    Settle();
    EXPECT_EQ(Box()->geometry(), QRect(139, 8, 400 - 139 - 8, 250 - 16));
    EXPECT_EQ(Form->ClearPolygonButton->geometry(), QRect(8, 8, 123, 25));
    EXPECT_EQ(Form->FillPolygonCB->geometry(), QRect(8, 87, 123, 17));
    Form->resize(900, 600);
    Settle();
    EXPECT_EQ(Box()->geometry(), QRect(139, 8, 900 - 139 - 8, 600 - 16));
    ASSERT_EQ(Vertices(), 1);
    EXPECT_EQ(Form->Vertices()[0], (TPoint{500, 300}));
}

TEST_F(MainWindowTest, KeyboardWalksTheTabOrderAndWorksTheControls) {
    // Keyboard focus belongs to the active window; without it there would be no focus widget to
    // send the keys to.
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->ClearPolygonButton->setFocus();
    const QWidget* expected[] = {Form->ShowConnectedCB, Form->ShowPolygonCB,
                                 Form->ClearPolygonButton};
    // Three tabs from "Clear polygon" come back to it, which shows that the chain is closed and
    // has just these three stops while the fill box is disabled.
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << "the disabled box is skipped";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Form->ShowPolygonCB);
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);
    EXPECT_FALSE(Form->ShowPolygonCB->isChecked());
    EXPECT_FALSE(Form->FillPolygonCB->isEnabled()) << "the keyboard raises the click too";
    // Shows the polygon again: while it is hidden, the clicks in the loop below would add no
    // vertex.
    QTest::keyClick(Form->ShowPolygonCB, Qt::Key_Space);

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        ClickAt({5, 5});
        // Each key starts from one vertex, so the zero afterwards is that key's work and not left
        // over from the key before.
        ASSERT_EQ(Vertices(), 1);
        Form->ClearPolygonButton->setFocus();
        QTest::keyClick(Form->ClearPolygonButton, key);
        EXPECT_EQ(Vertices(), 0) << key;
    }
}

} // namespace
