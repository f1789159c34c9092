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

const char* ShapeType(std::size_t vertices) {
    return vertices >= 3 ? "polygon" : vertices == 2 ? "line" : "point";
}

[[noreturn]] void NotLabelme(const QString& why) {
    throw EPolygonFile(QStringLiteral("not a labelme document: %1").arg(why));
}

[[noreturn]] void BadPoint(std::size_t index) {
    throw EPolygonFile(QStringLiteral("point %1 is not a pair of finite numbers").arg(index));
}

QByteArray JsonString(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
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
    const double pixel = std::floor(coordinate);
    if (!std::isfinite(pixel)) {
        BadPoint(index);
    }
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
            return levels < 0 ? QByteArray() : QByteArray(" ");
        }
        QByteArray out = Newline + Indent;
        for (int i = 0; i < levels; ++i) {
            out += Unit;
        }
        return out;
    }
};

QByteArray PointsValue(const std::vector<TPoint>& vertices, const TLayout& layout) {
    const QByteArray lineBreak = layout.Lines ? layout.Break(1) : QByteArray(" ");
    const QByteArray closing = layout.Lines ? layout.Break(0) : QByteArray();
    // Written straight into bytes sized for the longest vertex: a separator, the break, and
    // "[<14>, <14>]".
    const std::size_t most = 1 + std::size_t(lineBreak.size()) + 32;
    QByteArray out(qsizetype(vertices.size() * most) + closing.size() + 2, Qt::Uninitialized);
    char* to = out.data();
    *to++ = '[';
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (i > 0) {
            *to++ = ',';
        }
        if (i > 0 || layout.Lines) {
            std::memcpy(to, lineBreak.constData(), std::size_t(lineBreak.size()));
            to += lineBreak.size();
        }
        *to++ = '[';
        to = AppendCentre(to, vertices[i].X);
        *to++ = ',';
        *to++ = ' ';
        to = AppendCentre(to, vertices[i].Y);
        *to++ = ']';
    }
    std::memcpy(to, closing.constData(), std::size_t(closing.size()));
    to += closing.size();
    *to++ = ']';
    out.truncate(to - out.constData());
    return out;
}

QByteArray NewShape(const std::vector<TPoint>& vertices, const TLayout& layout) {
    const QByteArray type = JsonString(QString::fromLatin1(ShapeType(vertices.size())));
    TLayout points = layout;
    points.Indent += layout.Unit;
    const QByteArray inner = layout.Break(1);
    return "{" + (layout.Lines ? inner : QByteArray()) + "\"label\": " + type + "," + inner +
           "\"points\": " + PointsValue(vertices, points) + "," + inner + "\"group_id\": null," +
           inner + "\"shape_type\": " + type + "," + inner + "\"flags\": {}" +
           (layout.Lines ? layout.Break(0) : QByteArray()) + "}";
}

// Is it the type of shape polymark edits? A missing or null type is labelme's polygon.
enum class TKind { Missing, Editable, Other };

} // namespace

TLabelmeDocument::TLabelmeDocument() = default;

// The reader's faults are the user's "not JSON: <what> at byte <N>".
TLabelmeDocument TLabelmeDocument::Parse(const QByteArray& json) try {
    if (std::uint64_t(json.size()) > kMaxPolygonFileBytes) {
        throw EPolygonFile(QStringLiteral("larger than %1 MB").arg(kMaxPolygonFileBytes >> 20));
    }
    TLabelmeDocument document;
    document.Source = json;
    qsizetype start = 0;
    if (json.startsWith("\xEF\xBB\xBF")) {
        start = 3; // a byte order mark, as some editors write one
    }
    TJsonReader reader(document.Source, start, kMaxNesting);
    if (reader.AtEnd()) {
        reader.Fail("no value");
    }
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
        document.Shape = {};
        document.LastShapeEnd = -1;
        if (!hasShapes) {
            reader.Skip(1);
            return;
        }
        document.ShapesList.Begin = reader.Position();
        qsizetype previousEnd = -1;
        bool justOpened = false;
        reader.Elements(1, [&] {
            const qsizetype begin = reader.Position();
            if (justOpened) {
                document.Shape.NextBegin = begin;
                justOpened = false;
            }
            if (document.Shape.Found || reader.Next() != '{') {
                reader.Skip(2);
            } else {
                TShape shape;
                TKind kind = TKind::Missing;
                bool hasPoints = false;
                reader.Members(2, [&](const std::string& field) {
                    if (field == "points") {
                        hasPoints = reader.Next() == '[';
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
                        shape.HasType = true;
                        shape.Type.Begin = reader.Position();
                        kind = TKind::Other;
                        if (reader.Next() == '"') {
                            std::string type;
                            reader.String(&type, 16);
                            if (type == "polygon" || type == "line" || type == "point") {
                                kind = TKind::Editable;
                            }
                        } else if (reader.Next() == 'n') {
                            reader.Skip(3);
                            kind = TKind::Missing;
                        } else {
                            reader.Skip(3);
                        }
                        shape.Type.End = reader.Position();
                    } else {
                        reader.Skip(3);
                    }
                });
                // One with no points to edit is kept as it is, as one of another type.
                if (kind != TKind::Other && hasPoints) {
                    shape.Found = true;
                    shape.Whole = {begin, reader.Position()};
                    shape.BeforeEnd = previousEnd;
                    document.Shape = shape;
                    justOpened = true;
                }
            }
            previousEnd = reader.Position();
        });
        document.LastShapeEnd = previousEnd;
        document.ShapesList.End = reader.Position();
    });
    if (!reader.AtEnd()) {
        reader.Fail("more after the document");
    }
    if (!hasShapes) {
        NotLabelme(QStringLiteral("no \"shapes\" list"));
    }
    if (!document.Shape.Found) {
        return document;
    }
    // The opened shape's points, read again now that it is known to be the one, and counted.
    if (document.Shape.Count > kMaxVertices) {
        throw EPolygonFile(QStringLiteral("more than %1 points").arg(kMaxVertices));
    }
    document.Points.reserve(document.Shape.Count);
    TJsonReader points(document.Source, document.Shape.Points.Begin, kMaxNesting);
    std::size_t index = 0;
    points.Elements(3, [&] {
        ++index;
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
        if (points.Next() != ']') {
            BadPoint(index);
        }
        points.Expect(']');
        document.Points.push_back({PixelOf(xy[0], index), PixelOf(xy[1], index)});
    });
    return document;
} catch (const EJsonFault& fault) {
    throw EPolygonFile(
        QStringLiteral("not JSON: %1 at byte %2").arg(fault.Fault()).arg(fault.AtByte()));
}

QByteArray TLabelmeDocument::WithVertices(const std::vector<TPoint>& vertices,
                                          const QString& imagePath, QSize imageSize) const {
    if (Source.isEmpty()) {
        const QByteArray fresh =
            QByteArray("{\n  \"version\": ") + JsonString(QString::fromLatin1(kLabelmeVersion)) +
            ",\n  \"flags\": {},\n  \"shapes\": [],\n  \"imagePath\": " + JsonString(imagePath) +
            ",\n  \"imageData\": null,\n" +
            "  \"imageHeight\": " + QByteArray::number(imageSize.height()) +
            ",\n  \"imageWidth\": " + QByteArray::number(imageSize.width()) + "\n}\n";
        return Parse(fresh).WithVertices(vertices, imagePath, imageSize);
    }
    // Laid out as the document is: on lines, one level deeper than the "shapes" key's line
    // by that line's own indent, where the document has lines before the list.
    TLayout layout;
    const qsizetype anchor = Shape.Found ? Shape.Points.Begin : ShapesList.Begin;
    const qsizetype lineEnd = Source.lastIndexOf('\n', anchor);
    layout.Lines = lineEnd >= 0;
    if (lineEnd > 0 && Source[lineEnd - 1] == '\r') {
        layout.Newline = "\r\n";
    }
    layout.Unit = IndentAt(Source, ShapesList.Begin);
    if (layout.Unit.isEmpty()) {
        layout.Unit = "  ";
    }
    if (vertices.empty()) {
        if (!Shape.Found) {
            return Source;
        }
        QByteArray out = Source;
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
    std::sort(edits.begin(), edits.end(),
              [](const TEdit& a, const TEdit& b) { return a.At.Begin < b.At.Begin; });
    QByteArray out;
    qsizetype length = Source.size();
    for (const TEdit& edit : edits) {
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
