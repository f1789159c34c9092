// Where the window opens with a photo named: where the user last left it, kept in the user's
// settings store, unless no screen shows it any more; the first time, a size that suits the
// screen. Every store here is a file of the test's own: the user's settings are never touched.
#include "app/WindowPlace.h"

#include "toolkit/widgets/Form.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QSize kLeast(662, 358);

TEST(WindowPlaceRules, ARememberedPlaceIsUsedWhileAScreenShowsIt) {
    const QRect left(0, 0, 1920, 1050);       // a panel below
    const QRect right(1920, 200, 1280, 1024); // a second screen, lower down
    const QList<QRect> both{left, right};
    struct TCase {
        const char* Name;
        QList<QRect> Screens;
        QRect Client;
        bool Used;
    } const cases[] = {
        {"on the first screen", both, {100, 80, 900, 600}, true},
        {"on the second screen", both, {2200, 400, 900, 600}, true},
        {"across both", both, {1500, 300, 900, 600}, true},
        {"on a second screen that has gone", {left}, {2200, 400, 900, 600}, false},
        {"just enough in a corner", both, {1920 - 120, 1050 - 60, 900, 600}, true},
        {"a pixel less than enough across", {left}, {1920 - 119, 1050 - 60, 400, 600}, false},
        {"a pixel less than enough down", {left}, {100, 1050 - 59, 900, 600}, false},
        {"above every screen", both, {100, -700, 900, 600}, false},
        {"in the gap above the second screen", both, {2000, 0, 400, 150}, false},
        {"a small window wholly shown", {left}, {10, 10, 50, 40}, true},
        {"an empty rectangle", both, {100, 80, 0, 0}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWindowPlace remembered{c.Client, true};
        const TStartPlace start = ChooseStartPlace(remembered, c.Screens, left, kLeast);
        EXPECT_EQ(!start.Centred, c.Used);
        if (c.Used) {
            EXPECT_EQ(start.Place, remembered);
        } else {
            EXPECT_EQ(start.Place.Client.size(), FirstSize(left, kLeast));
            EXPECT_FALSE(start.Place.Maximized);
        }
    }
}

TEST(WindowPlaceRules, TheFirstSizeSuitsTheWorkArea) {
    EXPECT_EQ(FirstSize({0, 0, 1920, 1050}, kLeast), QSize(1536, 840));
    EXPECT_EQ(FirstSize({0, 27, 1366, 741}, kLeast), QSize(1092, 592));
    // Never smaller than the window's own layout.
    EXPECT_EQ(FirstSize({0, 0, 800, 400}, kLeast), QSize(662, 358));
    const TStartPlace first =
        ChooseStartPlace(std::nullopt, {{0, 0, 1920, 1050}}, {0, 0, 1920, 1050}, kLeast);
    EXPECT_TRUE(first.Centred);
    EXPECT_EQ(first.Place.Client.size(), QSize(1536, 840));
}

class WindowPlaceStore : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    QString File() const { return Folder.filePath("settings/polymark.conf"); }
};

TEST_F(WindowPlaceStore, KeepsThePlaceAndReadsNothingWhereThereIsNone) {
    const TWindowPlaceStore store(File());
    EXPECT_EQ(store.Read(), std::nullopt);
    EXPECT_FALSE(QFile::exists(File())) << "reading writes nothing";
    const TWindowPlace place{{-1200, 35, 1000, 640}, true};
    ASSERT_TRUE(store.Write(place));
    EXPECT_EQ(TWindowPlaceStore(File()).Read(), place);
    const TWindowPlace moved{{10, 20, 700, 400}, false};
    ASSERT_TRUE(store.Write(moved));
    EXPECT_EQ(TWindowPlaceStore(File()).Read(), moved);
}

TEST_F(WindowPlaceStore, WhatIsNoPlaceReadsAsNone) {
    for (const char* content : {"[window]\nclient=hello\n", "[window]\nclient=@Rect(5 5 0 0)\n",
                                "not a settings file at all \x01\x02", ""}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(File()).path()));
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(TWindowPlaceStore(File()).Read(), std::nullopt);
    }
}

// A window opened, moved and resized by the user and closed; the next one opens there. Then
// the screen that showed it goes (the place is moved off every screen), and the next opens as
// the first time.
TEST_F(WindowPlaceStore, TheNextWindowOpensWhereTheLastWasLeft) {
    const TWindowPlaceStore store(File());
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QRect left;
    {
        TForm window;
        window.SetClientSize(kLeast.width(), kLeast.height());
        KeepWindowPlace(window, store);
        EXPECT_EQ(window.size(), FirstSize(area, kLeast)) << "the first time";
        window.PositionForStart();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(area.contains(window.geometry().center()));
        left = QRect(area.topLeft() + QPoint(23, 31), QSize(700, 420));
        window.setGeometry(left);
        QCoreApplication::processEvents();
        EXPECT_EQ(store.Read(), std::nullopt) << "nothing written before it closes";
        ASSERT_TRUE(window.close());
    }
    ASSERT_EQ(store.Read(), (TWindowPlace{left, false}));
    {
        TForm window;
        window.SetClientSize(kLeast.width(), kLeast.height());
        KeepWindowPlace(window, store);
        window.PositionForStart();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.geometry(), left);
        EXPECT_FALSE(window.StartsMaximized());
    }
    ASSERT_TRUE(store.Write({left.translated(area.width() * 3, 0), true}));
    TForm window;
    window.SetClientSize(kLeast.width(), kLeast.height());
    KeepWindowPlace(window, store);
    EXPECT_EQ(window.size(), FirstSize(area, kLeast));
    EXPECT_FALSE(window.StartsMaximized());
}

} // namespace
