#pragma once

// An on/off option as a check box holds it: its checked state, and whether the user may
// toggle it. A disabled option keeps its checked state.
class TOptionState {
public:
    virtual bool Checked() const = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;

protected:
    ~TOptionState() = default;
};
