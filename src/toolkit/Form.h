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
    // Places the window, its frame included, in the middle of its screen's free area. Where
    // the frame is drawn by a window manager that tells its size only once the window is
    // shown, the window is centred again as soon as it is framed.
    void PositionOnScreenCentre();

protected:
    void DoCreate();
    void DoDestroy();
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct TAnchored {
        QWidget* Control;
        int Anchors;
        int RightGap;
        int BottomGap;
    };
    // Moves the window so that its frame's middle is the free area's.
    void CentreFrame();

    std::vector<TAnchored> Anchored;
    bool Destroyed = false;
    bool CentreWhenFramed = false;
};
