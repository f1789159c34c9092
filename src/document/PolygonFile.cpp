#include "PolygonFile.h"

#include "toolkit/system/FileContents.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace {

[[noreturn]] void CannotRead(const QString& fileName, const QString& reason) {
    throw EPolygonFile(
        QStringLiteral("Cannot read the polygon file \"%1\". %2")
            .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), reason));
}

QString TooLarge() {
    return QStringLiteral("It is larger than %1 MB").arg(kMaxPolygonFileBytes >> 20);
}

// A reason as a sentence of the box: its first letter up.
QString Sentence(QString reason) {
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toUpper();
    }
    return reason;
}

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t';
}

// A number as a person writes one, an integer or a decimal, and nothing else: the pixel it
// lies in.
bool PastedNumber(const char* from, const char* to, std::int32_t& pixel) {
    double value = 0;
    const auto [end, error] = std::from_chars(from, to, value, std::chars_format::fixed);
    if (error != std::errc() || end != to || from == to) {
        return false;
    }
    const double floored = std::floor(value);
    if (!(floored >= double(std::numeric_limits<std::int32_t>::min()) &&
          floored <= double(std::numeric_limits<std::int32_t>::max()))) {
        return false;
    }
    pixel = std::int32_t(floored);
    return true;
}

// One "X,Y" line, its ends trimmed: two numbers apart by a comma, spaces or tabs, or both.
bool PastedVertex(QStringView line, TPoint& vertex) {
    const QByteArray bytes = line.toLatin1();
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* first = std::find_if(begin, end, IsSeparator);
    const char* second = std::find_if_not(first, end, IsSeparator);
    if (std::count(first, second, ',') > 1 || std::find_if(second, end, IsSeparator) != end) {
        return false;
    }
    return first != end && PastedNumber(begin, first, vertex.X) &&
           PastedNumber(second, end, vertex.Y);
}

std::optional<std::vector<TPoint>> PastedText(const QString& text) {
    std::vector<TPoint> vertices;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty()) {
            continue;
        }
        TPoint vertex;
        if (vertices.size() >= kMaxVertices || !PastedVertex(line.trimmed(), vertex)) {
            return std::nullopt;
        }
        vertices.push_back(vertex);
    }
    if (vertices.empty()) {
        return std::nullopt;
    }
    return vertices;
}

} // namespace

QString PolygonFileFor(const QString& picturePath) {
    // The extension is what follows the name's last dot, unless only dots come before it
    // (".jpg" is a name, as Python's splitext, which labelme uses, says).
    qsizetype nameStart = picturePath.lastIndexOf(u'/') + 1;
#ifdef Q_OS_WIN
    nameStart = std::max(nameStart, picturePath.lastIndexOf(u'\\') + 1);
#endif
    const qsizetype dot = picturePath.lastIndexOf(u'.');
    bool onlyDotsBefore = true;
    for (qsizetype i = nameStart; i < dot; ++i) {
        onlyDotsBefore = onlyDotsBefore && picturePath[i] == u'.';
    }
    const qsizetype stem = dot >= nameStart && !onlyDotsBefore ? dot : picturePath.size();
    return picturePath.left(stem) + QStringLiteral(".json");
}

TLabelmeDocument ReadPolygonFile(const QString& fileName) {
    // A file larger than any document is refused before it is read.
    if (std::uint64_t(QFileInfo(fileName).size()) > kMaxPolygonFileBytes) {
        CannotRead(fileName, TooLarge());
    }
    // One that grew past the limit since is refused while it is read.
    const std::vector<unsigned char> contents = ReadFileContents(fileName, kMaxPolygonFileBytes);
    try {
        return TLabelmeDocument::Parse(
            QByteArray(reinterpret_cast<const char*>(contents.data()), qsizetype(contents.size())));
    } catch (const EPolygonFile& error) {
        CannotRead(fileName, Sentence(error.Message()));
    }
}

std::optional<std::vector<TPoint>> PastedPolygon(const QByteArray& json, const QString& text) {
    try {
        if (!json.isEmpty()) {
            const TLabelmeDocument document = TLabelmeDocument::Parse(json);
            if (document.HasShape() && !document.Vertices().empty()) {
                return document.Vertices();
            }
        }
    } catch (const EPolygonFile&) {
        // not a document: the text may still be a polygon
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    try {
        return PastedText(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::vector<TShape> PastedShapes(const QByteArray& json) {
    try {
        TLabelmeDocument document = TLabelmeDocument::Parse(json);
        std::vector<TShape> shapes;
        const auto& entries = document.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].Readable || entries[i].Count == 0) {
                continue;
            }
            TShape shape;
            shape.Label = entries[i].Label;
            shape.Type = entries[i].Type;
            shape.PolygonPoints = TPolygonPoints(document.TakePixels(i));
            shapes.push_back(std::move(shape));
        }
        if (shapes.size() < 2) {
            return {};
        }
        return shapes;
    } catch (const EPolygonFile&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<QString> FolderLabels(const QString& folder, int files) {
    std::vector<QString> labels;
    const QFileInfoList found =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    int read = 0;
    for (const QFileInfo& file : found) {
        if (read++ >= files || file.size() > 4 * 1024 * 1024) {
            continue;
        }
        try {
            const TLabelmeDocument document = ReadPolygonFile(file.filePath());
            for (const TLabelmeDocument::TEntry& entry : document.Entries()) {
                if (!entry.Label.isEmpty() &&
                    std::find(labels.begin(), labels.end(), entry.Label) == labels.end()) {
                    labels.push_back(entry.Label);
                }
            }
        } catch (const std::exception&) {
            // not a polygon file, or not readable: its labels are not offered
        }
    }
    return labels;
}
