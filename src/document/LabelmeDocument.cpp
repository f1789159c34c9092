/*
 * Reads labelme JSON and saves edited shapes by splicing new pieces into the document's own bytes,
 * not by rebuilding the JSON. Parse walks the text with TJsonReader, notes where the shapes list
 * and the shapes' points, types and labels lie, then has ReadPoints turn the points into pixels.
 * WithVertices replaces, adds or removes the one opened shape, and Written does so for a whole
 * list of shapes; both take line breaks and indentation from LayoutOf. The noted spans are offsets
 * into Source, so they hold only while Source keeps the bytes Parse read.
 */
#include "LabelmeDocument.h"

#include "JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// labelme's own version as Debian ships it; its loader takes documents of any 5.x.
constexpr char kLabelmeVersion[] = "5.1.1";

// The type follows from the number of vertices alone: 4 give "polygon", 2 "line", 1 "point". Zero
// would give "point" too, so callers deal with an empty shape before they write a type.
const char* ShapeType(std::size_t vertices) {
    return vertices >= 3 ? "polygon" : vertices == 2 ? "line" : "point";
}

[[noreturn]] void NotLabelme(const QString& why) {
    throw EPolygonFile(QStringLiteral("not a labelme document: %1").arg(why));
}

// `index` is counted from 1, as the user reads it. The fault is an EPolygonFile, which Parse can
// catch for a single shape, and not an EJsonFault, which would refuse the whole document.
[[noreturn]] void BadPoint(std::size_t index) {
    throw EPolygonFile(QStringLiteral("point %1 is not a pair of finite numbers").arg(index));
}

QByteArray JsonString(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass the
        // test for control characters below; as unsigned they are 0x80 or more and are copied.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// A pixel's centre, X + 0.5, exactly: every int32 plus a half is a double, and its shortest
// text is the integer part and ".5". Writes at most 14 bytes.
char* AppendCentre(char* to, std::int32_t pixel) {
    if (pixel < 0) {
        *to++ = '-';
        // -1 is -0.5, -2 is -1.5: the integer part is -(pixel + 1).
        to = std::to_chars(to, to + 12, -(std::int64_t{pixel} + 1)).ptr;
    } else {
        to = std::to_chars(to, to + 12, pixel).ptr;
    }
    *to++ = '.';
    *to++ = '5';
    return to;
}

// The pixel a point lies in.
std::int32_t PixelOf(double coordinate, std::size_t index) {
    // Rounds down, not towards zero, so that it undoes AppendCentre for negative pixels: -0.5
    // gives -1, where a plain cast would give 0. NaN and the infinities come through floor
    // unchanged and are refused next.
    const double pixel = std::floor(coordinate);
    if (!std::isfinite(pixel)) {
        BadPoint(index);
    }
    // The range is tested while the value is still a double, since casting one that does not fit
    // an int32 is undefined.
    if (pixel < double(std::numeric_limits<std::int32_t>::min()) ||
        pixel > double(std::numeric_limits<std::int32_t>::max())) {
        throw EPolygonFile(
            QStringLiteral("point %1 lies beyond any picture's coordinates").arg(index));
    }
    return std::int32_t(pixel);
}

// The leading white space of the line that holds the byte at `at`.
QByteArray IndentAt(const QByteArray& text, qsizetype at) {
    qsizetype start = at;
    while (start > 0 && text[start - 1] != '\n') {
        --start;
    }
    qsizetype end = start;
    // Stops at `at` even if the blanks go on. On the first line, which has no line feed before it,
    // the count starts at byte 0.
    while (end < at && (text[end] == ' ' || text[end] == '\t')) {
        ++end;
    }
    return text.mid(start, end - start);
}

// How a new piece of the document is laid out: on lines of its own, indented as the document
// is, or all on one line where the document is.
struct TLayout {
    bool Lines = false;
    QByteArray Newline = "\n"; // "\r\n" in a file written on Windows, as labelme writes there
    QByteArray Indent;         // of the line the piece starts on
    QByteArray Unit;           // one level deeper
    QByteArray Break(int levels) const {
        if (!Lines) {
            // On one line the depth makes no difference: levels of 0 and 1 both give a single
            // space.
            return levels < 0 ? QByteArray() : QByteArray(" ");
        }
        // Break(0) goes back to the starting line's own indent and Break(1) one unit deeper: with
        // an Indent of 4 spaces and a Unit of 2, Break(1) is the line end and 6 spaces.
        QByteArray out = Newline + Indent;
        for (int i = 0; i < levels; ++i) {
            out += Unit;
        }
        return out;
    }
};

// Laid out as the document is: on lines where it has a line break before `anchor`, each level
// indented by the "shapes" key's line's own indent (at `list`), with the document's line ends.
TLayout LayoutOf(const QByteArray& source, qsizetype anchor, qsizetype list) {
    // Indent is left empty here; a caller that needs the piece's starting indent sets it, since
    // that depends on where the piece goes.
    TLayout layout;
    const qsizetype lineEnd = source.lastIndexOf('\n', anchor);
    layout.Lines = lineEnd >= 0;
    if (lineEnd > 0 && source[lineEnd - 1] == '\r') {
        layout.Newline = "\r\n";
    }
    // "shapes" is a key of the outermost object, so its line's indent is one level: 4 spaces there
    // make 4 spaces per level. With no indent to measure, two spaces stand in.
    layout.Unit = IndentAt(source, list);
    if (layout.Unit.isEmpty()) {
        layout.Unit = "  ";
    }
    return layout;
}

// The "points" list: each vertex at its pixel's centre, or, where `from` names the point of
// `source` it is, with that point's own numbers.
QByteArray PointsValue(const TPoint* vertices, std::size_t count, const TLayout& layout,
                       const std::int32_t* from = nullptr,
                       const std::vector<TLabelmeDocument::TNumbers>* numbers = nullptr,
                       const QByteArray* source = nullptr) {
    // On one line the points are parted by ", " and the brackets hug them, as in [[3.5, 4.5],
    // [5.5, 6.5]]. On lines, each point starts a line one unit deeper than the "points" key and
    // the closing bracket returns to the key's indent.
    const QByteArray lineBreak = layout.Lines ? layout.Break(1) : QByteArray(" ");
    const QByteArray closing = layout.Lines ? layout.Break(0) : QByteArray();
    // Written straight into bytes sized for the longest vertex: a separator, the break, and
    // "[<14>, <14>]"; a point kept takes its own numbers' lengths.
    const std::size_t most = 1 + std::size_t(lineBreak.size()) + 32;
    // An upper bound, as the loop below writes through a bare pointer with no check of its own.
    // The 32 is "[", 14, ", ", 14 and "]"; the 2 are the list's own brackets. A change to what the
    // loop writes must be matched here.
    std::size_t size = count * most + std::size_t(closing.size()) + 2;
    if (from != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            if (from[i] >= 0) {
                // A non-negative from[i] is an index into `numbers`, so it must be below the
                // entry's point count, and `numbers` and `source` must be given whenever `from`
                // is. A negative one marks a new vertex, written at its pixel's centre.
                const TLabelmeDocument::TNumbers& n = (*numbers)[std::size_t(from[i])];
                size += (n.XEnd - n.X) + (n.YEnd - n.Y);
            }
        }
    }
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    char* to = out.data();
    *to++ = '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            *to++ = ',';
        }
        if (i > 0 || layout.Lines) {
            std::memcpy(to, lineBreak.constData(), std::size_t(lineBreak.size()));
            to += lineBreak.size();
        }
        *to++ = '[';
        if (from != nullptr && from[i] >= 0) {
            const TLabelmeDocument::TNumbers& n = (*numbers)[std::size_t(from[i])];
            // The digits are copied as text, so a point at 1.25 stays 1.25; going through its
            // pixel would turn it into 1.5.
            std::memcpy(to, source->constData() + n.X, n.XEnd - n.X);
            to += n.XEnd - n.X;
            *to++ = ',';
            *to++ = ' ';
            std::memcpy(to, source->constData() + n.Y, n.YEnd - n.Y);
            to += n.YEnd - n.Y;
        } else {
            to = AppendCentre(to, vertices[i].X);
            *to++ = ',';
            *to++ = ' ';
            to = AppendCentre(to, vertices[i].Y);
        }
        *to++ = ']';
    }
    std::memcpy(to, closing.constData(), std::size_t(closing.size()));
    to += closing.size();
    *to++ = ']';
    // Most numbers are shorter than the bound allows for, so the unused and uninitialized tail is
    // cut off.
    out.truncate(to - out.constData());
    return out;
}

QByteArray PointsValue(const std::vector<TPoint>& vertices, const TLayout& layout) {
    return PointsValue(vertices.data(), vertices.size(), layout);
}

QByteArray NewShape(const QString& label, const QString& type, const TPoint* vertices,
                    std::size_t count, const TLayout& layout) {
    TLayout points = layout;
    // The brace stands at layout.Indent, but the "points" key is one unit deeper, and PointsValue
    // measures from the key's line.
    points.Indent += layout.Unit;
    const QByteArray inner = layout.Break(1);
    // Two vertices (3, 4) and (5, 6) on one line give {"label": "line", "points": [[3.5, 4.5],
    // [5.5, 6.5]], "group_id": null, "shape_type": "line", "flags": {}} when label and type are
    // both "line".
    return "{" + (layout.Lines ? inner : QByteArray()) + "\"label\": " + JsonString(label) + "," +
           inner + "\"points\": " + PointsValue(vertices, count, points) + "," + inner +
           "\"group_id\": null," + inner + "\"shape_type\": " + JsonString(type) + "," + inner +
           "\"flags\": {}" + (layout.Lines ? layout.Break(0) : QByteArray()) + "}";
}

QByteArray NewShape(const std::vector<TPoint>& vertices, const TLayout& layout) {
    const QString type = QString::fromLatin1(ShapeType(vertices.size()));
    return NewShape(type, type, vertices.data(), vertices.size(), layout);
}

// Reads the points of an entry, as the pixels they lie in and where their numbers are.
// `total` counts the points read in the whole document, which are held to kMaxVertices.
void ReadPoints(const QByteArray& source, TLabelmeDocument::TEntry& entry, std::size_t& total) {
    // A second reader over the same text, set at the points' opening bracket. The depths 3 and 4
    // used below are those Parse met the list at, so the nesting limit falls in the same place.
    TJsonReader points(source, entry.PointsAt.Begin, kMaxNesting);
    std::size_t index = 0;
    // Counted first, so that the storage is taken once and a list too long is refused before.
    std::size_t count = 0;
    {
        TJsonReader counter(source, entry.PointsAt.Begin, kMaxNesting);
        counter.Elements(3, [&] {
            ++count;
            counter.Skip(4);
        });
    }
    // The first test alone refuses a list over the limit by itself; the second holds the sum over
    // the shapes read so far. Both come before reserve, so a refused list takes no storage.
    if (count > kMaxVertices || total + count > kMaxVertices) {
        throw EPolygonFile(QStringLiteral("more than %1 points").arg(kMaxVertices));
    }
    // Counted before the points are read, so a list that then fails on a bad point has still used
    // its share of the limit.
    total += count;
    entry.Count = count;
    entry.Pixels.reserve(count);
    points.Elements(3, [&] {
        ++index;
        // The next byte is looked at before Expect or Number may throw. Parse has already found
        // the JSON sound, so a wrong byte here means a point of another form, such as 7 or [1,
        // "a"], and must be reported by BadPoint: an EJsonFault would reject the document even for
        // a shape that could merely be left unshown.
        if (points.Next() != '[') {
            BadPoint(index);
        }
        points.Expect('[');
        double xy[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && points.Next() != ',') {
                BadPoint(index);
            }
            if (i == 1) {
                points.Expect(',');
            }
            const char c = points.Next();
            if (c != '-' && c != 'N' && c != 'I' && (c < '0' || c > '9')) {
                BadPoint(index);
            }
            xy[i] = points.Number();
        }
        // A third value leaves a comma here, so [1, 2, 3] is refused rather than cut to two.
        if (points.Next() != ']') {
            BadPoint(index);
        }
        points.Expect(']');
        entry.Pixels.push_back({PixelOf(xy[0], index), PixelOf(xy[1], index)});
    });
}

// Where each point's numbers lie in an entry's points, read again when a save needs them.
std::vector<TLabelmeDocument::TNumbers> NumbersOf(const QByteArray& source,
                                                  const TLabelmeDocument::TEntry& entry) {
    // Meant for an entry that ReadPoints has accepted: the form of the pairs is taken as known,
    // and the result has one item per point, in the order of entry.Pixels.
    std::vector<TLabelmeDocument::TNumbers> numbers;
    numbers.reserve(entry.Count);
    TJsonReader points(source, entry.PointsAt.Begin, kMaxNesting);
    points.Elements(3, [&] {
        points.Expect('[');
        TLabelmeDocument::TNumbers n;
        // Moves past white space first, so that the noted start is the number's first byte and the
        // copy in PointsValue carries no blanks.
        points.Next();
        // Positions are narrowed to 32 bits, so the size limit that Parse puts on the text must
        // stay below 4 GiB.
        n.X = std::uint32_t(points.Position());
        // The value is not asked for: the number is passed over just to find its end.
        points.Number(false);
        n.XEnd = std::uint32_t(points.Position());
        points.Expect(',');
        points.Next();
        n.Y = std::uint32_t(points.Position());
        points.Number(false);
        n.YEnd = std::uint32_t(points.Position());
        points.Expect(']');
        numbers.push_back(n);
    });
    return numbers;
}

// A new labelme document with no shapes, as a first save writes one.
QByteArray Fresh(const QString& imagePath, QSize imageSize) {
    // Parsed again by WithVertices and Written, which then add shapes to it as to a file's
    // document. The "shapes" line's two spaces become the indent unit, and its line breaks make
    // the new shapes go on lines of their own.
    return QByteArray("{\n  \"version\": ") + JsonString(QString::fromLatin1(kLabelmeVersion)) +
           ",\n  \"flags\": {},\n  \"shapes\": [],\n  \"imagePath\": " + JsonString(imagePath) +
           ",\n  \"imageData\": null,\n" +
           "  \"imageHeight\": " + QByteArray::number(imageSize.height()) +
           ",\n  \"imageWidth\": " + QByteArray::number(imageSize.width()) + "\n}\n";
}

// Is it the type of shape polymark edits? A missing or null type is labelme's polygon.
enum class TKind { Missing, Editable, Other };

} // namespace

// A document made this way has an empty Source, which WithVertices and Written take as the sign to
// start from Fresh.
TLabelmeDocument::TLabelmeDocument() = default;

// The reference points into the document, so it must not outlive it. With no opened shape it is to
// one shared empty list.
const std::vector<TPoint>& TLabelmeDocument::Vertices() const {
    static const std::vector<TPoint> none;
    return Opened >= 0 ? All[std::size_t(Opened)].Pixels : none;
}

// The reader's faults are the user's "not JSON: <what> at byte <N>".
TLabelmeDocument TLabelmeDocument::Parse(const QByteArray& json) try {
    if (std::uint64_t(json.size()) > kMaxPolygonFileBytes) {
        throw EPolygonFile(QStringLiteral("larger than %1 MB").arg(kMaxPolygonFileBytes >> 20));
    }
    TLabelmeDocument document;
    // The reader below keeps a bare pointer into Source's bytes, so Source must not be changed
    // while it runs. Positions count from the start of Source, byte order mark included, and can
    // be used on it directly.
    document.Source = json;
    qsizetype start = 0;
    if (json.startsWith("\xEF\xBB\xBF")) {
        start = 3; // a byte order mark, as some editors write one
    }
    TJsonReader reader(document.Source, start, kMaxNesting);
    if (reader.AtEnd()) {
        reader.Fail("no value");
    }
    // A value of another kind is still checked to the end, so that broken text is reported as a
    // JSON fault and sound JSON such as [1] as not being a labelme document.
    if (reader.Next() != '{') {
        reader.Skip(0);
        if (!reader.AtEnd()) {
            reader.Fail("more after the document");
        }
        NotLabelme(QStringLiteral("not a JSON object"));
    }
    bool hasShapes = false;
    reader.Members(0, [&](const std::string& key) {
        if (key == "imagePath") {
            // Cleared first, so that a repeated key counts by its last value, and one that is not
            // a string leaves no path.
            document.Image.clear();
            if (reader.Next() == '"') {
                std::string path;
                reader.String(&path);
                document.Image = QString::fromStdString(path);
            } else {
                reader.Skip(1);
            }
            return;
        }
        if (key != "shapes") {
            reader.Skip(1);
            return;
        }
        // A repeated "shapes" replaces what the last one said.
        hasShapes = reader.Next() == '[';
        // If the later "shapes" is not a list, entries of an earlier one may remain in All, but
        // hasShapes is then false and the document is refused below.
        document.Shape = {};
        document.LastShapeEnd = -1;
        if (!hasShapes) {
            reader.Skip(1);
            return;
        }
        document.ShapesList.Begin = reader.Position();
        qsizetype previousEnd = -1;
        bool justOpened = false;
        document.All.clear();
        document.Opened = -1;
        std::size_t index = 0;
        // Kept from one shape to the next, so that a list of many shapes with no points to
        // hold costs no memory of its own.
        std::string typeText;
        std::string labelText;
        reader.Elements(1, [&] {
            const qsizetype begin = reader.Position();
            if (justOpened) {
                // Where the element after the opened shape begins, whatever kind it is.
                // WithVertices cuts up to here to take the separator out with the shape.
                document.Shape.NextBegin = begin;
                justOpened = false;
            }
            TEntry entry;
            // The place in the file's list, counting the elements that get no entry in All as
            // well. For [1, {...}] with points in the second, All[0].Index is 1; Written uses it
            // to match entries to elements.
            entry.Index = index++;
            if (reader.Next() != '{') {
                reader.Skip(2);
            } else {
                TShape shape;
                TKind kind = TKind::Missing;
                typeText.clear();
                labelText.clear();
                bool hasPoints = false;
                reader.Members(2, [&](const std::string& field) {
                    if (field == "points") {
                        hasPoints = reader.Next() == '[';
                        // Members has already passed the white space before the value, so the span
                        // starts on the value's first byte. Its End is one past the last.
                        shape.Points.Begin = reader.Position();
                        shape.Count = 0;
                        if (hasPoints) {
                            reader.Elements(3, [&] {
                                ++shape.Count;
                                reader.Skip(4);
                            });
                        } else {
                            reader.Skip(3);
                        }
                        shape.Points.End = reader.Position();
                    } else if (field == "shape_type") {
                        // Set for null too: the key is there, so a save must replace its value and
                        // not add a second "shape_type".
                        shape.HasType = true;
                        shape.Type.Begin = reader.Position();
                        kind = TKind::Other;
                        typeText.clear();
                        if (reader.Next() == '"') {
                            // Cut at 16 bytes, longer than the three names it is compared with.
                            // The cut text is only compared on a save; the file's own type stays
                            // whole unless the caller gives a different one.
                            reader.String(&typeText, 16);
                            if (typeText == "polygon" || typeText == "line" ||
                                typeText == "point") {
                                kind = TKind::Editable;
                            }
                        } else if (reader.Next() == 'n') {
                            reader.Skip(3);
                            kind = TKind::Missing;
                        } else {
                            reader.Skip(3);
                            // A type that is neither string nor null, such as 5, gets a text of
                            // its own, because an empty one would count as a polygon in
                            // OfPolygonKind.
                            typeText.assign(1, '?');
                        }
                        shape.Type.End = reader.Position();
                    } else if (field == "label") {
                        entry.HasLabel = reader.Next() == '"';
                        entry.LabelAt.Begin = reader.Position();
                        labelText.clear();
                        if (entry.HasLabel) {
                            // A label over 256 bytes is held cut, but the file keeps it in full as
                            // long as the shape comes back with the same text.
                            reader.String(&labelText, 256);
                        } else {
                            reader.Skip(3);
                        }
                        entry.LabelAt.End = reader.Position();
                    } else {
                        reader.Skip(3);
                    }
                });
                entry.HasType = shape.HasType;
                entry.TypeAt = shape.Type;
                entry.Readable = hasPoints;
                entry.PointsAt = shape.Points;
                // One with no points to edit is kept as it is, as one of another type.
                if (!document.Shape.Found && kind != TKind::Other && hasPoints) {
                    shape.Found = true;
                    shape.Whole = {begin, reader.Position()};
                    // The end of the element before, or -1 when the opened shape is the first.
                    shape.BeforeEnd = previousEnd;
                    document.Shape = shape;
                    // The place this entry takes in All if it is pushed below, which hasPoints
                    // ensures.
                    document.Opened = int(document.All.size());
                    justOpened = true;
                }
                entry.Whole = {begin, reader.Position()};
                if (hasPoints) {
                    entry.Type = QString::fromStdString(typeText);
                    entry.Label = QString::fromStdString(labelText);
                    document.All.push_back(std::move(entry));
                }
            }
            previousEnd = reader.Position();
        });
        // -1 for an empty list, which is how WithVertices tells adding after an element from
        // filling an empty list.
        document.LastShapeEnd = previousEnd;
        document.ShapesList.End = reader.Position();
    });
    if (!reader.AtEnd()) {
        reader.Fail("more after the document");
    }
    if (!hasShapes) {
        NotLabelme(QStringLiteral("no \"shapes\" list"));
    }
    // Every other shape's points are read too, to be shown; one whose points are not pairs of
    // numbers on the picture is kept as it is and never shown.
    // The opened shape's are read first, so that the others' cannot use up the limit.
    std::size_t total = 0;
    std::vector<std::size_t> order;
    order.reserve(document.All.size());
    if (document.Opened >= 0) {
        order.push_back(std::size_t(document.Opened));
    }
    for (std::size_t i = 0; i < document.All.size(); ++i) {
        if (int(i) != document.Opened) {
            order.push_back(i);
        }
    }
    for (const std::size_t i : order) {
        TEntry& entry = document.All[i];
        if (!entry.Readable) {
            continue;
        }
        const bool opened = int(i) == document.Opened;
        try {
            ReadPoints(document.Source, entry, total);
        } catch (const EPolygonFile&) {
            // The opened shape is what the user edits, so its fault ends the load; another shape's
            // merely makes it unreadable, and Written then copies it as it stands.
            if (opened) {
                throw;
            }
            entry.Readable = false;
            entry.Count = 0;
            // Swapping with an empty vector gives back the storage that ReadPoints reserved, which
            // clear() would keep.
            std::vector<TPoint>().swap(entry.Pixels);
        }
    }
    return document;
} catch (const EJsonFault& fault) {
    throw EPolygonFile(
        QStringLiteral("not JSON: %1 at byte %2").arg(fault.Fault()).arg(fault.AtByte()));
}

QByteArray TLabelmeDocument::WithVertices(const std::vector<TPoint>& vertices,
                                          const QString& imagePath, QSize imageSize) const {
    if (Source.isEmpty()) {
        // Goes round once: Fresh is never empty, so the parsed document has a Source.
        return Parse(Fresh(imagePath, imageSize)).WithVertices(vertices, imagePath, imageSize);
    }
    TLayout layout =
        LayoutOf(Source, Shape.Found ? Shape.Points.Begin : ShapesList.Begin, ShapesList.Begin);
    if (vertices.empty()) {
        if (!Shape.Found) {
            return Source;
        }
        QByteArray out = Source;
        // One separator must go with the shape to leave sound JSON. From [A, B, C], taking out A
        // or B cuts up to the next one's start, and taking out C cuts from the end of B. A shape
        // alone in the list leaves [].
        if (Shape.NextBegin >= 0) {
            out.remove(Shape.Whole.Begin, Shape.NextBegin - Shape.Whole.Begin);
        } else if (Shape.BeforeEnd >= 0) {
            out.remove(Shape.BeforeEnd, Shape.Whole.End - Shape.BeforeEnd);
        } else {
            out.remove(ShapesList.Begin + 1, ShapesList.End - 1 - (ShapesList.Begin + 1));
        }
        return out;
    }
    if (!Shape.Found) {
        layout.Indent = IndentAt(Source, ShapesList.Begin) + layout.Unit;
        const QByteArray shape = NewShape(vertices, layout);
        QByteArray out = Source;
        if (LastShapeEnd >= 0) {
            // The bytes between the last element and the closing bracket stay after the new shape,
            // so the bracket keeps its own line.
            out.insert(LastShapeEnd, "," + layout.Break(0) + shape);
        } else {
            TLayout list = layout;
            list.Indent = IndentAt(Source, ShapesList.Begin);
            const qsizetype inside = ShapesList.Begin + 1;
            out.replace(inside, ShapesList.End - 1 - inside,
                        layout.Break(0) + shape + (layout.Lines ? list.Break(0) : QByteArray()));
        }
        return out;
    }
    layout.Indent = IndentAt(Source, Shape.Points.Begin);
    const QByteArray type = JsonString(QString::fromLatin1(ShapeType(vertices.size())));
    struct TEdit {
        TSpan At;
        QByteArray With;
    };
    std::vector<TEdit> edits{{Shape.Points, PointsValue(vertices, layout)}};
    if (Shape.HasType) {
        edits.push_back({Shape.Type, type});
    } else if (vertices.size() < 3) {
        // No type is a polygon to labelme: a line or a point says so.
        edits.push_back({{Shape.Points.End, Shape.Points.End}, ", \"shape_type\": " + type});
    }
    // The copy below runs through Source once from front to back, so the edits must be in order
    // and must not overlap. The type may stand before or after the points in the file.
    std::sort(edits.begin(), edits.end(),
              [](const TEdit& a, const TEdit& b) { return a.At.Begin < b.At.Begin; });
    QByteArray out;
    qsizetype length = Source.size();
    for (const TEdit& edit : edits) {
        // The exact final length, so that the result is allocated once.
        length += edit.With.size() - (edit.At.End - edit.At.Begin);
    }
    out.reserve(length);
    qsizetype from = 0;
    for (const TEdit& edit : edits) {
        out.append(Source.constData() + from, edit.At.Begin - from);
        out += edit.With;
        from = edit.At.End;
    }
    out.append(Source.constData() + from, Source.size() - from);
    return out;
}

namespace {

// An empty type stands for a missing or null one. These are the types whose name Edited and
// Written set anew from the number of vertices; others keep theirs.
bool OfPolygonKind(const QString& type) {
    return type.isEmpty() || type == QLatin1String("polygon") || type == QLatin1String("line") ||
           type == QLatin1String("point");
}

// A JSON value takes at least one byte, so a span that was noted is never empty. It is true for a
// null label as well, which is then replaced in place.
bool HasKey(const TLabelmeDocument::TSpan& at) {
    return at.End > at.Begin;
}

// Judged by `From` and not by comparing pixels: From {0, 1, 2} for three points is unmoved, while
// {0, 2, 1} and {0, -1, 2} are moved. A caller that shifts a vertex must therefore mark it with
// something other than its own index; with no `From`, a shape with points counts as moved.
bool Moved(const TLabelmeDocument::TEntry& entry, const TLabelmeDocument::TShapeOut& shape) {
    if (shape.Count != entry.Count) {
        return true;
    }
    if (shape.Count == 0) {
        return false;
    }
    if (shape.From == nullptr) {
        return true;
    }
    for (std::size_t i = 0; i < shape.Count; ++i) {
        if (shape.From[i] != std::int32_t(i)) {
            return true;
        }
    }
    return false;
}

// A shape without vertices is no shape: it is not written.
bool Empty(const TLabelmeDocument::TShapeOut& shape) {
    // An entry of another type is kept even with no points, since its points may not be what makes
    // it a shape.
    return shape.Count == 0 && (shape.Entry < 0 || OfPolygonKind(shape.Type));
}

// An entry's bytes with its label, points and type as the shape has them.
QByteArray Edited(const QByteArray& source, const TLabelmeDocument::TEntry& entry,
                  const TLabelmeDocument::TShapeOut& shape, const TLayout& layout) {
    using TSpan = TLabelmeDocument::TSpan;
    struct TEdit {
        TSpan At;
        QByteArray With;
    };
    std::vector<TEdit> edits;
    const bool moved = Moved(entry, shape);
    if (moved) {
        TLayout points = layout;
        points.Indent = IndentAt(source, entry.PointsAt.Begin);
        // Read only when `From` names points to keep; without it PointsValue does not look at the
        // numbers.
        const std::vector<TLabelmeDocument::TNumbers> numbers =
            shape.From != nullptr ? NumbersOf(source, entry)
                                  : std::vector<TLabelmeDocument::TNumbers>();
        edits.push_back({entry.PointsAt, PointsValue(shape.Pixels, shape.Count, points, shape.From,
                                                     &numbers, &source)});
    }
    QString type = shape.Type;
    // A polygon cut from 3 points to 2 becomes a "line", whatever type the caller gave, while a
    // type outside these, such as "circle", stays.
    if (moved && OfPolygonKind(type)) {
        type = QString::fromLatin1(ShapeType(shape.Count));
    }
    if (type != entry.Type || (moved && OfPolygonKind(type) && entry.HasType)) {
        if (entry.HasType) {
            edits.push_back({entry.TypeAt, JsonString(type)});
        } else if (type != QLatin1String("polygon")) {
            // No type is a polygon to labelme: another type says so.
            edits.push_back({{entry.PointsAt.End, entry.PointsAt.End},
                             ", \"shape_type\": " + JsonString(type)});
        }
    }
    if (shape.Label != entry.Label) {
        if (HasKey(entry.LabelAt)) {
            edits.push_back({entry.LabelAt, JsonString(shape.Label)});
        } else {
            // Goes in just behind the opening brace. The comma after it is sound because an entry
            // always has at least its "points" key to follow.
            edits.push_back({{entry.Whole.Begin + 1, entry.Whole.Begin + 1},
                             "\"label\": " + JsonString(shape.Label) + ", "});
        }
    }
    std::sort(edits.begin(), edits.end(),
              [](const TEdit& a, const TEdit& b) { return a.At.Begin < b.At.Begin; });
    QByteArray edited;
    qsizetype from = entry.Whole.Begin;
    for (const TEdit& edit : edits) {
        edited.append(source.constData() + from, edit.At.Begin - from);
        edited += edit.With;
        from = edit.At.End;
    }
    edited.append(source.constData() + from, entry.Whole.End - from);
    return edited;
}

} // namespace

bool TLabelmeDocument::Unchanged(const TShapeOut& shape) const {
    if (shape.Entry < 0) {
        return false;
    }
    const TEntry& entry = All[std::size_t(shape.Entry)];
    // Its points could not be read as pixels, so whatever the caller hands back for it is ignored
    // and its bytes are kept.
    if (!entry.Readable) {
        return true; // never edited
    }
    return shape.Label == entry.Label && shape.Type == entry.Type && !Moved(entry, shape);
}

QByteArray TLabelmeDocument::Written(const std::vector<TShapeOut>& shapes, const QString& imagePath,
                                     QSize imageSize) const {
    if (Source.isEmpty()) {
        return Parse(Fresh(imagePath, imageSize)).Written(shapes, imagePath, imageSize);
    }
    const TLayout layout = LayoutOf(Source, ShapesList.Begin, ShapesList.Begin);
    TLayout shapeLayout = layout;
    shapeLayout.Indent = IndentAt(Source, ShapesList.Begin) + layout.Unit;

    // Each entry's shape to write, if it is written.
    std::vector<const TShapeOut*> outOf(All.size(), nullptr);
    bool unchangedAll = true;
    // An entry named by no shape is left null and so is dropped if readable. If two shapes name
    // one entry, the later one wins.
    for (const TShapeOut& shape : shapes) {
        if (shape.Entry >= 0) {
            outOf[std::size_t(shape.Entry)] = &shape;
            unchangedAll = unchangedAll && Unchanged(shape);
        } else {
            unchangedAll = unchangedAll && shape.Count == 0;
        }
    }
    for (std::size_t i = 0; i < All.size(); ++i) {
        // A readable entry without a shape has been deleted, which is a change; an unreadable one
        // stays either way.
        unchangedAll = unchangedAll && (outOf[i] != nullptr || !All[i].Readable);
    }
    // With nothing changed the save gives back the very bytes that were loaded.
    if (unchangedAll) {
        return Source;
    }

    QByteArray list;
    bool first = true;
    qsizetype previousEnd = -1; // the end of the list's element before the one read
    qsizetype firstBegin = -1;  // the list's first element
    const auto join = [&](qsizetype begin) {
        if (first) {
            if (firstBegin >= 0) {
                // The file's own bytes between the opening bracket and its first element, used
                // even when that element is dropped and another comes first.
                list.append(Source.constData() + ShapesList.Begin + 1,
                            firstBegin - (ShapesList.Begin + 1));
            } else {
                list += layout.Break(0);
            }
        } else if (begin >= 0 && previousEnd >= 0) {
            // The file's own separator where the file has one before it.
            list.append(Source.constData() + previousEnd, begin - previousEnd);
        } else {
            list += "," + layout.Break(0);
        }
        first = false;
    };
    TJsonReader reader(Source, ShapesList.Begin, kMaxNesting);
    std::size_t index = 0;
    std::size_t next = 0; // the next entry
    reader.Elements(1, [&] {
        const qsizetype begin = reader.Position();
        reader.Skip(2);
        const qsizetype end = reader.Position();
        // Set before join may run, since join looks at it for the first shape written.
        if (firstBegin < 0) {
            firstBegin = begin;
        }
        // Both All and the list are in file order, so one step forward in `next` keeps them
        // matched. Elements with no entry, and unreadable entries, take the other branch and are
        // copied as they are.
        if (next < All.size() && All[next].Index == index && All[next].Readable) {
            const TShapeOut* shape = outOf[next];
            const TEntry& entry = All[next];
            ++next;
            // An entry that had no points in the file stays while it is unchanged; one whose
            // points the caller took away is dropped.
            if (shape != nullptr && (Unchanged(*shape) || !Empty(*shape))) {
                join(begin);
                list += Unchanged(*shape) ? Source.mid(begin, end - begin)
                                          : Edited(Source, entry, *shape, layout);
            }
        } else {
            if (next < All.size() && All[next].Index == index) {
                ++next;
            }
            join(begin);
            list.append(Source.constData() + begin, end - begin);
        }
        // Moves on for a dropped element too. With B dropped from [A, B, C], the separator copied
        // before C is the one between B and C, so there is still just one comma.
        previousEnd = end;
        ++index;
    });
    // Kept aside because the loop below resets previousEnd, and the file's ending after its last
    // element is still to be copied.
    const qsizetype lastEnd = previousEnd;
    for (const TShapeOut& shape : shapes) {
        // Those with an entry were written in the file's order above, so new shapes follow them in
        // the order given. An empty new one is skipped.
        if (shape.Entry >= 0 || shape.Count == 0) {
            continue;
        }
        const QString type =
            OfPolygonKind(shape.Type) ? QString::fromLatin1(ShapeType(shape.Count)) : shape.Type;
        previousEnd = -1;
        join(-1);
        // A new shape without a label takes its type as the label, as WithVertices does for its
        // own.
        list += NewShape(shape.Label.isEmpty() ? type : shape.Label, type, shape.Pixels,
                         shape.Count, shapeLayout);
    }
    // If nothing was written the list stays empty and the result is [], without the blanks that
    // stood round the removed shapes.
    if (!first) {
        if (lastEnd >= 0) {
            list.append(Source.constData() + lastEnd, ShapesList.End - 1 - lastEnd);
        } else if (layout.Lines) {
            TLayout closing = layout;
            closing.Indent = IndentAt(Source, ShapesList.Begin);
            list += closing.Break(0);
        }
    }
    QByteArray out;
    out.reserve(Source.size() + list.size());
    // Copies up to and including the opening bracket; the last append starts at the closing one,
    // as ShapesList.End is one past it. What lies outside the list is unchanged.
    out.append(Source.constData(), ShapesList.Begin + 1);
    out += list;
    out.append(Source.constData() + ShapesList.End - 1, Source.size() - (ShapesList.End - 1));
    return out;
}
