#pragma once

#include "Events.h"

#include <QWidget>
#include <vector>

// Which edges of its window a control keeps its distance to when the window is resized.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A top-level window laid out in fixed pixel positions, with creation and destruction
// events. A derived window builds its controls in its constructor and then calls
// DoCreate(); its destructor calls DoDestroy() while the controls still exist.
class TForm : public QWidget {
public:
    explicit TForm(QWidget* parent = nullptr);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    void SetClientSize(int width, int height);
    // Keeps the control's distance to the anchored edges as the window is now.
    void Anchor(QWidget* control, int anchors);
    // Places the window in the middle of its screen's free area.
    void PositionOnScreenCentre();

protected:
    void DoCreate();
    void DoDestroy();
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TAnchored {
        QWidget* Control;
        int Anchors;
        int RightGap;
        int BottomGap;
    };
    std::vector<TAnchored> Anchored;
    bool Destroyed = false;
};
