/*
 * Times saving and reading a labelme polygon file through TLabelmeDocument beside the same work
 * done with QJsonDocument. One generated file, plus a variant with a large embedded photo, feeds
 * every case. Both are built once in TDocumentInputs, before any timing, and each closure shares
 * ownership of that struct, so it outlives AddDocumentRows. The save cases all end in
 * SaveFileContents, whose cost is also timed by itself so that the JSON work can be told apart
 * from the write.
 */
#include "DocumentRows.h"

#include "document/LabelmeDocument.h"
#include "toolkit/system/SaveFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>

namespace bench {

namespace {

// The row titles spell this count out as text, so they have to change along with it.
constexpr std::size_t kVertices = 100'000;

// Makes a repeatable outline: x cycles through 0 to 5999 plus shift, y through multiples of 7
// modulo 4000. With shift 1, vertex 6001 is (2, 2007). A different shift moves every vertex, which
// gives the save cases a real edit.
std::vector<TPoint> Outline(std::size_t count, int shift) {
    std::vector<TPoint> vertices(count);
    for (std::size_t i = 0; i < count; ++i) {
        vertices[i] = {std::int32_t(i % 6000) + shift, std::int32_t((i * 7) % 4000)};
    }
    return vertices;
}

// A labelme file as a person's would be after a while: the 100 000-vertex polygon among a
// few other shapes of labelme's, every field of its own kept.
QByteArray LabelmeFile() {
    const QByteArray polygon = TLabelmeDocument().WithVertices(
        Outline(kVertices, 0), QStringLiteral("photo.jpg"), {6000, 4000});
    QByteArray file = polygon;
    const QByteArray others = R"({
      "label": "window",
      "points": [[61.5, 40.5], [99.5, 80.5]],
      "group_id": 2,
      "description": "left",
      "shape_type": "rectangle",
      "flags": {"occluded": false}
    },
    )";
    // The rectangle goes in before the first object after "shapes", which is why its text ends in
    // a comma. The polygon is then no longer the first shape, and a reader has to look at
    // shape_type to find it.
    file.insert(file.indexOf("{", file.indexOf("\"shapes\"")), others);
    return file;
}

// Qt's way: the whole document as a tree, the points replaced, written out again.
QByteArray QtEdit(const QJsonDocument& document, const std::vector<TPoint>& vertices) {
    // Qt's JSON values are copied on write, so the document passed in stays as it was and each
    // iteration starts from the same tree.
    QJsonObject root = document.object();
    QJsonArray shapes = root[QStringLiteral("shapes")].toArray();
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        QJsonObject shape = shapes[i].toObject();
        if (shape[QStringLiteral("shape_type")].toString() != QStringLiteral("polygon")) {
            continue;
        }
        QJsonArray points;
        for (const TPoint& p : vertices) {
            // Vertices are written half a unit up, 3 as 3.5; QtVertices undoes this with floor.
            points.append(QJsonArray{p.X + 0.5, p.Y + 0.5});
        }
        shape[QStringLiteral("points")] = points;
        // shape is a copy, as are shapes and root. Each must be stored back into its parent or the
        // new points would be missing from the output.
        shapes[i] = shape;
        break;
    }
    root[QStringLiteral("shapes")] = shapes;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Reads the points of the first polygon, as QtEdit replaces those of the first polygon only.
// Without one the result is empty.
std::vector<TPoint> QtVertices(const QJsonDocument& document) {
    std::vector<TPoint> vertices;
    for (const QJsonValue shape : document[QStringLiteral("shapes")].toArray()) {
        if (shape[QStringLiteral("shape_type")].toString() != QStringLiteral("polygon")) {
            continue;
        }
        const QJsonArray points = shape[QStringLiteral("points")].toArray();
        vertices.reserve(std::size_t(points.size()));
        for (const QJsonValue point : points) {
            // floor rather than a cast, because a cast rounds towards zero: a vertex at -1 is
            // written as -0.5, which floor brings back to -1 and a cast would turn into 0.
            vertices.push_back({std::int32_t(std::floor(point[0].toDouble())),
                                std::int32_t(std::floor(point[1].toDouble()))});
        }
        break;
    }
    return vertices;
}

// The same with the photo embedded, as labelme saves by default: "imageData" is the base64 of
// a 24 MP photo's JPEG, some 10 MB.
QByteArray WithPhoto(const QByteArray& file) {
    // The bytes are a varying pattern, not a real JPEG. The 10 485 760 of them grow by a third in
    // base64, to 13 981 016 characters.
    QByteArray photo(10 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < photo.size(); ++i) {
        photo[i] = char((i * 2654435761u) >> 13);
    }
    QByteArray embedded = file;
    // The search depends on this exact spelling, with one space after the colon, in what
    // WithVertices writes.
    const QByteArray field = "\"imageData\": null";
    embedded.replace(embedded.indexOf(field), field.size(),
                     "\"imageData\": \"" + photo.toBase64() + "\"");
    return embedded;
}

// Members are initialized in the order they are declared, so File has to stay first:
// FileWithPhoto, Held and HeldByQt are all built from it.
struct TDocumentInputs {
    QByteArray File = LabelmeFile();
    QByteArray FileWithPhoto = WithPhoto(File);
    TLabelmeDocument Held = TLabelmeDocument::Parse(File);
    QJsonDocument HeldByQt = QJsonDocument::fromJson(File);
    std::vector<TPoint> Edited = Outline(kVertices, 1);
    QString Ours;
    QString Qt;
    QString Alone;
};

} // namespace

void AddDocumentRows(TTable& table, const std::string& folder) {
    // Creates the folder before any case runs, since the three output paths below lie in it.
    QDir(QString::fromStdString(folder)).mkpath(QStringLiteral("saves"));
    const QString saves = QString::fromStdString(folder) + QStringLiteral("/saves/");
    auto in = std::make_shared<TDocumentInputs>();
    in->Ours = saves + QStringLiteral("ours.json");
    in->Qt = saves + QStringLiteral("qt.json");
    in->Alone = saves + QStringLiteral("alone.json");

    TGroup save{"polygon file: Ctrl+S of 100 000 vertices, written safely",
                {"QJsonDocument: the same work", "the safe write alone"},
                {}};
    save.Spread = true;
    // Writes ready-made bytes with no JSON work, which makes it the floor for both save rows.
    const std::string alone =
        table.Case("document/save/write-alone", [in] { SaveFileContents(in->Alone, in->File); });
    // Parsing was done during set-up, so this times only the edit and the write, as when saving a
    // document that is already open.
    const std::string held = table.Case("document/save/held", [in] {
        SaveFileContents(in->Ours, in->Held.WithVertices(in->Edited, QString(), {}));
    });
    const std::string heldQt = table.Case("document/save/held-qt", [in] {
        SaveFileContents(in->Qt, QtEdit(in->HeldByQt, in->Edited));
    });
    // Here parsing falls inside the timed closure, so the difference from the held case is the
    // cost of the parse.
    const std::string whole = table.Case("document/save/parse-edit-write", [in] {
        SaveFileContents(in->Ours,
                         TLabelmeDocument::Parse(in->File).WithVertices(in->Edited, QString(), {}));
    });
    const std::string wholeQt = table.Case("document/save/parse-edit-write-qt", [in] {
        SaveFileContents(in->Qt, QtEdit(QJsonDocument::fromJson(in->File), in->Edited));
    });
    save.Rows.push_back({"the document held since it was opened", held, {heldQt, alone}});
    save.Rows.push_back({"parsed from its bytes first", whole, {wholeQt, alone}});
    table.Add(std::move(save));

    TGroup read{"polygon file: reading a 100 000-vertex document", {"QJsonDocument"}, {}};
    read.Spread = true;
    const std::string ours = table.Case("document/read/ours", [in] {
        // The parsed document is a temporary that lives until the end of the statement, so the
        // pointer is still valid when DoNotOptimize receives it, and destroying the document is
        // timed too.
        benchmark::DoNotOptimize(TLabelmeDocument::Parse(in->File).Vertices().data());
    });
    const std::string qt = table.Case("document/read/qt", [in] {
        benchmark::DoNotOptimize(QtVertices(QJsonDocument::fromJson(in->File)).data());
    });
    read.Rows.push_back({std::to_string(in->File.size() / 1024) + " KB", ours, {qt}});
    const std::string oursPhoto = table.Case("document/read/photo/ours", [in] {
        benchmark::DoNotOptimize(TLabelmeDocument::Parse(in->FileWithPhoto).Vertices().data());
    });
    const std::string qtPhoto = table.Case("document/read/photo/qt", [in] {
        benchmark::DoNotOptimize(QtVertices(QJsonDocument::fromJson(in->FileWithPhoto)).data());
    });
    read.Rows.push_back({std::to_string(in->FileWithPhoto.size() / 1024) +
                             " KB, the photo embedded as labelme saves it",
                         oursPhoto,
                         {qtPhoto}});
    table.Add(std::move(read));
}

} // namespace bench
