#pragma once

#include "toolkit/Exception.h"
#include "toolkit/Types.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// A polygon file that cannot be read as one.
class EPolygonFile : public Exception {
public:
    using Exception::Exception;
};

// The most vertices a document may give: what the vertex list is built for (8 MB of them).
constexpr std::size_t kMaxVertices = 1'000'000;
// The largest document read. labelme embeds the photo itself (base64 in "imageData", four
// bytes for every three): this takes the file of a photo of 90 MB, far beyond any camera's
// JPEG, and is read in well under a second.
constexpr std::uint64_t kMaxPolygonFileBytes = 128ull * 1024 * 1024;
// How deep arrays and objects may nest. labelme's own documents go five deep; what another
// tool adds of its own may go deeper, never this deep.
constexpr int kMaxNesting = 256;

// A labelme document, as labelme writes one beside a photo: the polygon polymark edits, which
// is its first shape of the type "polygon" (or of none, as older labelme writes), "line" or
// "point", and everything else of the document, which polymark keeps byte for byte.
//
// A point (x, y) is a position on the picture, continuous, with pixel p spanning p to p + 1:
// a vertex on pixel (X, Y) is written as its centre (X + 0.5, Y + 0.5), and a point read back
// is the pixel it lies in (floor).
//
// Where a key repeats in an object, the last one counts, as in the JSON reader labelme itself
// uses; the edit writes that one.
class TLabelmeDocument {
public:
    // No file yet: what a first save writes.
    TLabelmeDocument();

    // Reads a labelme document. Throws EPolygonFile with the reason in the user's terms
    // ("not JSON: ... at byte N", "not a labelme document: no "shapes" list", "point 3 is not
    // a pair of finite numbers", "more than 1000000 points", ...). Memory and time stay
    // within a small multiple of the input's size, whatever it holds.
    static TLabelmeDocument Parse(const QByteArray& json);

    // It holds a polygon, line or point shape, which is the one edited.
    bool HasShape() const { return Shape.Found; }
    // That shape's points, as the picture pixels they lie in.
    const std::vector<TPoint>& Vertices() const;
    // "imagePath" as written; empty when there is none.
    QString ImagePath() const { return Image; }

    // The whole document with only the opened shape's "points" (and "shape_type": "polygon"
    // from 3 vertices, "line" for 2, "point" for 1) replaced; with no opened shape a new one
    // is appended to "shapes"; with no vertices the opened shape is taken out. Everything else
    // stays byte for byte as it was. A new document is a fresh labelme document with the
    // given imagePath and size; an existing one keeps its own.
    QByteArray WithVertices(const std::vector<TPoint>& vertices, const QString& imagePath,
                            QSize imageSize) const;

    // Where the parts a save edits lie in the document's bytes.
    struct TSpan {
        qsizetype Begin = 0;
        qsizetype End = 0; // one past the last byte
    };

    // Where a point's two numbers lie, so that a point no one moved is written with the very
    // numbers it had.
    struct TNumbers {
        std::uint32_t X = 0, XEnd = 0, Y = 0, YEnd = 0;
    };
    // A shape of the "shapes" list with a list of points, as the file has it. Every other
    // element of the list is kept as it is and never shown, and costs nothing to hold.
    struct TEntry {
        std::size_t Index = 0; // its place in the list
        TSpan Whole;
        bool HasLabel = false; // a "label" string, at LabelAt
        TSpan LabelAt;
        QString Label;
        bool HasType = false; // a "shape_type" value, at TypeAt
        TSpan TypeAt;
        QString Type;          // "" where it is missing or null, which labelme takes as "polygon"
        bool Readable = false; // it has a list of points, each a pair of finite numbers
        TSpan PointsAt;
        std::size_t Count = 0;      // its points
        std::vector<TPoint> Pixels; // the pixels they lie in, until TakePixels()
    };
    const std::vector<TEntry>& Entries() const { return All; }
    // The entry that Vertices() come from; -1 when there is none.
    int OpenedEntry() const { return Opened; }
    // An entry's pixels handed over, so that they are not held twice.
    std::vector<TPoint> TakePixels(std::size_t entry) { return std::move(All[entry].Pixels); }

    // One shape of a document to write: an entry of this one, changed or not, or a new shape.
    struct TShapeOut {
        int Entry = -1; // -1: a new shape
        QString Label;  // a new one's "polygon" type is its label where it has none
        QString Type;   // what to write where the vertices or the entry's type say another
        const TPoint* Pixels = nullptr;
        std::size_t Count = 0;
        // For each vertex, the index of the entry's point it is, unmoved; -1 for a vertex added
        // or moved. nullptr: every vertex is new.
        const std::int32_t* From = nullptr;
    };
    // The document with these shapes in place of its own, in this order: an entry's shapes first
    // and in the entry's order, then the new ones. An entry written unchanged keeps its bytes,
    // an entry left out is taken out with the comma that joined it, a changed one keeps all
    // but its label, points and type; everything outside the list stays as it was.
    QByteArray Written(const std::vector<TShapeOut>& shapes, const QString& imagePath,
                       QSize imageSize) const;
    // Is the shape as the entry has it, so that it is written byte for byte?
    bool Unchanged(const TShapeOut& shape) const;
    struct TShape {
        bool Found = false;
        TSpan Whole;           // the shape's object in the "shapes" list
        TSpan Points;          // its "points" value
        std::size_t Count = 0; // the elements of that list
        bool HasType = false;  // it has a "shape_type" value, at Type
        TSpan Type;
        qsizetype BeforeEnd = -1; // the end of the list's element before it, -1 if it is first
        qsizetype NextBegin = -1; // the start of the element after it, -1 if it is the last
    };

private:
    QByteArray Source; // empty: a new document
    QString Image;
    TShape Shape;
    std::vector<TEntry> All;
    int Opened = -1;
    TSpan ShapesList;            // the "shapes" list, brackets included
    qsizetype LastShapeEnd = -1; // the end of the list's last element, -1 when it is empty
};
