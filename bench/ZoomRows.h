#pragma once

#include "Table.h"

#include <string>
#include <vector>

namespace bench {

// A photo for the zoomed views: its name in the table and its file.
struct TZoomPhoto {
    std::string Name;
    std::string Path;
};

// Zoomed views of each photo in a full paint area at fit, 33 %, 100 % and 800 % (the picture
// alone and with a filled polygon), against QPainter's smooth drawImage, QImage::scaled and
// a bare copy; the first fitted view, halvings made included; and the memory the halvings
// keep. `copy` names the case of a bare copy of the whole area.
void AddZoomRows(TTable& table, const std::vector<TZoomPhoto>& photos, const std::string& copy);

} // namespace bench
