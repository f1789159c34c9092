// The window's place on a real X server with a window manager: with a photo named it opens at
// the size and place the user left it in, kept in the settings file under the desktop's own
// configuration folder (under Wine, in the prefix's registry); started without one, it reads
// and writes no settings.
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class WindowPlaceTest : public ProgramTest {
protected:
    QTemporaryDir Photos;

    // Whether polymark kept settings: under Wine its key in the prefix's registry; on X11
    // `path` in its folder under the desktop's configuration folder, or the folder itself.
    bool SettingsKept(const QString& path = {}) {
        if (UnderWine()) {
            return RunUnderWine({QStringLiteral("reg"), QStringLiteral("query"),
                                 QString::fromLatin1(kWineSettingsKey)})
                .has_value();
        }
        const QString folder = Desktop->Environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                               QStringLiteral("/polymark");
        return QFileInfo::exists(path.isEmpty() ? folder : folder + QStringLiteral("/") + path);
    }
    bool StartOn(const QString& name) {
        Arguments = {Photos.filePath(name)};
        WindowTitle = QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral(" ");
        return StartProgram(QString());
    }
    bool Close() { return Desktop->Keys({QStringLiteral("alt+F4")}) && WaitForExit(); }
};

TEST_F(WindowPlaceTest, APhotoNamedOpensWhereTheWindowWasLeft) {
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(ClientSize(), QSize(662, 358)) << "without a photo named, as always";
    ASSERT_TRUE(Close());
    EXPECT_FALSE(SettingsKept()) << "no settings without a photo named";

    ASSERT_TRUE(QFile::copy(SamplePicture(), Photos.filePath(QStringLiteral("a.jpg"))));
    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    // The first time: larger than the window's own layout, to suit the screen.
    EXPECT_GT(ClientSize().width(), 662);
    EXPECT_GT(ClientSize().height(), 358);
    const QSize left(700, 450);
    ASSERT_TRUE(Desktop->Run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowsize"), Window, QString::number(left.width()),
                              QString::number(left.height())}));
    ASSERT_TRUE(
        Desktop->Run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), Window,
                                                 QStringLiteral("40"), QStringLiteral("60")}));
    QPoint at;
    ASSERT_TRUE(PollUntil([&] {
        if (!ReadGeometry() || ClientSize() != left) {
            return false;
        }
        const bool settled = ClientOrigin() == at;
        at = ClientOrigin();
        return settled;
    })) << "the window did not take its new size and place";
    ASSERT_TRUE(Close());
    EXPECT_TRUE(SettingsKept(QStringLiteral("polymark.conf")));

    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    EXPECT_EQ(ClientSize(), left);
    EXPECT_EQ(ClientOrigin(), at);
}

} // namespace
