/*
 * Turns the list widget's own change signals into events for the user's actions only, and brings
 * the lines in step with a given list. SetItems raises a flag while it edits, and both signal
 * handlers return early while it is up, so edits by the program raise no event.
 */
#include "ShapeList.h"

#include <QPixmap>

TShapeList::TShapeList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (Setting || !OnShowChanged) {
            return;
        }
        const int index = row(item);
        const bool shown = item->checkState() == Qt::Checked;
        Fire([this, index, shown](TObject* sender) { OnShowChanged(sender, index, shown); }, this);
    });
    connect(this, &QListWidget::currentRowChanged, this, [this](int index) {
        if (Setting || index < 0 || !OnSelect) {
            return;
        }
        Fire([this, index](TObject* sender) { OnSelect(sender, index); }, this);
    });
}

void TShapeList::SetItems(const std::vector<TItem>& items, int current) {
    Setting = true;
    // Surplus lines go from the end, so the rows before them keep their indices; takeItem gives up
    // ownership, hence the delete.
    while (count() > int(items.size())) {
        delete takeItem(count() - 1);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TItem& wanted = items[i];
        QListWidgetItem* line = item(int(i));
        if (line == nullptr) {
            line = new QListWidgetItem(this);
        }
        if (line->text() != wanted.Text) {
            line->setText(wanted.Text);
        }
        const Qt::ItemFlags flags =
            wanted.Drawn ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (line->flags() != flags) {
            line->setFlags(flags);
        }
        const Qt::CheckState state = wanted.Shown ? Qt::Checked : Qt::Unchecked;
        // A new line has no check state yet, which checkState() reads as unchecked; without the
        // null test, a drawn but hidden shape would get no box.
        if (wanted.Drawn &&
            (line->data(Qt::CheckStateRole).isNull() || line->checkState() != state)) {
            line->setCheckState(state);
        }
        const QColor colour(wanted.Color.R, wanted.Color.G, wanted.Color.B);
        // The colour is kept beside the icon for comparison; a new line's is invalid, so even
        // black differs and gets its swatch.
        if (line->data(Qt::UserRole).value<QColor>() != colour) {
            QPixmap swatch(10, 10);
            swatch.fill(colour);
            line->setIcon(QIcon(swatch));
            line->setData(Qt::UserRole, colour);
        }
    }
    if (currentRow() != current) {
        setCurrentRow(current);
    }
    Setting = false;
}
