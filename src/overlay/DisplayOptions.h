#pragma once

#include "toolkit/OptionState.h"

// The three display options, read where they live (the window's check boxes) each time
// they are needed, never copied.
struct TDisplayOptions {
    TOptionState& ShowPolygon;   // the overlay is drawn and clicks add vertices
    TOptionState& ShowConnected; // the vertices are joined into a closed polygon
    TOptionState& FillPolygon;   // the polygon is filled; matters in connected mode only
};

// Whether a click in the paint area adds a vertex now.
bool AcceptsVertices(const TDisplayOptions& options);

// Bring the enabled states in line after the user toggled one option. Checked states are
// never changed: a disabled option keeps its mark.
void ShowPolygonToggled(const TDisplayOptions& options);
void ShowConnectedToggled(const TDisplayOptions& options);
