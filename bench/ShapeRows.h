#pragma once

#include "Table.h"

namespace bench {

// A photo's many shapes: a repaint of 1,000 shapes of 100 vertices (and of 100) outlined and
// filled translucent beside QPainter drawing them as labelme's canvas does; the vertex under
// the pointer among 100,000; each move's repaint while one vertex of a 100,000-vertex polygon
// is dragged; one undo and redo step at 100,000 vertices; and opening and saving a file of
// 1,000 shapes and 100,000 vertices, beside QJsonDocument reading it.
void AddShapeRows(TTable& table, const std::string& folder);

} // namespace bench
