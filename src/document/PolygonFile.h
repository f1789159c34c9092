#pragma once

#include "LabelmeDocument.h"
#include "Shape.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The polygon file of a photo: the photo's name with ".json" for its extension, beside it, as
// labelme names it ("north wall.jpg" -> "north wall.json", "a.b.jpg" -> "a.b.json").
QString PolygonFileFor(const QString& picturePath);

// Reads and parses a polygon file. Throws EFOpenError (toolkit/system/FileContents.h) when it
// cannot be read, and EPolygonFile naming the file and the reason when it is not a polygon
// file or is too large: Cannot read the polygon file "<absolute path>". <reason>
TLabelmeDocument ReadPolygonFile(const QString& fileName);

// The polygon in something pasted: polymark's own copy or any labelme document (its first
// polygon, line or point shape) in `json`, or else `text` of "X,Y" lines, one vertex a line,
// the numbers integers or decimals (the pixel they lie in), separated by commas, spaces or
// tabs. std::nullopt when neither holds a polygon; it never throws.
std::optional<std::vector<TPoint>> PastedPolygon(const QByteArray& json, const QString& text);

// The shapes of a labelme document pasted, when it has more than one with points: each with
// its label and type, its vertices the pixels its points lie in. Empty when it has one or none
// or is no document; it never throws.
std::vector<TShape> PastedShapes(const QByteArray& json);

// The labels of the labelme files in a folder, each once, in the order found: what a label is
// likely to be. At most `files` files of at most 4 MB are read; one that cannot be read is
// passed over.
std::vector<QString> FolderLabels(const QString& folder, int files = 200);
