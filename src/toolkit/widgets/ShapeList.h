#pragma once

#include "Events.h"
#include "toolkit/Types.h"

#include <QListWidget>
#include <QString>
#include <functional>
#include <vector>

// A list of shapes, one a line: its text, a box that shows or hides it, and the current one
// selected. What the user changes is raised as an event; what the program sets raises none.
class TShapeList : public QListWidget {
public:
    explicit TShapeList(QWidget* parent);

    struct TItem {
        QString Text;
        bool Shown = true;
        bool Drawn = true; // a shape that is not drawn has no box to show it by
        TColor Color;
    };
    // The lines as they are now, and the current one; lines that did not change are left.
    void SetItems(const std::vector<TItem>& items, int current);

    // The user ticked or cleared a line's box.
    std::function<void(TObject* sender, int index, bool shown)> OnShowChanged;
    // The user made a line current.
    std::function<void(TObject* sender, int index)> OnSelect;

private:
    bool Setting = false;
};
