/*
 * Pins the exact words that describe the overlay: the picture's size, how many vertices there are
 * and how they appear, where the last one is, and the zoom. The row tests build a picture of fixed
 * size, three fake boxes and the points, then compare the whole sentence. The tests after them
 * cover a picture that is empty rather than absent, and the zoom phrase at the end.
 */
#include "overlay/OverlayDescription.h"

#include "FakeOption.h"
#include "toolkit/draw/Graphic.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A picture of a given size that is never drawn; an empty one is a file that did not load.
class TSizedGraphic : public TGraphic {
public:
    // Size and emptiness are independent: 0 by 0 alone does not make the picture empty, so a
    // failed load has to be passed as empty too.
    TSizedGraphic(int width, int height, bool empty) : W(width), H(height), IsEmpty(empty) {}
    bool Empty() const override { return IsEmpty; }
    int Width() const override { return W; }
    int Height() const override { return H; }
    void Draw(TCanvas&, int, int) override {}

private:
    int W;
    int H;
    bool IsEmpty;
};

struct TDescriptionCase {
    const char* Name;
    bool HasPicture;
    bool Show;
    bool Connected;
    bool Fill;
    std::vector<TPoint> Points;
    // The whole sentence, kept as UTF-8 because the × is not ASCII.
    const char* Wanted;
};

class OverlayDescription : public ::testing::TestWithParam<TDescriptionCase> {};

TEST_P(OverlayDescription, SaysWhatTheAreaShows) {
    const TDescriptionCase& row = GetParam();
    const TSizedGraphic picture(320, 240, false);
    TFakeOption show{row.Show, true};
    // The enabled states are derived from the marks: connected needs show, and fill needs both.
    // FillWithoutConnected therefore has a fill that is checked but disabled, and Hidden has
    // connected and fill both checked but disabled; neither row's words may mention those marks.
    TFakeOption connected{row.Connected, row.Show};
    TFakeOption fill{row.Fill, row.Show && row.Connected};
    TPolygonPoints points;
    for (const TPoint& p : row.Points) {
        points.Append(p);
    }
    // The view argument is left out, so no row expects a zoom phrase.
    EXPECT_EQ(DescribeOverlay(row.HasPicture ? &picture : nullptr, points, {show, connected, fill}),
              QString::fromUtf8(row.Wanted));
}

// Hiding wins over the other marks: Hidden has connected and fill checked, yet says only "hidden".
// With no vertices the style and the last position drop out, but "hidden" stays, as in
// HiddenAndEmpty.
INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayDescription,
    ::testing::Values(
        TDescriptionCase{
            "NoVertices", true, true, false, false, {}, "320 × 240 pixels; no vertices"},
        TDescriptionCase{"OneDot",
                         true,
                         true,
                         false,
                         false,
                         {{7, 9}},
                         "320 × 240 pixels; 1 vertex, as a dot; last vertex at 7, 9"},
        // The last vertex is the last clicked, not the largest or the first.
        TDescriptionCase{"Dots",
                         true,
                         true,
                         false,
                         false,
                         {{300, 200}, {5, 6}, {40, 25}},
                         "320 × 240 pixels; 3 vertices, as dots; last vertex at 40, 25"},
        TDescriptionCase{"Connected",
                         true,
                         true,
                         true,
                         false,
                         {{1, 2}, {3, 4}, {5, 6}},
                         "320 × 240 pixels; 3 vertices, connected; last vertex at 5, 6"},
        TDescriptionCase{
            "Filled",
            true,
            true,
            true,
            true,
            {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}},
            "320 × 240 pixels; 5 vertices, connected and filled; last vertex at 9, 10"},
        // A fill mark without connected mode draws dots, and the words say so.
        TDescriptionCase{"FillWithoutConnected",
                         true,
                         true,
                         false,
                         true,
                         {{1, 2}, {3, 4}},
                         "320 × 240 pixels; 2 vertices, as dots; last vertex at 3, 4"},
        TDescriptionCase{"Hidden",
                         true,
                         false,
                         true,
                         true,
                         {{1, 2}, {3, 4}},
                         "320 × 240 pixels; 2 vertices, hidden; last vertex at 3, 4"},
        TDescriptionCase{"HiddenAndEmpty",
                         true,
                         false,
                         false,
                         false,
                         {},
                         "320 × 240 pixels; no vertices, hidden"},
        // Clicks outside the picture are vertices all the same, in the picture's pixels.
        TDescriptionCase{"NoPicture",
                         false,
                         true,
                         false,
                         false,
                         {{-3, 500}},
                         "no picture shown; 1 vertex, as a dot; last vertex at -3, 500"}),
    [](const ::testing::TestParamInfo<TDescriptionCase>& row) { return row.param.Name; });

// The pointer is not null here, so Empty() has to lead to the same "no picture shown" as a null
// picture, instead of a size of 0 × 0.
TEST(OverlayDescriptionPicture, AFileThatDidNotLoadIsNoPicture) {
    const TSizedGraphic failed(0, 0, true);
    TFakeOption show{true, true};
    TFakeOption connected{false, true};
    TFakeOption fill{false, false};
    EXPECT_EQ(DescribeOverlay(&failed, TPolygonPoints(), {show, connected, fill}),
              QStringLiteral("no picture shown; no vertices"));
}

// The zoom is said only when the picture is not shown at 100 %; panning alone is not said.
TEST(OverlayDescriptionZoom, SaysAtWhatSizeThePictureIsShown) {
    const TSizedGraphic picture(4000, 3000, false);
    TFakeOption show{true, true};
    TFakeOption connected{false, true};
    TFakeOption fill{false, false};
    TPolygonPoints points;
    points.Append({2500, 1700});
    // The percentages are rounded: 200 / 8160 is about 0.0245, said as 2.5 %. 0.9996 is 99.96 %,
    // which rounds to 100.0 % but is still said, because the zoom is not exactly 1.
    const struct {
        double Zoom;
        const char* Ending;
    } rows[] = {
        {1.0, "last vertex at 2500, 1700"},   {0.25, "last vertex at 2500, 1700; shown at 25 %"},
        {TView::Rung(1), "; shown at 119 %"}, {32.0, "; shown at 3200 %"},
        {200.0 / 8160, "; shown at 2.5 %"},   {0.9996, "; shown at 100.0 %"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Zoom);
        const QString words =
            DescribeOverlay(&picture, points, {show, connected, fill}, {row.Zoom, 300.0, 20.0});
        // Only the ending is compared. For zoom 1.0 that is the vertex position, which proves that
        // nothing follows it even though the view is panned by 300 and 20.
        EXPECT_TRUE(words.endsWith(QString::fromUtf8(row.Ending))) << words.toStdString();
    }
}

} // namespace
