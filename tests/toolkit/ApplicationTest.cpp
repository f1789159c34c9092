/*
 * Checks how an application title is derived from a program path, and how an exception becomes an
 * error message and then a modal box. The two text rules run as tables of cases, while the box
 * tests raise real errors through an event call, a form's creation and a paint. Those tests share
 * one order: a TErrorBoxWatcher exists before the error is raised, because the box is modal, and
 * its records are read afterwards. The last test turns to the paint box alone and how it reaches
 * the window.
 */
#include "toolkit/widgets/Application.h"

#include "ErrorBoxWatcher.h"
#include "toolkit/Exception.h"
#include "toolkit/widgets/Form.h"
#include "toolkit/widgets/PaintBox.h"

#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct TTitleCase {
    const char* Path;
    const char* Title;
};

class ApplicationTitle : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(ApplicationTitle, ComesFromTheExecutablesName) {
    EXPECT_EQ(ApplicationTitleFor(QString::fromUtf8(GetParam().Path)),
              QString::fromUtf8(GetParam().Title));
}

// The name is cut at its first dot, its first letter is kept as it is and the rest becomes lower
// case: "MyTool.Viewer.exe" gives "Mytool", while "polymark" stays small. A name that starts with
// a dot therefore leaves an empty title. The accented case needs lower-casing that knows more than
// ASCII.
INSTANTIATE_TEST_SUITE_P(Names, ApplicationTitle,
                         ::testing::Values(TTitleCase{"/usr/bin/polymark", "polymark"},
                                           TTitleCase{"C:/Tools/Project1.exe", "Project1"},
                                           TTitleCase{"/opt/MyTool.Viewer.exe", "Mytool"},
                                           TTitleCase{"./POLYMARK", "Polymark"},
                                           TTitleCase{"x", "x"}, TTitleCase{"/tmp/.hidden", ""},
                                           TTitleCase{"/home/ÉLAN/ÄPFEL.bin", "Äpfel"}));

#ifdef Q_OS_WIN
// Windows paths, with the drive and back-slashes that only Windows reads as separators.
INSTANTIATE_TEST_SUITE_P(WindowsNames, ApplicationTitle,
                         ::testing::Values(TTitleCase{"C:\\Tools\\MyPOLY.Tool.exe", "Mypoly"},
                                           TTitleCase{"Z:\\tmp\\polymark.exe", "polymark"},
                                           TTitleCase{"\\\\server\\share\\ÄPFEL.EXE", "Äpfel"}));
#endif

struct TTextCase {
    const char* Message;
    const char* Shown;
};

class ErrorText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ErrorText, GetsAFullStopUnlessItEndsAtOrBelowOne) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().Message)),
              QString::fromUtf8(GetParam().Shown));
}

// The last character's code decides: '.' is 0x2E, so space, '!', '"' and '-' lie below it and add
// nothing, while '/' at 0x2F gets a full stop. The é must count as a high code, not as a negative
// byte. An empty message stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorText,
                         ::testing::Values(TTextCase{"", ""},
                                           TTextCase{"JPEG error #42", "JPEG error #42."},
                                           TTextCase{"Done.", "Done."}, TTextCase{"Stop!", "Stop!"},
                                           TTextCase{"trailing space ", "trailing space "},
                                           TTextCase{"a-", "a-"}, TTextCase{"path/", "path/."},
                                           TTextCase{"quoted\"", "quoted\""},
                                           TTextCase{"ends in é", "ends in é."}));

TEST(ErrorMessage, SaysWhatTheErrorSays) {
    auto of = [](auto&& thrower) {
        try {
            thrower();
        } catch (...) {
            // The exception has to be taken inside the handler; once it is left, current_exception
            // gives null.
            return ErrorMessage(std::current_exception());
        }
        // Reached only when nothing was thrown; the empty string then fails every expectation
        // below.
        return QString();
    };
    EXPECT_EQ(of([] { throw Exception("Cannot open file \"x\""); }), "Cannot open file \"x\"");
    EXPECT_EQ(of([] { throw std::runtime_error("plain"); }), "plain");
    // The fixed wording replaces what(), whose text for bad_alloc differs between standard
    // libraries.
    EXPECT_EQ(of([] { throw std::bad_alloc(); }), "Out of memory");
    EXPECT_EQ(of([] { throw 7; }), "Unknown error");
}

TEST(ErrorBox, IsAModalCriticalBoxWithOneOkShowingPlainText) {
    TErrorBoxWatcher watcher;
    Fire([](TObject*) { throw Exception("<b>not bold</b> in /tmp/a&b"); }, nullptr);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    const auto& box = watcher.Seen().front();
    EXPECT_EQ(box.Title, Application->Title());
    // This is the test program's own file name, so renaming the executable breaks the expectation.
    EXPECT_EQ(box.Title, "polymark_toolkit_tests");
    EXPECT_EQ(box.Text, "<b>not bold</b> in /tmp/a&b.");
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.Format, Qt::PlainText);
}

// A window whose creation handler fails.
class TFailingForm : public TForm {
public:
    TFailingForm() {
        // The handler must be set before DoCreate, which calls it. The error does not leave
        // DoCreate, so the constructor completes and the form can still be shown.
        OnCreate = [this](TObject*) {
            VisibleAtCreate = isVisible();
            throw Exception("creation failed");
        };
        DoCreate();
    }
    bool VisibleAtCreate = true;
};

TEST(ErrorBox, ACreationErrorIsShownBeforeTheWindowAndTheWindowStillOpens) {
    TErrorBoxWatcher watcher;
    TFailingForm form;
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen().front().Text, "creation failed.");
    EXPECT_FALSE(form.isVisible());
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
}

// A paint box that notes when a paint event has run to its end.
class TWatchedPaintBox : public TPaintBox {
public:
    using TPaintBox::TPaintBox;
    int PaintsEnded = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        TPaintBox::paintEvent(event);
        // Counted only after the base class returns, so during OnPaint the current paint is not
        // yet included.
        ++PaintsEnded;
    }
};

TEST(ErrorBox, APaintErrorIsShownAfterThePaintHasEnded) {
    TForm form;
    form.resize(100, 100);
    auto* box = new TWatchedPaintBox(&form);
    box->setGeometry(0, 0, 100, 100);
    int paintsBefore = -1;
    box->OnPaint = [&](TObject*) {
        // Only the first paint throws; later repaints pass quietly and raise no further boxes.
        if (paintsBefore < 0) {
            paintsBefore = box->PaintsEnded;
            throw Exception("paint failed");
        }
    };
    TErrorBoxWatcher watcher;
    int paintsEndedWhenShown = -1;
    watcher.WhileShown = [&](const TErrorBoxWatcher::TSeen&) {
        paintsEndedWhenShown = box->PaintsEnded;
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen().empty(); }, 5000));
    EXPECT_EQ(watcher.Seen().front().Text, "paint failed.");
    // If the first paint fails with the count at 0, a box shown from inside it would also see 0;
    // one shown after it sees at least 1.
    EXPECT_GT(paintsEndedWhenShown, paintsBefore) << "the box waited for the paint to end";
}

TEST(PaintBox, PaintsStraightIntoTheWindowBuffer) {
    TForm form;
    form.resize(50, 50);
    auto* box = new TPaintBox(&form);
    box->setGeometry(5, 5, 40, 40);
    bool painted = false;
    box->OnPaint = [&](TObject*) { painted = box->Canvas.Bound(); };
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }, 5000));
    EXPECT_TRUE(TPaintBoxForTesting::LastPaintWasDirect(*box));
}

} // namespace
