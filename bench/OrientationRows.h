#pragma once

#include "DecodeRows.h"
#include "Table.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// One large photo three times over, its Exif segment saying: upright as stored (1), to be
// turned 90 degrees clockwise (6), to be turned 180 degrees (3). Only the tag differs.
struct TTurnedPhoto {
    std::string Name;
    int Width = 0;
    int Height = 0;
    std::string Upright;
    std::string Turned90;
    std::string Turned180;
};

// The tagged copies of the photos of 20 MP and more, written beside them in `folder` once.
std::vector<TTurnedPhoto> MakeTurnedPhotos(const TDecodeInputs& inputs, const std::string& folder);

// Peak memory of a fresh process opening each turned photo, against the upright one; `peakOf`
// runs the --peak child (how, path, samples) and gives its peaks in MiB.
using TPeakOf = std::function<std::vector<double>(const std::string&, const std::string&, int)>;
void AddOrientationMemoryRows(TTable& table, const std::vector<TTurnedPhoto>& photos,
                              const TPeakOf& peakOf);

// Opening each turned photo in a fresh process, against the upright one, the three in turn.
void AddOrientationStartRows(TTable& table, const std::vector<TTurnedPhoto>& photos, int samples,
                             int pauseMs);

// Load and first paint of each turned photo in this process, against the upright one.
void AddOrientationDecodeRows(TTable& table, const std::vector<TTurnedPhoto>& photos);

} // namespace bench
