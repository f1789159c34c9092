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

// Zoomed views of each photo in a full paint area at fit, 33 %, 100 % and 800 %, against
// QPainter's smooth drawImage, QImage::scaled and a bare copy: repainted (the picture alone
// and with a filled polygon), drawn afresh after the view moved by half a pixel, and panned
// by whole pixels; the first fitted view, halvings made included; and what the zoomed-out
// views keep. `copy` names the case of a bare copy of the whole area.
void AddZoomRows(TTable& table, const std::vector<TZoomPhoto>& photos, const std::string& copy);

} // namespace bench
