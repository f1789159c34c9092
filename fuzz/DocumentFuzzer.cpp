// libFuzzer target: any byte string as a polygon file, or as something pasted, through what
// the program does with it: the document read, its polygon taken, and saves of it with other
// vertices read back.

#include "document/LabelmeDocument.h"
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
    return 0;
}
