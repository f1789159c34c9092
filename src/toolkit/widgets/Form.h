#pragma once

#include "Events.h"

#include <QKeySequence>
#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// Which edges of its window a control keeps its distance to when the window is resized.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A top-level window laid out in fixed pixel positions, with creation and destruction
// events. A derived window builds its controls in its constructor and then calls
// DoCreate(); its destructor calls DoDestroy() while the controls still exist.
class QShortcut;

class TForm : public QWidget {
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    // Asked when the user closes the window: false keeps it open. A handler that throws keeps
    // it open too, after the error box.
    std::function<bool(TObject* sender)> OnCloseQuery;
    // Files dropped onto the window, as local paths; set, it makes the window take drops of
    // files.
    std::function<void(TObject* sender, const QStringList& files)> OnDropFiles;
    // Raised as the window closes, once OnCloseQuery has let it.
    TNotifyEvent OnClose;
    // Raised as the window is about to be shown, its anchored controls already placed for its
    // size: before the platform draws anything of it.
    TNotifyEvent OnShow;

    void SetClientSize(int width, int height);
    // Keeps the control's distance to the anchored edges as the window is now.
    void Anchor(QWidget* control, int anchors);
    // Places the window, its frame included, in the middle of its screen's free area. Where
    // the frame is drawn by a window manager that tells its size only once the window is
    // shown, the window is centred again as soon as it is framed.
    void PositionOnScreenCentre();
    // Where the window is to open instead of the screen's middle: its client area, and
    // whether maximised (then the client area is the one it comes back to).
    void SetStartPlace(const QRect& client, bool maximized);
    // Puts the window where SetStartPlace said, or in the middle of the screen; then the
    // start shows it maximised if the place says so.
    void PositionForStart();
    bool StartsMaximized() const { return StartMaximized; }
    // A key that raises the event wherever the focus is in this window, its controls
    // included; a control's own keys (Tab, Space) stay its own, and another window, such as
    // an open message box, keeps its keys. Runs inside the application's error guard.
    // The key's shortcut, which the window owns; it can be turned off and on.
    QShortcut* AddShortcut(const QKeySequence& key, TNotifyEvent event);

protected:
    void DoCreate();
    void DoDestroy();
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TAnchored {
        QWidget* Control;
        int Anchors;
        int RightGap;
        int BottomGap;
    };
    class TFrameWatch;

    // Places the anchored controls for the window's size as it is now.
    void PlaceAnchored();
    // The widths of the frame around the window, as far as they are known yet.
    QMargins FrameMargins() const;
    // Moves the window so that its frame's middle is the free area's.
    void CentreFrame();
    void CentreIfFramed();

    std::vector<TAnchored> Anchored;
    bool Destroyed = false;
    QRect StartPlace;
    bool StartMaximized = false;
    // While the window waits to be framed, to be centred again.
    std::unique_ptr<TFrameWatch> FrameWatch;
};
