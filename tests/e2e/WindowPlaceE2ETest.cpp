// The window's place on a real X server with a window manager: with a photo named it opens at
// the size and place the user left it in, kept in the settings file under the desktop's own
// configuration folder; started without one, it reads and writes no settings.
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

    QString Settings() const {
        return Desktop->Environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
               QStringLiteral("/polymark");
    }
    bool StartOn(const QString& name) {
        Arguments = {Photos.filePath(name)};
        WindowTitle = QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral(" ");
        return StartProgram(QString());
    }
    bool Close() { return Desktop->Keys({QStringLiteral("alt+F4")}) && WaitForExit(); }
};

TEST_F(WindowPlaceTest, APhotoNamedOpensWhereTheWindowWasLeft) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine keeps the settings in its prefix's registry, shared by the tests";
    }
    ASSERT_TRUE(StartProgram());
    EXPECT_EQ(ClientSize(), QSize(662, 358)) << "without a photo named, as always";
    ASSERT_TRUE(Close());
    EXPECT_FALSE(QFileInfo::exists(Settings())) << "no settings without a photo named";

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
    EXPECT_TRUE(QFileInfo::exists(Settings() + QStringLiteral("/polymark.conf")));

    ASSERT_TRUE(StartOn(QStringLiteral("a.jpg")));
    EXPECT_EQ(ClientSize(), left);
    EXPECT_EQ(ClientOrigin(), at);
}

} // namespace
