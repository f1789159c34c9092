// Zooming and panning the main window's picture with the wheel, a pinch, the middle button
// and the keys, as the platform delivers them; and where clicks land then.
#include "AccessibilityRecorder.h"
#include "ErrorBoxWatcher.h"
#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"

#include <QAccessible>
#include <QCursor>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

QByteArray Picture(int width, int height) {
    const auto bytes = Encode(Ramps(width, height, 3)).Bytes;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class ViewInputTest : public ::testing::Test {
protected:
    // Larger than the paint area (515 x 342) every way.
    TPictureFolder Folder{Picture(1600, 1200)};
    std::unique_ptr<TForm1> Form;

    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        Form = std::make_unique<TForm1>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    TPaintBox* Box() const { return Form->PaintBox; }
    const TView& View() const { return Box()->View(); }
    void Wheel(QPoint local, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(local, Box()->mapToGlobal(local), QPoint(), angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Box(), &event);
    }
    void ClickAt(QPoint local) {
        QCursor::setPos(Box()->mapToGlobal(local));
        QTest::mouseClick(Box(), Qt::LeftButton, {}, local);
    }
    TPoint Last() const { return Form->Vertices()[Form->Vertices().Length() - 1]; }
    QString Description() const {
        return QAccessible::queryAccessibleInterface(Box())->text(QAccessible::Description);
    }
};

TEST_F(ViewInputTest, CtrlWheelZoomsAboutThePointerAndClicksKeepThePicturePixelUnderIt) {
    ClickAt({40, 30});
    EXPECT_EQ(Last(), (TPoint{40, 30})) << "the natural view as before";
    EXPECT_FALSE(Description().contains(QStringLiteral("shown at")));

    // Four notches are a doubling: the picture point (200, 120) stays under the pointer.
    // Each is a change of what is shown, and a screen reader hears of it.
    const TAccessibilityRecorder recorder;
    for (int notch = 0; notch < 4; ++notch) {
        Wheel({200, 120}, {0, 120}, Qt::ControlModifier);
    }
    EXPECT_EQ(recorder.Count(Box(), QAccessible::DescriptionChanged), 4);
    EXPECT_EQ(View().Zoom, 2.0);
    EXPECT_NEAR(View().Left, 100.0, 1e-9);
    EXPECT_NEAR(View().Top, 60.0, 1e-9);
    ClickAt({301, 171});
    EXPECT_EQ(Last(), (TPoint{250, 145}));
    EXPECT_TRUE(Description().endsWith(QStringLiteral("last vertex at 250, 145; shown at 200 %")))
        << Description().toStdString();

    // The wheel scrolls down, Shift and a sideways wheel scroll right; each only as far as
    // the picture goes.
    const TView zoomed = View();
    Wheel({200, 120}, {0, -120});
    EXPECT_EQ(View().Left, zoomed.Left);
    EXPECT_GT(View().Top, zoomed.Top);
    Wheel({200, 120}, {0, -120}, Qt::ShiftModifier);
    EXPECT_GT(View().Left, zoomed.Left);
    const TView scrolled = View();
    Wheel({200, 120}, {-120, 0});
    EXPECT_GT(View().Left, scrolled.Left);
    EXPECT_EQ(View().Top, scrolled.Top);
    for (int notch = 0; notch < 100; ++notch) {
        Wheel({200, 120}, {120, 120});
    }
    EXPECT_EQ(View(), (TView{2.0, 0.0, 0.0})) << "stops at the top-left corner";

    // A middle-button drag moves the picture with the pointer, and adds no vertex.
    const std::size_t before = Form->Vertices().Length();
    for (int notch = 0; notch < 4; ++notch) {
        Wheel({200, 120}, {0, -120}, Qt::ShiftModifier);
        Wheel({200, 120}, {0, -120});
    }
    const TView start = View();
    QTest::mousePress(Box(), Qt::MiddleButton, {}, QPoint(300, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 180), Box()->mapToGlobal(QPointF(260, 180)),
                     Qt::NoButton, Qt::MiddleButton, {});
    QApplication::sendEvent(Box(), &move);
    QTest::mouseRelease(Box(), Qt::MiddleButton, {}, QPoint(260, 180));
    EXPECT_EQ(View().Zoom, 2.0);
    EXPECT_NEAR(View().Left, start.Left + 20, 1e-9);
    EXPECT_NEAR(View().Top, start.Top + 10, 1e-9);
    EXPECT_EQ(Form->Vertices().Length(), before);

    // Resizing keeps the zoom and the corner, larger or smaller.
    const TView dragged = View();
    for (const QSize size : {QSize(400, 250), QSize(1200, 900), QSize(662, 358)}) {
        Form->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(View(), dragged) << size.width();
    }

    // Back out to exactly 100 %.
    for (int notch = 0; notch < 4; ++notch) {
        Wheel({100, 50}, {0, -120}, Qt::ControlModifier);
    }
    EXPECT_EQ(View().Zoom, 1.0);
    EXPECT_TRUE(View().Unscaled());
    EXPECT_FALSE(Description().contains(QStringLiteral("shown at")));
}

// Out as in: Ctrl+wheel down keeps the picture point under the pointer there, to the bit.
// From 400 % at (150, 90), four notches out about (301, 171): the point (225.25, 132.75) is
// then at 200 % with the area's corner on (74.75, 47.25); a click there keeps the picture pixel
// that the screen pixel under the pointer now shows.
TEST_F(ViewInputTest, CtrlWheelZoomsOutAboutThePointerExactly) {
    for (int notch = 0; notch < 8; ++notch) {
        Wheel({200, 120}, {0, 120}, Qt::ControlModifier);
    }
    ASSERT_EQ(View(), (TView{4.0, 150.0, 90.0}));
    const QPointF under = View().ToPicture({301, 171});
    ASSERT_EQ(under, QPointF(225.25, 132.75));
    for (int notch = 0; notch < 4; ++notch) {
        Wheel({301, 171}, {0, -120}, Qt::ControlModifier);
    }
    EXPECT_EQ(View(), (TView{2.0, 74.75, 47.25}));
    EXPECT_EQ(View().ToPicture({301, 171}), under);
    ClickAt({301, 171});
    EXPECT_EQ(Last(), View().PicturePixel(301, 171));
    EXPECT_EQ(Last(), (TPoint{225, 133}));
}

TEST_F(ViewInputTest, APinchZoomsAboutItsPoint) {
    const QPointF at(150, 100);
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at,
                                  Box()->mapTo(Form.get(), at), Box()->mapToGlobal(at), value, {});
        QApplication::sendEvent(Box(), &event);
    };
    pinch(Qt::BeginNativeGesture, 0);
    // A doubling in small pieces, as a touchpad sends it.
    for (int i = 0; i < 20; ++i) {
        pinch(Qt::ZoomNativeGesture, std::exp2(1.0 / 20) - 1);
    }
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_EQ(View().Zoom, 2.0);
    EXPECT_NEAR(View().ToArea({150.0, 100.0}).x(), at.x(), 1e-9) << "the point under the fingers";
    EXPECT_NEAR(View().ToArea({150.0, 100.0}).y(), at.y(), 1e-9);
}

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    double Zoom;
    bool AtCorner; // the fit: the picture at the top-left
};

// Every key from the focus on a check box, which keeps its own Space.
TEST_F(ViewInputTest, TheKeysWorkWhereverTheFocusIs) {
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->ShowConnectedCB->setFocus();
    const TKeyCase rows[] = {
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, TView::Rung(1), false},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, TView::Rung(2), false},
        {"keypad +", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, TView::Rung(3), false},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, TView::Rung(2), false},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 1.0, false},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, 342.0 / 1200, true},
        {"Ctrl+0 from the fit, between rungs", Qt::Key_0, Qt::ControlModifier, 1.0, false},
        {"Ctrl+F again", Qt::Key_F, Qt::ControlModifier, 342.0 / 1200, true},
        {"Ctrl++ from the fit", Qt::Key_Plus, Qt::ControlModifier, TView::Rung(-7), false},
    };
    for (const TKeyCase& row : rows) {
        SCOPED_TRACE(row.Name);
        const QPointF centre(515 / 2.0, 342 / 2.0);
        const QPointF under = View().ToPicture(centre);
        const QImage before = Box()->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), row.Key, row.Modifiers);
        EXPECT_EQ(View().Zoom, row.Zoom);
        EXPECT_NE(Box()->grab().toImage(), before) << "the area shows the new zoom";
        // About the centre where the picture reaches past the area that way (at 100 % it
        // snaps to a whole pixel); at the corner where it fits.
        if (row.AtCorner || 1600 * row.Zoom <= 515) {
            EXPECT_EQ(View().Left, 0.0);
        } else {
            EXPECT_LE(std::abs(View().ToArea(under).x() - centre.x()), 0.5) << "about the centre";
        }
        if (row.AtCorner || 1200 * row.Zoom <= 342) {
            EXPECT_EQ(View().Top, 0.0);
        } else {
            EXPECT_LE(std::abs(View().ToArea(under).y() - centre.y()), 0.5) << "about the centre";
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), Form->ShowConnectedCB);
    const TView zoomed = View();
    QTest::keyClick(Form->ShowConnectedCB, Qt::Key_Space);
    EXPECT_TRUE(Form->ShowConnectedCB->isChecked()) << "Space is still the box's";
    EXPECT_EQ(View(), zoomed);
}

// Without a picture there is nothing to zoom: the view stays natural and clicks are kept as
// they always were.
TEST(ViewInputNoPicture, KeysAndWheelLeaveTheNaturalView) {
    ASSERT_TRUE(JpegRegistered);
    TPictureFolder folder;
    TErrorBoxWatcher boxes; // the missing file's
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The keys must reach the window's shortcuts for their doing nothing to mean anything:
    // the window is active, and Ctrl+Z after them takes back a vertex clicked before them.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QCursor::setPos(form.PaintBox->mapToGlobal(QPoint(20, 10)));
    QTest::mouseClick(form.PaintBox, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(form.Vertices().Length(), 1u);
    QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    QWheelEvent wheel(QPointF(50, 50), form.PaintBox->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.PaintBox, &wheel);
    EXPECT_TRUE(form.PaintBox->View().Natural());
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(form.Vertices().Length(), 0u) << "the keys went to the window's shortcuts";
    QCursor::setPos(form.PaintBox->mapToGlobal(QPoint(300, 200)));
    QTest::mouseClick(form.PaintBox, Qt::LeftButton, {}, QPoint(300, 200));
    ASSERT_EQ(form.Vertices().Length(), 1u);
    EXPECT_EQ(form.Vertices()[0], (TPoint{300, 200}));
}

} // namespace
