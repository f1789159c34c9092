// The Windows build under Wine as a Windows screen reader reads it: through UI Automation's
// core API, by a small reader of our own run beside it (polymark_uia_reader.exe, built with
// polymark.exe). Wine 8 answers for the top-level windows only: asked for a window's children
// it never answers, and the reader says so. Those are the one answers let go here; everything
// the reader did read must be right, and it must have read the window.
#include "ProgramFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {

// What the reader said: each property of the window by its id ("i4 50032", "bstr Form1"...),
// and the lines about the children.
struct TReading {
    QString Window;
    QString Node;
    QMap<int, QString> Properties;
    QStringList Navigation;
    QStringList Children;
    QString Text;
};

TReading Parse(const QByteArray& output) {
    TReading reading;
    // Wine's console ends each line in CR LF.
    reading.Text = QString::fromUtf8(output).remove(QLatin1Char('\r'));
    const QRegularExpression property(QStringLiteral("^property (\\d+) 0x([0-9a-f]{8}) ?(.*)$"));
    for (const QString& line : reading.Text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("window "))) {
            reading.Window = line.mid(7);
        } else if (line.startsWith(QStringLiteral("node "))) {
            reading.Node = line.mid(5);
        } else if (const auto match = property.match(line); match.hasMatch()) {
            reading.Properties[match.captured(1).toInt()] =
                match.captured(2) == QStringLiteral("00000000") ? match.captured(3)
                                                                : QStringLiteral("failed");
        } else if (line.startsWith(QStringLiteral("navigate "))) {
            reading.Navigation << line;
        } else if (line.startsWith(QStringLiteral("child "))) {
            reading.Children << line;
        }
    }
    return reading;
}

constexpr int kControlType = 30003;
constexpr int kName = 30005;
constexpr int kFullDescription = 30159;
constexpr int kClassName = 30012;
constexpr int kFrameworkId = 30024;
constexpr int kIsEnabled = 30010;
constexpr int kIsDialog = 30174;
constexpr int kProcessId = 30002;

class WindowsAccessibilityTest : public ProgramTest {
protected:
    TReading Read(const QString& title) {
        const QString reader = QFileInfo(WindowsExecutable())
                                   .dir()
                                   .filePath(QStringLiteral("polymark_uia_reader.exe"));
        if (!QFile::exists(reader)) {
            ADD_FAILURE() << "no reader beside polymark.exe: " << reader.toStdString();
            return {};
        }
        const auto output = RunUnderWine({reader, title});
        if (!output) {
            ADD_FAILURE() << "the reader failed under Wine: " << WineFailure.toStdString();
            return {};
        }
        return Parse(*output);
    }

    // The top-level window's own answers, common to the main window and the error box.
    void ExpectTopLevel(const TReading& reading, const QString& name, const QString& className) {
        SCOPED_TRACE(reading.Text.toStdString());
        ASSERT_FALSE(reading.Window.isEmpty()) << "the reader did not run";
        ASSERT_NE(reading.Window, QStringLiteral("none")) << "no window " << name.toStdString();
        ASSERT_EQ(reading.Node, QStringLiteral("0x00000000")) << "no node for the window";
        EXPECT_EQ(reading.Properties.value(kControlType), QStringLiteral("i4 50032"))
            << "a Window control";
        EXPECT_EQ(reading.Properties.value(kName), QStringLiteral("bstr ") + name);
        EXPECT_EQ(reading.Properties.value(kClassName), QStringLiteral("bstr ") + className);
        EXPECT_EQ(reading.Properties.value(kFrameworkId), QStringLiteral("bstr Qt"));
        EXPECT_EQ(reading.Properties.value(kIsEnabled), QStringLiteral("bool 1"));
        EXPECT_TRUE(reading.Properties.value(kProcessId).startsWith(QStringLiteral("i4 ")));
    }

    // Below the window: what Wine 8 cannot answer is let go only as that, a question that
    // never returns; a child that is read must be one of ours, read right.
    void ExpectChildrenReadOrUnanswered(const TReading& reading) {
        SCOPED_TRACE(reading.Text.toStdString());
        const bool unanswered =
            reading.Navigation.contains(QStringLiteral("navigate first timeout"));
        if (unanswered) {
            EXPECT_TRUE(reading.Children.isEmpty());
            return;
        }
        // Wine has come to answer: the first child is the paint area, an image (50006)
        // named after the picture.
        ASSERT_FALSE(reading.Children.isEmpty()) << "the window's children were neither "
                                                    "read nor left unanswered";
        EXPECT_TRUE(reading.Children.contains(
            QStringLiteral("child 0 property 30003 0x00000000 i4 50006")));
        EXPECT_TRUE(reading.Children.contains(
            QStringLiteral("child 0 property 30005 0x00000000 bstr Image.jpg")));
    }
};

TEST_F(WindowsAccessibilityTest, MainWindowIsAWindowNamedByItsCaption) {
    ASSERT_TRUE(UnderWine()) << "a test of the Windows build";
    ASSERT_TRUE(StartProgram());
    const TReading reading = Read(QStringLiteral("Form1"));
    ExpectTopLevel(reading, QStringLiteral("Form1"), QStringLiteral("QWidget"));
    EXPECT_EQ(reading.Properties.value(kIsDialog), QStringLiteral("bool 0"));
    EXPECT_EQ(reading.Properties.value(kFullDescription), QStringLiteral("bstr "));
    ExpectChildrenReadOrUnanswered(reading);
}

struct TBoxCase {
    const char* Name;
    QByteArray Picture; // empty: no Image.jpg at all
    const char* Text;   // a regular expression for the whole message
};

class WindowsAccessibleErrorBoxTest : public WindowsAccessibilityTest,
                                      public ::testing::WithParamInterface<TBoxCase> {};

TEST_P(WindowsAccessibleErrorBoxTest, IsADialogWhoseDescriptionIsTheMessage) {
    ASSERT_TRUE(UnderWine()) << "a test of the Windows build";
    QString picture;
    QTemporaryDir source;
    if (!GetParam().Picture.isEmpty()) {
        picture = source.filePath(QStringLiteral("Image.jpg"));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(GetParam().Picture) > 0);
    }
    ASSERT_TRUE(Launch(picture));
    const bool shown = PollUntil(
        [&] { return !Desktop->WindowsNamed(QStringLiteral("^polymark$"), true).isEmpty(); },
        20000);
    ASSERT_TRUE(shown) << "no box captioned \"polymark\"";

    const TReading reading = Read(QStringLiteral("polymark"));
    ExpectTopLevel(reading, QStringLiteral("polymark"), QStringLiteral("QMessageBox"));
    EXPECT_EQ(reading.Properties.value(kIsDialog), QStringLiteral("bool 1"));
    const QString text =
        QString::fromUtf8(GetParam().Text)
            .replace(QStringLiteral("<folder>"),
                     QRegularExpression::escape(
                         QStringLiteral("Z:") +
                         QString(Folder()).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    const QRegularExpression wanted(QStringLiteral("^bstr ") + text + QStringLiteral("$"));
    EXPECT_TRUE(wanted.match(reading.Properties.value(kFullDescription)).hasMatch())
        << "description: " << reading.Properties.value(kFullDescription).toStdString()
        << "\nwanted: " << wanted.pattern().toStdString();
    // No window behind the box yet: the start-up error comes first.
    EXPECT_TRUE(Desktop->WindowsNamed(QStringLiteral("^Form1$"), true).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsAccessibleErrorBoxTest,
    ::testing::Values(
        TBoxCase{"Missing", {}, "Cannot open file \"<folder>\\\\Image\\.jpg\"\\. \\S.*\\D\\."},
        TBoxCase{"NotJpeg", QByteArray("\x89PNG\r\n\x1a\n not a JPEG at all"),
                 "JPEG error #53\\."}),
    [](const ::testing::TestParamInfo<TBoxCase>& row) { return row.param.Name; });

} // namespace
