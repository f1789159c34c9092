/*
 * Checks what a screen reader learns about a paint box, a form and an error box, asking through
 * Qt's accessibility interfaces as a reader would. The fixture's box answers each request for its
 * description with a running count, so a test can tell that the owner was asked and also that it
 * was left alone. Events are caught by a recorder that has to exist before the action under test.
 * The error box is examined from the watcher's callback, while it is still on the screen.
 */
#include "AccessibilityRecorder.h"
#include "ErrorBoxWatcher.h"
#include "toolkit/Exception.h"
#include "toolkit/widgets/Application.h"
#include "toolkit/widgets/Form.h"
#include "toolkit/widgets/PaintBox.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class TBareForm : public TForm {};

// A window with one paint box that describes itself by how often it was asked.
class PaintBoxAccessibility : public ::testing::Test {
protected:
    // The form stays hidden here; a test that needs a paint shows it. The form is the box's Qt
    // parent and deletes it, so Box is a plain pointer that no test frees.
    void SetUp() override {
        Form.setWindowTitle(QStringLiteral("Caption"));
        Form.resize(120, 90);
        Box = new TPaintBox(&Form);
        Box->setGeometry(10, 10, 100, 70);
        Box->setAccessibleName(QStringLiteral("Image.jpg"));
        Box->OnDescribe = [this](TObject* sender) {
            ++Asked;
            EXPECT_EQ(sender, Box);
            return QStringLiteral("asked %1 times").arg(Asked);
        };
    }
    // Qt keeps the interface in its own cache, so the tests must not delete it.
    QAccessibleInterface* Interface() const { return QAccessible::queryAccessibleInterface(Box); }

    TBareForm Form;
    TPaintBox* Box = nullptr;
    int Asked = 0;
};

TEST_F(PaintBoxAccessibility, IsAnImageNamedAndDescribedByItsOwner) {
    QAccessibleInterface* image = Interface();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->role(), QAccessible::Graphic);
    EXPECT_EQ(image->text(QAccessible::Name), "Image.jpg");
    EXPECT_EQ(image->text(QAccessible::Description), "asked 1 times");
    EXPECT_EQ(image->text(QAccessible::Description), "asked 2 times") << "asked afresh each time";
    EXPECT_FALSE(image->state().focusable);
    // A missing action interface and an empty list of actions both mean that a reader is offered
    // nothing to press.
    EXPECT_TRUE(image->actionInterface() == nullptr ||
                image->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(image->parent()->object(), &Form);
}

TEST_F(PaintBoxAccessibility, PaintsNeverAskForTheDescription) {
    TAccessibilityRecorder recorder;
    int paints = 0;
    Box->OnPaint = [&](TObject*) { ++paints; };
    Form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 5000));
    // repaint() paints before it returns, where update() would only queue a paint, so the second
    // paint needs no wait.
    Box->repaint();
    EXPECT_GE(paints, 2);
    EXPECT_EQ(Asked, 0);
}

TEST_F(PaintBoxAccessibility, EveryInvalidationTellsTheDescriptionChanged) {
    TAccessibilityRecorder recorder;
    Box->Invalidate();
    Box->Invalidate();
    // Two calls make two events: they are not merged, even though no event loop runs between them.
    EXPECT_EQ(recorder.Count(Box, QAccessible::DescriptionChanged), 2);
    EXPECT_EQ(Asked, 0) << "the reader asks, the event carries no text";
}

TEST_F(PaintBoxAccessibility, NoReaderNoEvent) {
    // Recorded only while accessibility is on: off, Invalidate makes no event.
    std::vector<TAccessibilityRecorder::TEvent> seen;
    {
        // Accessibility goes off after the recorder is made, so the empty list comes from
        // Invalidate keeping quiet, not from a recorder that came too late. The events are copied
        // out because the recorder ends with the block.
        TAccessibilityRecorder recorder;
        TAccessibilityRecorder::SetPlatformActive(false);
        Box->Invalidate();
        seen = recorder.Events;
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(PaintBoxAccessibility, AFailingOrMissingOwnerLeavesNoDescriptionAndNoBox) {
    TErrorBoxWatcher watcher;
    Box->OnDescribe = [](TObject*) -> QString { throw std::runtime_error("no words"); };
    EXPECT_EQ(Interface()->text(QAccessible::Description), "");
    Box->OnDescribe = nullptr;
    EXPECT_EQ(Interface()->text(QAccessible::Description), "");
    // A box put off to the event loop would show only now; without this turn the check below could
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.Seen().empty());
}

TEST(FormAccessibility, IsAWindowNamedByItsCaption) {
    TBareForm form;
    form.setWindowTitle(QStringLiteral("Form1"));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Form1");
    // Only our forms: a plain widget window is Qt's to describe.
    QWidget plain;
    EXPECT_NE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Window);
}

TEST(ErrorBoxAccessibility, IsAnAlertCarryingTheMessageAndAnnouncedAsItShows) {
    TAccessibilityRecorder recorder;
    TErrorBoxWatcher watcher;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    // No count can be -1, so this value left over would show that the callback never ran.
    int alerts = -1;
    watcher.WhileShown = [&](const TErrorBoxWatcher::TSeen&) {
        QWidget* box = QApplication::activeModalWidget();
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
        role = alert->role();
        name = alert->text(QAccessible::Name);
        description = alert->text(QAccessible::Description);
        alerts = recorder.Count(box, QAccessible::Alert);
    };
    // The quotes, the ampersand and the angle brackets must arrive as they are, neither read as
    // markup nor as a shortcut mark. The message ends in a letter, so the expected description has
    // one full stop more.
    Fire([](TObject*) { throw Exception("Cannot open \"/tmp/a&b/<Image>.jpg\". Gone"); }, nullptr);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_EQ(name, Application->Title());
    EXPECT_EQ(description.toStdString(), "Cannot open \"/tmp/a&b/<Image>.jpg\". Gone.");
    EXPECT_EQ(description, watcher.Seen().front().Text);
    EXPECT_EQ(alerts, 1);
}

} // namespace
