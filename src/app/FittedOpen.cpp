#include "FittedOpen.h"

#include "toolkit/widgets/PaintBox.h"

void ShowFitted(TPaintBox& box, TGraphic*, const QString&) {
    box.FitOnOpen();
}
