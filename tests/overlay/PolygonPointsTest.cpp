#include "overlay/PolygonPoints.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The vertex a digit stands for in the sequences below.
TPoint Vertex(char digit) {
    const int n = digit - '0';
    return {n, -10 * n};
}

// The list as the digits of its vertices.
std::string Digits(const TPolygonPoints& points) {
    std::string digits;
    for (const TPoint& p : points) {
        digits += char('0' + p.X);
    }
    return digits;
}

// A digit appends its vertex, 'c' clears; 'u' and 'r' take back and put back and expect to
// change the list, 'U' and 'R' expect to find nothing to take back or put back.
void Play(TPolygonPoints& points, const std::string& steps) {
    for (const char step : steps) {
        SCOPED_TRACE(std::string("step ") + step);
        switch (step) {
        case 'c':
            points.Clear();
            break;
        case 'u':
        case 'U':
            EXPECT_EQ(points.Undo(), step == 'u');
            break;
        case 'r':
        case 'R':
            EXPECT_EQ(points.Redo(), step == 'r');
            break;
        default:
            points.Append(Vertex(step));
        }
    }
}

TEST(PolygonPointsTest, TakeBackAndPutBack) {
    struct TCase {
        const char* Name;
        const char* Steps;
        const char* Left;
    } const cases[] = {
        {"appended in order", "123", "123"},
        {"take back the last", "123u", "12"},
        {"take back to empty, then nothing", "12uuU", ""},
        {"nothing to take back at the start", "U", ""},
        {"put back in order", "123uur", "12"},
        {"put back all, then nothing", "123uurrR", "123"},
        {"nothing to put back without a take-back", "12R", "12"},
        {"a new vertex drops what could be put back", "123uu4R", "14"},
        {"a clear empties the list", "123c", ""},
        {"a clear taken back brings every vertex back", "123cu", "123"},
        {"then vertices come off one by one", "123cuu", "12"},
        {"putting a taken-back clear back clears", "123cur", ""},
        {"which can be taken back again", "123curu", "123"},
        {"vertices taken back after it come back before the clear", "123cuur", "123"},
        {"and then the clear", "123cuurr", ""},
        {"nothing before the first vertex", "123cuuuuU", ""},
        {"a new vertex after a clear drops the clear", "123c4uU", ""},
        {"a clear drops what could be put back", "123ucuur", "12"},
        {"clearing an empty list keeps the clear before", "12ccu", "12"},
        {"clearing an empty list keeps what can be put back", "12uucr", "1"},
        {"equal vertices each count", "22u", "2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPolygonPoints points;
        Play(points, c.Steps);
        EXPECT_EQ(Digits(points), c.Left);
        EXPECT_EQ(points.Length(), std::string(c.Left).size());
        EXPECT_EQ(points.Empty(), std::string(c.Left).empty());
        if (!points.Empty()) {
            EXPECT_EQ(points[points.Length() - 1], Vertex(c.Left[points.Length() - 1]));
        }
    }
}

// The history holds the vertices where they already are: taking back, clearing and bringing
// back copy nothing, and a long list keeps close to 8 bytes a vertex throughout.
TEST(PolygonPointsTest, HistoryCostsNoMoreThanItsVertices) {
    constexpr std::size_t kVertices = 100'000;
    static_assert(sizeof(TPoint) == 8);
    TPolygonPoints points;
    for (std::size_t i = 0; i < kVertices; ++i) {
        points.Append({int(i), int(i % 977)});
    }
    const auto bytes = [&] { return (points.Capacity() + points.HistoryCapacity()) * 8; };
    const auto aboutEightEach = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GE(bytes(), kVertices * 8);
        EXPECT_LE(bytes(), kVertices * 9);
    };
    aboutEightEach("marked");
    const TPoint* storage = points.Data();

    ASSERT_TRUE(points.Undo());
    ASSERT_TRUE(points.Redo());
    EXPECT_EQ(points.Data(), storage);
    aboutEightEach("one taken back and put back");

    points.Clear();
    EXPECT_EQ(points.Length(), 0u);
    EXPECT_EQ(points.Capacity(), 0u); // the list holds nothing; the history holds it all
    aboutEightEach("cleared");

    ASSERT_TRUE(points.Undo());
    EXPECT_EQ(points.Data(), storage);
    EXPECT_EQ(points.HistoryCapacity(), 0u);
    aboutEightEach("brought back");
    ASSERT_EQ(points.Length(), kVertices);
    EXPECT_EQ(points[kVertices - 1], (TPoint{int(kVertices - 1), int((kVertices - 1) % 977)}));

    // A vertex after a clear releases what the clear kept.
    points.Clear();
    points.Append({1, 2});
    EXPECT_EQ(points.HistoryCapacity(), 0u);
    EXPECT_LT(bytes(), kVertices * 8 / 10);
}

} // namespace
