#pragma once

#include "DecodeRows.h"
#include "Table.h"

#include <string>

namespace bench {

// The first view of a photo opened fitted, from the start of a fresh process to the first
// paint of the window with the picture in a 1920x1080 paint area: ours (the window made on the
// photo named, libjpeg's reduced decode, the whole one going on on a worker), against the
// start before (the window made on the folder's Image.jpg, the whole decode at its first
// paint, at 100 %), beside libjpeg's whole decode alone and its own 1/8 decode alone, and, in
// a group of its own, labelme's read of the file where /usr/bin/python3 has labelme. Each in a
// fresh process after a pause, timed from outside: from the moment the process is started to
// the line it prints once it has painted or decoded.
void AddFirstViewRows(TTable& table, const TDecodeInputs& inputs, int samples, int pauseMs);

// Page Down to a photo decoded ahead, to its first paint in a 1920x1080 paint area, against
// Page Down to one not decoded ahead (its first view from the reduced decode) and against a
// frame at 60 Hz; `samples` of each, in a window on the photo and a copy of it beside it.
void AddPageDownAheadRows(TTable& table, const std::string& photo, int samples);

// The child's side: does as `how` says (window-fitted, window-whole, libjpeg, libjpeg-8) with
// FILE and prints a line at once when done. The exit status is 0 when it did.
int PrintFirstView(const std::string& how, const std::string& path);

// The peak memory of a window walking a folder of 20 copies of `photo` with Page Down, each
// photo waited for whole and its neighbours decoded ahead, against one copy shown alone in a
// folder of its own; each in a fresh process, `samples` times.
void AddWalkPeakRows(TTable& table, const std::string& photo, int samples);

// The walk's child: "one" or "walk" in FOLDER (of IMG_01.jpg and on); prints its peak in bytes.
int PrintWalkPeak(const std::string& how, const std::string& folder);

} // namespace bench
