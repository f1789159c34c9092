/*
 * Checks how toggling the three display boxes changes which of them are checked and enabled, with
 * fakes in place of real check boxes. Each transition case starts from fresh boxes, plays its
 * toggles through the handlers under test and compares all six flags once at the end, so states in
 * between are not looked at. A last test asks whether vertices are accepted before and after
 * hiding.
 */
#include "overlay/DisplayOptions.h"

#include "FakeOption.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum TOption { ShowPolygon, ShowConnected, Fill };

// What the three boxes show: checked and enabled, in the order show, connected, fill.
struct TState {
    bool Checked[3];
    bool Enabled[3];
    friend bool operator==(const TState&, const TState&) = default;
};

struct TOptionsUnderTest {
    TFakeOption Show{true, true};
    TFakeOption Connected{false, true};
    TFakeOption FillBox{false, false};
    // Comes after the boxes because members are built in declaration order and this one is built
    // from them. The handlers get only Options, so State() sees their changes only while Options
    // works on these same boxes, not on copies.
    TDisplayOptions Options{Show, Connected, FillBox};

    TFakeOption& Box(TOption option) {
        return option == ShowPolygon ? Show : option == ShowConnected ? Connected : FillBox;
    }
    // The user toggles a box as a check box does it: only while enabled, flip, then the
    // box's handler runs.
    void Toggle(TOption option) {
        TFakeOption& box = Box(option);
        // Returning here skips the handler too: in DisabledBoxesCannotBeToggled the first toggle
        // disables the other two boxes, so the next two toggles change nothing.
        if (!box.IsEnabled) {
            return;
        }
        box.IsChecked = !box.IsChecked;
        // Fill has no handler here: its toggle changes its own mark and nothing else.
        if (option == ShowPolygon) {
            ShowPolygonToggled(Options);
        } else if (option == ShowConnected) {
            ShowConnectedToggled(Options);
        }
    }
    TState State() const {
        return {{Show.IsChecked, Connected.IsChecked, FillBox.IsChecked},
                {Show.IsEnabled, Connected.IsEnabled, FillBox.IsEnabled}};
    }
};

struct TTransitionCase {
    std::string Name;
    std::vector<TOption> Toggles;
    TState Expected;
};

class OptionRules : public ::testing::TestWithParam<TTransitionCase> {};

TEST_P(OptionRules, EnabledStatesFollowTheToggles) {
    TOptionsUnderTest boxes;
    for (TOption option : GetParam().Toggles) {
        boxes.Toggle(option);
    }
    const TState actual = boxes.State();
    EXPECT_EQ(actual, GetParam().Expected);
}

// The outcome depends on the path, not on the marks alone: StartState and
// ShowingAgainEnablesFillWithoutConnected end with the same marks, only show checked, yet fill is
// disabled in the first and enabled in the second.
INSTANTIATE_TEST_SUITE_P(
    Transitions, OptionRules,
    ::testing::Values(
        TTransitionCase{"StartState", {}, {{true, false, false}, {true, true, false}}},
        TTransitionCase{
            "FillIsDisabledAtStart", {Fill}, {{true, false, false}, {true, true, false}}},
        TTransitionCase{
            "ConnectedEnablesFill", {ShowConnected}, {{true, true, false}, {true, true, true}}},
        TTransitionCase{"FillStaysCheckedWhenConnectedIsUnchecked",
                        {ShowConnected, Fill, ShowConnected},
                        {{true, false, true}, {true, true, false}}},
        TTransitionCase{"HidingDisablesBothDependents",
                        {ShowConnected, ShowPolygon},
                        {{false, true, false}, {true, false, false}}},
        TTransitionCase{"ShowingAgainEnablesFillWithoutConnected",
                        {ShowPolygon, ShowPolygon},
                        {{true, false, false}, {true, true, true}}},
        TTransitionCase{"DisabledBoxesCannotBeToggled",
                        {ShowPolygon, ShowConnected, Fill},
                        {{false, false, false}, {true, false, false}}},
        TTransitionCase{"FillTogglesFreelyOnceEnabled",
                        {ShowPolygon, ShowPolygon, Fill},
                        {{true, false, true}, {true, true, true}}}),
    [](const ::testing::TestParamInfo<TTransitionCase>& row) { return row.param.Name; });

TEST(AcceptsVertices, OnlyWhileTheOverlayIsShown) {
    TOptionsUnderTest boxes;
    EXPECT_TRUE(AcceptsVertices(boxes.Options));
    boxes.Toggle(ShowPolygon);
    EXPECT_FALSE(AcceptsVertices(boxes.Options));
}

} // namespace
