/*
 * Keeps an option's two flags in plain public fields, so a test can set or read either one without
 * going through the interface.
 */
#pragma once

#include "toolkit/OptionState.h"

// An option with no window behind it.
class TFakeOption final : public TOptionState {
public:
    TFakeOption(bool checked, bool enabled) : IsChecked(checked), IsEnabled(enabled) {}
    bool Checked() const override { return IsChecked; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }

    bool IsChecked;
    bool IsEnabled;
};
