#pragma once

#include <QString>
#include <QStringList>

// The photos polymark opens from a folder, and their order.

// The patterns of JPEG file names the open dialog offers, in whichever case the platform
// compares names: .jpg, .jpeg, .jpe and .jfif.
QStringList JpegPatterns();
// Whether a file's name ends in one of the JPEG extensions, in any case.
bool IsJpegName(const QString& fileName);

// The order a file manager shows names in: letters whatever their case, and each run of
// digits as the number it spells ("IMG_9" before "IMG_10"); names equal that way come in
// the order of their characters, so that no two names tie. Negative, zero or positive.
int CompareNaturally(const QString& a, const QString& b);

// The JPEG in the photo's folder that comes next (`step` 1) or before (-1) in that order;
// empty at the last or the first. The photo itself need not be a JPEG by its name, nor still
// be there.
QString NeighbourPhoto(const QString& photo, int step);
