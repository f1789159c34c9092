// libFuzzer target: any byte string as a polygon file, or as something pasted, through what
// the program does with it: the document read, its polygon taken, and saves of it with other
// vertices read back; and its shapes of every type opened, edited by a script taken from the
// input's own bytes, written, and every edit taken back to the bytes opened.

#include "document/LabelmeDocument.h"
#include "document/PhotoDocument.h"
#include "document/PolygonFile.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A refusal with a reason is fine; anything else escaping is a finding, and so is a save that
// is no JSON, or does not read back as what it saved, or changed the document's picture.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The shapes opened, the unchanged document written as it was read; edits of every kind, the
// input's last bytes choosing them; what is written is JSON; and all of it undone gives the
// bytes opened again.
void EditShapes(const QByteArray& bytes, TLabelmeDocument document) {
    PastedShapes(bytes);
    TPhotoDocument photo;
    photo.Open(std::move(document));
    const QByteArray opened = photo.Written(QStringLiteral("x.jpg"), {1, 1});
    Check(opened == bytes);
    const std::size_t start = photo.Done();
    const qsizetype script = std::min<qsizetype>(bytes.size(), 64);
    for (qsizetype i = bytes.size() - script; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t shape = c % photo.ShapeCount();
        const std::size_t vertices = photo.Shape(shape).PolygonPoints.Length();
        const TPoint at{std::int32_t(c) - 100, std::int32_t(c * 3)};
        switch (c % 9) {
        case 0:
            photo.AddVertex(at);
            break;
        case 1:
            if (vertices > 0) {
                photo.MoveVertex(shape, c % vertices, at);
            }
            break;
        case 2:
            photo.InsertVertex(shape, c % (vertices + 1), at);
            break;
        case 3:
            if (vertices > 0) {
                photo.DeleteVertex(shape, c % vertices);
            }
            break;
        case 4:
            photo.SetCurrent(shape);
            photo.Clear();
            break;
        case 5:
            photo.NewShape(QStringLiteral("l%1").arg(c));
            break;
        case 6:
            photo.DeleteShape(shape);
            break;
        case 7:
            photo.Relabel(shape, QString::fromLatin1("\"\\\n") + QChar(c));
            break;
        default:
            // Hidden or shown, and taken back, so that the next edit cuts what could be redone.
            if (photo.SetHidden(shape, c & 1)) {
                photo.Undo();
            }
            break;
        }
    }
    const QByteArray edited = photo.Written(QStringLiteral("x.jpg"), {1, 1});
    try {
        TLabelmeDocument::Parse(edited);
    } catch (const EPolygonFile& error) {
        // With the shape opened gone, the next one opens, which may be one it cannot read,
        // kept as the file had it; it is JSON all the same.
        Check(!error.Message().startsWith(QStringLiteral("not JSON")));
    }
    while (photo.Done() > start) {
        Check(photo.Undo());
    }
    Check(photo.Written(QStringLiteral("x.jpg"), {1, 1}) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PastedPolygon(bytes, QString::fromUtf8(bytes));
    TLabelmeDocument document;
    try {
        document = TLabelmeDocument::Parse(bytes);
    } catch (const EPolygonFile& error) {
        Check(!error.Message().isEmpty());
        return 0;
    }
    Check(document.Vertices().size() <= kMaxVertices);
    const std::vector<TPoint> saves[] = {
        {}, {{1, 2}}, {{-3, 4}, {5, -6}}, {{0, 0}, {7, 8}, {9, 1}}};
    for (const std::vector<TPoint>& vertices : saves) {
        const QByteArray saved = document.WithVertices(vertices, QStringLiteral("x.jpg"), {1, 1});
        try {
            const TLabelmeDocument again = TLabelmeDocument::Parse(saved);
            Check(again.ImagePath() == document.ImagePath());
            if (!vertices.empty()) {
                Check(again.HasShape() && again.Vertices() == vertices);
            }
        } catch (const EPolygonFile& error) {
            // With its polygon taken out, a document opens the next one, which may be one
            // it cannot read; it is JSON all the same.
            Check(vertices.empty() && !error.Message().startsWith(QStringLiteral("not JSON")));
        }
    }
    EditShapes(bytes, std::move(document));
    return 0;
}
