#include "DisplayOptions.h"

bool AcceptsVertices(const TDisplayOptions& options) {
    return options.ShowPolygon.Checked();
}

void ShowPolygonToggled(const TDisplayOptions& options) {
    // Both follow "Show/draw polygon" alone, so showing the overlay again enables "Fill
    // polygon" even while "Show connected" is off.
    options.FillPolygon.SetEnabled(options.ShowPolygon.Checked());
    options.ShowConnected.SetEnabled(options.ShowPolygon.Checked());
}

void ShowConnectedToggled(const TDisplayOptions& options) {
    options.FillPolygon.SetEnabled(options.ShowConnected.Checked());
}
