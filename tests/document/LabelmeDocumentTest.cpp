#include "document/LabelmeDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Parses with Qt, independently of TLabelmeDocument. A syntax error is recorded as a failure and
// the caller goes on with an empty object; the text quoted in the message is cut at 2000 bytes.
QJsonObject Json(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " in " << text.left(2000).toStdString();
    return document.object();
}

// Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value; a file
// that does not open yields empty bytes after the recorded failure.
QByteArray Sample(const char* name) {
    QFile file(QStringLiteral(POLYMARK_DOCUMENT_FILES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// As a std::string, a failed comparison is printed by gtest as readable text.
std::string Text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The points as labelme reads them: pixel centres of the vertices.
QJsonArray Centres(const std::vector<TPoint>& vertices) {
    QJsonArray points;
    for (const TPoint& p : vertices) {
        // 0.5 turns the integer into a double without loss, even at the ends of the 32-bit range:
        // (5, 6) becomes [5.5, 6.5].
        points.append(QJsonArray{p.X + 0.5, p.Y + 0.5});
    }
    return points;
}

// A first save: one shape, a "polygon" from three vertices, a "line" for two, a "point" for
// one and none for an empty list, beside the picture's file name and size; each vertex at
// its pixel's centre.
TEST(LabelmeDocumentTest, NewDocumentHasOneShapeOfTheVerticesKind) {
    struct TCase {
        const char* Name;
        std::vector<TPoint> Vertices;
        const char* Type; // nullptr: no shape
    } const cases[] = {
        {"none", {}, nullptr},
        {"one", {{5, 6}}, "point"},
        {"two", {{5, 6}, {70, 8}}, "line"},
        {"three", {{5, 6}, {70, 8}, {30, 40}}, "polygon"},
        {"four with a repeat", {{5, 6}, {70, 8}, {5, 6}, {-1, 99}}, "polygon"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The name holds a letter outside ASCII and two quotation marks, so it comes back whole
        // only if the writer escapes and encodes it properly.
        const QJsonObject root = Json(TLabelmeDocument().WithVertices(
            c.Vertices, QStringLiteral("Holiday ü \"1\".jpg"), {640, 480}));
        // Takes the text before the first dot, so that "5.3.1" would count as "5" and a minor
        // version may change freely.
        EXPECT_EQ(root[QStringLiteral("version")].toString().section(u'.', 0, 0),
                  QStringLiteral("5"));
        EXPECT_EQ(root[QStringLiteral("imagePath")].toString(),
                  QStringLiteral("Holiday ü \"1\".jpg"));
        // The -1 is returned for a missing or non-integer field, which then cannot pass for a
        // size.
        EXPECT_EQ(root[QStringLiteral("imageWidth")].toInt(-1), 640);
        EXPECT_EQ(root[QStringLiteral("imageHeight")].toInt(-1), 480);
        // A missing key reads as undefined, not null, so this also demands that the field is
        // written.
        EXPECT_TRUE(root[QStringLiteral("imageData")].isNull());
        EXPECT_TRUE(root[QStringLiteral("flags")].isObject());
        const QJsonArray shapes = root[QStringLiteral("shapes")].toArray();
        if (!c.Type) {
            // toArray() gives an empty array for a missing field too; this check makes sure an
            // empty list was really written.
            EXPECT_TRUE(root[QStringLiteral("shapes")].isArray());
            EXPECT_TRUE(shapes.isEmpty());
            continue;
        }
        // Fatal, because the next line takes the first element.
        ASSERT_EQ(shapes.size(), 1);
        const QJsonObject shape = shapes[0].toObject();
        EXPECT_EQ(shape[QStringLiteral("shape_type")].toString(), QString::fromLatin1(c.Type));
        EXPECT_FALSE(shape[QStringLiteral("label")].toString().isEmpty());
        EXPECT_TRUE(shape[QStringLiteral("group_id")].isNull());
        EXPECT_TRUE(shape[QStringLiteral("flags")].isObject());
        EXPECT_EQ(shape[QStringLiteral("points")].toArray(), Centres(c.Vertices));
    }
}

// What a save writes reads back as the same vertices, to the last pixel of the range.
TEST(LabelmeDocumentTest, WrittenVerticesReadBackAsTheSamePixels) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The extremes are written as 2147483647.5 and -2147483647.5, so the number's text must keep
    // all its digits and rounding down must not overflow. The first and last vertices are equal
    // and must both survive, not be merged as a closed ring.
    const std::vector<TPoint> vertices = {{0, 0},       {-1, -2},         {61, 40}, {kMax, kMin},
                                          {kMin, kMax}, {123456, -98765}, {0, 0}};
    const TLabelmeDocument written = TLabelmeDocument::Parse(
        TLabelmeDocument().WithVertices(vertices, QStringLiteral("a.jpg"), {10, 10}));
    ASSERT_TRUE(written.HasShape());
    EXPECT_EQ(written.Vertices(), vertices);
    EXPECT_EQ(written.ImagePath(), QStringLiteral("a.jpg"));
    // And once more through an existing document.
    const std::vector<TPoint> next = {{7, 8}, {-3, 4}};
    // Here the vertices replace a list in existing text instead of going into a new document, and
    // seven of them shrink to two. The other picture name and size are passed to show that they do
    // not displace what the document already says.
    const TLabelmeDocument again =
        TLabelmeDocument::Parse(written.WithVertices(next, QStringLiteral("other.jpg"), {1, 1}));
    EXPECT_EQ(again.Vertices(), next);
    EXPECT_EQ(again.ImagePath(), QStringLiteral("a.jpg")) << "the document's own is kept";
}

// A point is read as the pixel it lies in: pixel p spans p to p + 1.
TEST(LabelmeDocumentTest, PointsAreReadAsThePixelTheyLieIn) {
    const TLabelmeDocument document = TLabelmeDocument::Parse(R"({"shapes": [{"points": [
        [61, 40], [61.5, 40.5], [61.999, 40.0001], [62, 41], [-0.5, -0.0], [-1e-9, 0.25],
        [1e2, 2.5E1], [-1, -1.5]]}]})");
    ASSERT_TRUE(document.HasShape());
    // Rounding is downwards, not towards zero: -0.5 and -1e-9 both lie in pixel -1, and -1.5 in
    // pixel -2, while -0.0 is pixel 0. Exponents are understood in either letter case, so 1e2 and
    // 2.5E1 give (100, 25).
    const std::vector<TPoint> expected = {{61, 40}, {61, 40}, {61, 40},  {62, 41},
                                          {-1, 0},  {-1, 0},  {100, 25}, {-1, -2}};
    EXPECT_EQ(document.Vertices(), expected);
}

// Only the opened shape's points (and its type) change: every other byte of the document, its
// other shapes, its fields, the numbers' own texts, its key order and white space, is kept.
TEST(LabelmeDocumentTest, ASaveChangesOnlyTheOpenedShapesPoints) {
    // The one stretch that may change; it is kept apart so that the text on either side can be
    // compared byte for byte.
    const char* const points = R"([[10.25, 1e2], [3, 4], [5.50, 6], [7, 8]])";
    // Ends right before the list's opening bracket. Spellings such as 2.50, -0e0, 1E+2 and the
    // escape in the description would be lost if the document were parsed and written anew.
    const QByteArray before = R"({
  "zeta": [1.0, 2.50, -0e0, 1E+2],
  "version": "5.3.1",
  "shapes": [
    {"label": "box", "points": [[1, 2], [3.0, 4.000]], "shape_type": "rectangle", "x": {}},
    {"label": "roof", "group_id": 4, "description": "caf\u00e9 \"a\"", "points": )";
    // Starts right after the closing bracket. It includes a second polygon, which must not be
    // touched, a tab, an escaped surrogate pair and sizes written as 10.0 and 1e1.
    const QByteArray after = R"(, "shape_type": "polygon",
      "flags": {"ok": true}, "unknown": [null, false, "\ud83d\ude00"]},
    {"label": "second", "points": [[9, 9], [9, 9], [9, 9]], "shape_type": "polygon"}
  ],
	"imageData": "/9j/4AAQSkZJRg==", "imagePath": "x.jpg", "imageHeight": 10.0,
  "imageWidth": 1e1, "flags": {"a": 1}
}
)";
    const TLabelmeDocument document = TLabelmeDocument::Parse(before + points + after);
    ASSERT_TRUE(document.HasShape());
    EXPECT_EQ(document.Vertices(), (std::vector<TPoint>{{10, 100}, {3, 4}, {5, 6}, {7, 8}}));
    EXPECT_EQ(document.ImagePath(), QStringLiteral("x.jpg"));

    // Three vertices still make a polygon, so the type already in the text stays right and the
    // tail can be expected unchanged.
    const std::vector<TPoint> vertices = {{61, 40}, {-2, 7}, {100, 0}};
    // The name and size given here must leave no trace: the tail still has to say x.jpg, 10.0 and
    // 1e1.
    const QByteArray saved = document.WithVertices(vertices, QStringLiteral("y.jpg"), {3, 3});
    // Both checks are fatal, since the cut below relies on these lengths being the real borders of
    // the new list.
    ASSERT_TRUE(saved.startsWith(before)) << Text(saved);
    ASSERT_TRUE(saved.endsWith(after)) << Text(saved);
    const QByteArray written =
        saved.mid(before.size(), saved.size() - before.size() - after.size());
    // Compared as values, so the spacing inside the new list is left open here.
    const QJsonDocument value = QJsonDocument::fromJson(written);
    EXPECT_EQ(value.array(), Centres(vertices)) << Text(written);
}

// What Python's JSON writer, labelme's, leaves in a file: NaN, Infinity and -Infinity as numbers,
// and a byte order mark before it all. A save keeps each of them, byte for byte, wherever it is
// outside the opened shape's points; the file it writes reads back.
TEST(LabelmeDocumentTest, ASaveKeepsNaNInfinityAndAByteOrderMarkOutsideThePoints) {
    const QByteArray before = "\xEF\xBB\xBF"
                              R"({
  "version": "5.1.1",
  "scores": [NaN, Infinity, -Infinity, 1.5],
  "shapes": [
    {"label": "box", "points": [[NaN, 2], [Infinity, -Infinity]], "shape_type": "rectangle"},
    {"label": "roof", "points": )";
    const QByteArray after = R"(, "shape_type": "polygon", "score": NaN}
  ],
  "imagePath": "x.jpg", "imageWidth": Infinity
})";
    const QByteArray source = before + "[[1, 2], [3, 4], [5, 6]]" + after;
    const TLabelmeDocument document = TLabelmeDocument::Parse(source);
    ASSERT_TRUE(document.HasShape());
    EXPECT_EQ(document.Vertices(), (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(document.ImagePath(), QStringLiteral("x.jpg"));
    const std::vector<TPoint> vertices = {{7, 8}, {9, 10}, {0, 3}};
    const QByteArray saved = document.WithVertices(vertices, QStringLiteral("y.jpg"), {3, 3});
    ASSERT_TRUE(saved.startsWith(before)) << Text(saved);
    ASSERT_TRUE(saved.endsWith(after)) << Text(saved);
    const QByteArray written =
        saved.mid(before.size(), saved.size() - before.size() - after.size());
    EXPECT_EQ(QJsonDocument::fromJson(written).array(), Centres(vertices)) << Text(written);
    const TLabelmeDocument again = TLabelmeDocument::Parse(saved);
    EXPECT_EQ(again.Vertices(), vertices);
    EXPECT_EQ(again.ImagePath(), QStringLiteral("x.jpg"));
}

// Strings are checked byte by byte wherever in a long run the byte falls (plain text is passed
// over eight bytes at a time): a fault is named at its own byte, and what ends or escapes a
// run is taken as it is.
TEST(LabelmeDocumentTest, StringsAreCheckedAtEveryByte) {
    struct TCase {
        const char* Name;
        // The bytes placed inside the string, between two runs of plain letters.
        QByteArray Inside;
        const char* Reason; // nullptr: it reads
    } const cases[] = {
        {"a control character", "\x1f", "a control character in a string"},
        {"a byte past ASCII alone", "\x80", "invalid UTF-8"},
        {"an overlong slash", "\xC0\xAF", "invalid UTF-8"},
        {"DEL", "\x7f", nullptr},
        {"a two-byte letter", "\xC3\xA9", nullptr},
        {"a four-byte letter", "\xF0\x9F\x98\x80", nullptr},
        {"an escaped quote", "\\\"", nullptr},
        {"a quote: the string ends", "\", \"e\": \"", nullptr},
    };
    // Ends just after the opening quotation mark of imageData. The image path comes earlier, so a
    // successful read can also show that the field before the long string was kept.
    const QByteArray start = R"({"shapes": [], "imagePath": "x.jpg", "imageData": ")";
    for (const TCase& c : cases) {
        // Twenty successive offsets put the byte at each of the eight places in a block, whatever
        // the string's own alignment, and also behind one or two full blocks already passed over.
        for (int before = 0; before < 20; ++before) {
            SCOPED_TRACE(std::string(c.Name) + ", after " + std::to_string(before));
            // The letters after it keep the byte away from the string's end. In the last case they
            // become the value of a new key "e", so the text is still a valid document.
            const QByteArray text =
                start + QByteArray(before, 'A') + c.Inside + QByteArray(20, 'B') + "\"}";
            try {
                const TLabelmeDocument document = TLabelmeDocument::Parse(text);
                // Reaching this line with a reason set means that a faulty string was accepted.
                EXPECT_EQ(c.Reason, nullptr) << "read";
                EXPECT_EQ(document.ImagePath(), QStringLiteral("x.jpg"));
            } catch (const EPolygonFile& error) {
                ASSERT_NE(c.Reason, nullptr) << error.Message().toStdString();
                // Bytes are numbered from one. The start is 51 bytes long, so a fault after no
                // letters is at byte 52 and one after three letters at byte 55. For the overlong
                // slash the first of its two bytes is the one named.
                const qsizetype at = start.size() + before + 1;
                EXPECT_EQ(error.Message().toStdString(), QStringLiteral("not JSON: %1 at byte %2")
                                                             .arg(QString::fromLatin1(c.Reason))
                                                             .arg(at)
                                                             .toStdString());
            }
        }
    }
}

// A file written on Windows ends its lines with CR LF, and what a save adds to it does too.
TEST(LabelmeDocumentTest, ASaveLaysOutWhatItAddsAsTheFileIs) {
    struct TCase {
        const char* Name;
        const char* Source;
        std::vector<TPoint> Vertices;
        // In the first case each point takes one line at the old point's indent, and the missing
        // type is added after the list because two vertices are a line. In the second the circle
        // is not opened, so a shape is added after it, with the file's step of four carried on:
        // the shape at 8 spaces, its fields at 12, its point at 16.
        const char* Expected;
    } const cases[] = {
        {"lines ending in CR LF",
         "{\r\n  \"shapes\": [\r\n    {\r\n      \"points\": [\r\n        [\r\n          1,\r\n"
         "          2\r\n        ]\r\n      ]\r\n    }\r\n  ]\r\n}",
         {{3, 4}, {5, 6}},
         "{\r\n  \"shapes\": [\r\n    {\r\n      \"points\": [\r\n        [3.5, 4.5],\r\n"
         "        [5.5, 6.5]\r\n      ], \"shape_type\": \"line\"\r\n    }\r\n  ]\r\n}"},
        {"indented by four, a shape added",
         "{\n    \"shapes\": [\n        {\"shape_type\": \"circle\", \"points\": []}\n    ]\n}",
         {{3, 4}},
         "{\n    \"shapes\": [\n        {\"shape_type\": \"circle\", \"points\": []},\n        {\n"
         "            \"label\": \"point\",\n            \"points\": [\n                [3.5, "
         "4.5]\n"
         "            ],\n            \"group_id\": null,\n            \"shape_type\": \"point\",\n"
         "            \"flags\": {}\n        }\n    ]\n}"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole text is compared, so a lone LF among the CR LF lines or a shifted indent
        // fails.
        EXPECT_EQ(Text(TLabelmeDocument::Parse(c.Source).WithVertices(c.Vertices, QString(), {})),
                  c.Expected);
    }
}

// The opened shape is the first polygon, line or point; a missing or null type is labelme's
// polygon. The type follows the vertices: written where it was, added where it is needed.
TEST(LabelmeDocumentTest, TheFirstPolygonLineOrPointIsOpenedAndItsTypeFollowsTheVertices) {
    struct TCase {
        const char* Name;
        const char* Shapes;
        // Empty can stand for "none opened" because no case here opens a shape with an empty list.
        std::vector<TPoint> Opened; // empty: none opened
        std::vector<TPoint> Saved;
        // A type is replaced in place, so null before the points becomes "point" there. A missing
        // one is added after the points for a line or a point, but left out for a polygon, which a
        // missing type already means. With repeated keys the last "points" and the last
        // "shape_type" are rewritten and the earlier ones stay, so the first "circle" does not
        // rule the shape out. A new shape goes after the last element, even after the stray 7.
        const char* Expected; // the "shapes" list saved
    } const cases[] = {
        {"after a rectangle and a circle",
         R"([{"points": [[1, 1], [2, 2]], "shape_type": "rectangle"}, {"points": [[5, 5], [6, 6]], "shape_type": "circle"}, {"points": [[7, 7], [8, 8], [9, 9]], "shape_type": "polygon"}])",
         {{7, 7}, {8, 8}, {9, 9}},
         {{0, 0}, {1, 1}},
         R"([{"points": [[1, 1], [2, 2]], "shape_type": "rectangle"}, {"points": [[5, 5], [6, 6]], "shape_type": "circle"}, {"points": [[0.5, 0.5], [1.5, 1.5]], "shape_type": "line"}])"},
        {"no type, a line saved",
         R"([{"label": "old", "points": [[1, 1], [2, 2], [3, 3]]}])",
         {{1, 1}, {2, 2}, {3, 3}},
         {{4, 5}, {6, 7}},
         R"([{"label": "old", "points": [[4.5, 5.5], [6.5, 7.5]], "shape_type": "line"}])"},
        {"no type, a polygon saved",
         R"([{"points": [[1, 1]], "label": "old"}])",
         {{1, 1}},
         {{1, 1}, {2, 2}, {3, 3}},
         R"([{"points": [[1.5, 1.5], [2.5, 2.5], [3.5, 3.5]], "label": "old"}])"},
        {"a null type, written before the points",
         R"([{"shape_type": null, "points": [[1, 1]]}])",
         {{1, 1}},
         {{2, 2}},
         R"([{"shape_type": "point", "points": [[2.5, 2.5]]}])"},
        {"a point first",
         R"([{"points": [[3, 4]], "shape_type": "point"}, {"points": [[1, 1], [2, 2], [3, 3]]}])",
         {{3, 4}},
         {{3, 4}, {5, 6}, {7, 8}},
         R"([{"points": [[3.5, 4.5], [5.5, 6.5], [7.5, 8.5]], "shape_type": "polygon"}, {"points": [[1, 1], [2, 2], [3, 3]]}])"},
        {"a repeated key: the last counts, as labelme's reader says",
         R"([{"points": [[1, 1]], "shape_type": "circle", "points": [[2, 2], [3, 3]], "shape_type": "line"}])",
         {{2, 2}, {3, 3}},
         {{9, 9}},
         R"([{"points": [[1, 1]], "shape_type": "circle", "points": [[9.5, 9.5]], "shape_type": "point"}])"},
        {"a polygon without points is kept as it is",
         R"([{"label": "x", "shape_type": "polygon"}, {"label": "y", "points": 3}, {"points": [[1, 1]]}])",
         {{1, 1}},
         {{2, 3}},
         R"([{"label": "x", "shape_type": "polygon"}, {"label": "y", "points": 3}, {"points": [[2.5, 3.5]], "shape_type": "point"}])"},
        {"other types only: a new shape after them",
         R"([{"points": [[1, 1], [2, 2]], "shape_type": "rectangle"}, 7])",
         {},
         {{1, 2}},
         R"([{"points": [[1, 1], [2, 2]], "shape_type": "rectangle"}, 7, {"label": "point", "points": [[1.5, 2.5]], "group_id": null, "shape_type": "point", "flags": {}}])"},
        {"an empty list",
         R"([])",
         {},
         {{1, 2}},
         R"([ {"label": "point", "points": [[1.5, 2.5]], "group_id": null, "shape_type": "point", "flags": {}}])"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The image path follows the list, so an edit running past the list's end would show in
        // the comparison.
        const QByteArray source =
            QByteArray(R"({"shapes": )") + c.Shapes + R"(, "imagePath": "p.jpg"})";
        const TLabelmeDocument document = TLabelmeDocument::Parse(source);
        EXPECT_EQ(document.HasShape(), !c.Opened.empty());
        // Holds when nothing is opened as well: the vertices are then empty.
        EXPECT_EQ(document.Vertices(), c.Opened);
        EXPECT_EQ(Text(document.WithVertices(c.Saved, QString(), {})),
                  std::string(R"({"shapes": )") + c.Expected + R"(, "imagePath": "p.jpg"})");
    }
}

// With no vertices the opened shape is taken out, with the comma that joined it to the list;
// the others stay as they were.
TEST(LabelmeDocumentTest, NoVerticesTakeTheOpenedShapeOut) {
    struct TCase {
        const char* Name;
        const char* Shapes;
        // If an element follows, the cut runs from the shape's start to that element's start,
        // taking the comma and white space between: `[1,{...},` and a new line before `2]` becomes
        // `[1,2]`. For the last shape it runs from the comma before it to the shape's end, so the
        // line break before the bracket stays. A lone shape takes all the white space between the
        // brackets with it. In the first case the shape's list of points is empty, and it still
        // counts as the opened one.
        const char* Expected;
    } const cases[] = {
        {"first", R"([ {"points": []} , {"shape_type": "circle", "points": []} ])",
         R"([ {"shape_type": "circle", "points": []} ])"},
        {"middle", R"([1,{"points": [[1,1]]},
  2])",
         R"([1,2])"},
        {"last", R"([1, 2,
  {"points": [[1,1]]}
])",
         R"([1, 2
])"},
        {"alone", R"([
    {"points": [[1,1]]}
  ])",
         R"([])"},
        {"none opened", R"([1])", R"([1])"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLabelmeDocument document =
            TLabelmeDocument::Parse(QByteArray(R"({"shapes": )") + c.Shapes + "}");
        // With no shape opened, an empty list of vertices must give back the source unchanged, not
        // add an empty shape.
        EXPECT_EQ(Text(document.WithVertices({}, QString(), {})),
                  std::string(R"({"shapes": )") + c.Expected + "}");
    }
}

// Real labelme files: each keeps every shape but the opened one as labelme reads them, and
// every top-level field, after a save.
TEST(LabelmeDocumentTest, RealFilesKeepEverythingButThePolygon) {
    struct TCase {
        const char* File;
        int Opened; // the opened shape's index
        std::vector<TPoint> Vertices;
        const char* ImagePath;
    } const cases[] = {
        {"roof.json", 0, {{12, 40}, {300, 38}, {310, 220}, {10, 225}}, "roof.jpg"},
        {"north_wall.json", 1, {{10, 10}, {100, 20}, {35, 60}}, "north wall.jpg"},
        {"street_old.json", 0, {{1, 2}, {30, 2}, {30, 20}}, "..\\photos\\street.jpg"},
        {"facade_oneline.json", 0, {{3, 4}}, "façade.jpg"},
    };
    const std::vector<TPoint> saved = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const QByteArray source = Sample(c.File);
        const TLabelmeDocument document = TLabelmeDocument::Parse(source);
        ASSERT_TRUE(document.HasShape());
        EXPECT_EQ(document.Vertices(), c.Vertices);
        EXPECT_EQ(document.ImagePath(), QString::fromUtf8(c.ImagePath));

        const QByteArray written = document.WithVertices(saved, QStringLiteral("z.jpg"), {1, 1});
        QJsonObject expected = Json(source);
        QJsonArray shapes = expected[QStringLiteral("shapes")].toArray();
        QJsonObject opened = shapes[c.Opened].toObject();
        opened[QStringLiteral("points")] = Centres(saved);
        if (opened.contains(QStringLiteral("shape_type"))) {
            opened[QStringLiteral("shape_type")] = QStringLiteral("polygon");
        }
        shapes[c.Opened] = opened;
        expected[QStringLiteral("shapes")] = shapes;
        EXPECT_EQ(Json(written), expected);
        // Emptied, the opened shape is taken out and every other shape and field stays.
        QJsonObject emptied = Json(source);
        QJsonArray others = emptied[QStringLiteral("shapes")].toArray();
        others.removeAt(c.Opened);
        emptied[QStringLiteral("shapes")] = others;
        EXPECT_EQ(Json(document.WithVertices({}, QString(), {})), emptied);
    }
}

} // namespace
