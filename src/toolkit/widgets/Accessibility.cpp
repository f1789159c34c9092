#include "Accessibility.h"

#include "Form.h"
#include "PaintBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The paint area as an image. Its description is asked of the owner only when a screen
// reader reads it, so painting costs nothing more for it.
class TPaintBoxAccessible : public QAccessibleWidget {
public:
    explicit TPaintBoxAccessible(TPaintBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            return static_cast<TPaintBox*>(widget())->Description();
        }
        return QAccessibleWidget::text(which);
    }

    // Nothing to press or focus: a click in it is a vertex, not an action.
    QStringList actionNames() const override { return {}; }
};

// Qt reads a top-level widget with no window class of its own as a pane inside something;
// a form is the window itself.
class TFormAccessible : public QAccessibleWidget {
public:
    explicit TFormAccessible(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

// Our controls declare no meta-object of their own, so Qt asks for each by its Qt class's
// name; the object itself says what it is.
QAccessibleInterface* ToolkitInterface(const QString&, QObject* object) {
    if (auto* box = dynamic_cast<TPaintBox*>(object)) {
        return new TPaintBoxAccessible(box);
    }
    if (auto* form = dynamic_cast<TForm*>(object); form != nullptr && form->isWindow()) {
        return new TFormAccessible(form);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(ToolkitInterface);
}
