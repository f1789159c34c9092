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

// A digit appends its vertex, 'c' clears, 'p' replaces the list with 7, 8, 9 and 'e' with no
// vertices; 'u' and 'r' take back and put back and expect to change the list, 'U' and 'R'
// expect to find nothing to take back or put back.
void Play(TPolygonPoints& points, const std::string& steps) {
    for (const char step : steps) {
        SCOPED_TRACE(std::string("step ") + step);
        switch (step) {
        case 'c':
            points.Clear();
            break;
        case 'p':
            points.ReplaceAll({Vertex('7'), Vertex('8'), Vertex('9')});
            break;
        case 'e':
            points.ReplaceAll({});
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

// A replace (a paste) is one step, whatever the list held before and whatever came after.
TEST(PolygonPointsTest, ReplaceIsOneStep) {
    struct TCase {
        const char* Name;
        const char* Steps;
        const char* Left;
    } const cases[] = {
        {"replaces the list", "12p", "789"},
        {"replaces an empty list", "p", "789"},
        {"taken back whole", "12pu", "12"},
        {"the empty list before it comes back", "puU", ""},
        {"then the list before it comes off one by one", "12puu", "1"},
        {"put back whole", "12pur", "789"},
        {"after the list's own vertices are back", "12puurr", "789"},
        {"and then nothing", "12purR", "789"},
        {"a paste over a paste keeps only the last list before it", "12ppuu", "78"},
        {"vertices after it come off first", "12p4u", "789"},
        {"then the paste stays, as a clear does", "12p4uu", "78"},
        {"vertices taken back before it are gone", "123uup", "789"},
        {"and the paste comes back in their place", "123uupur", "789"},
        {"a replace by nothing empties the list", "12e", ""},
        {"and is taken back whole", "12eu", "12"},
        {"a clear after a paste takes the paste back first", "12pcu", "789"},
        {"a cleared list replaced comes back empty", "12cpuU", ""},
        {"a replace taken back is not a clear to bring back", "puUr", "789"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPolygonPoints points;
        Play(points, c.Steps);
        EXPECT_EQ(Digits(points), c.Left);
        EXPECT_EQ(points.Length(), std::string(c.Left).size());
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

// A replace takes the new list's storage over and keeps the old one's: neither is copied.
TEST(PolygonPointsTest, ReplaceCopiesNeither) {
    constexpr std::size_t kVertices = 100'000;
    TPolygonPoints points;
    for (std::size_t i = 0; i < kVertices; ++i) {
        points.Append({int(i), 1});
    }
    const TPoint* old = points.Data();
    std::vector<TPoint> pasted(kVertices / 2, TPoint{5, 6});
    const TPoint* replacing = pasted.data();

    points.ReplaceAll(std::move(pasted));
    EXPECT_EQ(points.Data(), replacing);
    EXPECT_EQ(points.Length(), kVertices / 2);
    EXPECT_GE(points.HistoryCapacity(), kVertices);

    ASSERT_TRUE(points.Undo());
    EXPECT_EQ(points.Data(), old);
    EXPECT_EQ(points.Length(), kVertices);
    ASSERT_TRUE(points.Redo());
    EXPECT_EQ(points.Data(), replacing);

    // A vertex after it lets the list before it go.
    points.Append({1, 2});
    EXPECT_EQ(points.HistoryCapacity(), 0u);
}

} // namespace
