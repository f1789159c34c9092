#pragma once

#include "Events.h"
#include "toolkit/OptionState.h"

#include <QCheckBox>
#include <QPushButton>

// A check box whose click event comes after its checked state has flipped, by mouse or
// keyboard. A disabled box cannot be toggled and keeps its checked state.
class TCheckBox : public QCheckBox, public TOptionState {
public:
    explicit TCheckBox(QWidget* parent);

    TNotifyEvent OnClick;

    bool Checked() const override { return isChecked(); }
    bool Enabled() const override { return isEnabled(); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
};

// A push button activated by the mouse, or by Space, Enter or Return while it has focus.
class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
