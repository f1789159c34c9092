/*
 * Checks how the path of a polygon file is derived from a photo's path, how such a file is read,
 * and how pasted data becomes vertices. The reading tests go through a real file in a temporary
 * folder, so opening, the size check and parsing run together and a refusal surfaces as an
 * exception. The name and paste tests touch no disk: each row of a table goes straight into one
 * function. Failures to open and failures of content are expected as different exception types.
 */
#include "document/PolygonFile.h"

#include "toolkit/system/FileContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// labelme's name for the file beside a photo: the last extension replaced, as Python's
// splitext takes it off.
TEST(PolygonFileTest, IsThePhotosNameWithJsonBesideIt) {
    // Only a dot inside the last path component, after its leading dots, starts an extension. So
    // "folder.d/photo" and "dir/..jpg" have none and gain ".json" at the end, while
    // "dir/.hidden.jpg" loses just its ".jpg".
    struct TCase {
        const char* Picture;
        const char* Expected;
    } const cases[] = {
        {"north wall.jpg", "north wall.json"},
        {"/home/ann/photos/roof.JPEG", "/home/ann/photos/roof.json"},
        {"a.b.jpg", "a.b.json"},
        {"folder.d/photo", "folder.d/photo.json"},
        {".jpg", ".jpg.json"},
        {"dir/..jpg", "dir/..jpg.json"},
        {"dir/.hidden.jpg", "dir/.hidden.json"},
        {"Image.jpg", "Image.json"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Picture);
        EXPECT_EQ(PolygonFileFor(QString::fromUtf8(c.Picture)), QString::fromUtf8(c.Expected));
    }
}

// GoogleTest builds a new fixture for each test, so no test sees a file another one wrote.
class PolygonFileReadTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so a loop can call this repeatedly and each case replaces
    // the last. The QFile closes on return, which flushes the bytes before the caller reads the
    // path. The open is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString Write(const QByteArray& contents) {
        const QString path = Folder.filePath(QStringLiteral("roof.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }
    // Messages show the path with the platform's separators, which on Windows differ from the
    // slashes Qt uses.
    QString Shown(const QString& path) const { return QDir::toNativeSeparators(path); }
    QTemporaryDir Folder;
};

TEST_F(PolygonFileReadTest, ReadsTheDocumentsPolygon) {
    const QString path =
        Write(R"({"shapes": [{"points": [[1.5, 2.5], [3, 4], [5, 6]]}], "imagePath": "roof.jpg"})");
    const TLabelmeDocument document = ReadPolygonFile(path);
    // Fractions are dropped to whole pixels: 1.5, 2.5 becomes 1, 2.
    EXPECT_EQ(document.Vertices(), (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(document.ImagePath(), QStringLiteral("roof.jpg"));
}

// A file that is no polygon file says which file and why, in a sentence of the box.
TEST_F(PolygonFileReadTest, NamesTheFileAndTheReason) {
    // Bytes and points are counted from 1. The cut short text has 29 bytes, so its end is reported
    // at byte 30. 1e400 overflows a double and NaN is let through as a number, so both are faulted
    // as points, not as bad JSON.
    struct TCase {
        const char* Name;
        QByteArray Contents;
        const char* Reason;
    } const cases[] = {
        {"empty", "", "Not JSON: no value at byte 1"},
        {"text", "roof, 3 points", "Not JSON: an unexpected character at byte 1"},
        {"cut short", R"({"shapes": [{"points": [[1, 2)",
         "Not JSON: the end before a closing ] at byte 30"},
        {"no colon", R"({"shapes" []})", "Not JSON: ':' expected at byte 11"},
        {"a bare word", R"({"shapes": [], "flags": yes})",
         "Not JSON: an unexpected character at byte 25"},
        {"a list", "[]", "Not a labelme document: not a JSON object"},
        {"no shapes", R"({"version": "5.1.1"})", "Not a labelme document: no \"shapes\" list"},
        {"a point of three", R"({"shapes": [{"points": [[1, 2], [3, 4], [5, 6, 7]]}]})",
         "Point 3 is not a pair of finite numbers"},
        {"a point too large", R"({"shapes": [{"points": [[1e400, 2]]}]})",
         "Point 1 is not a pair of finite numbers"},
        {"NaN", R"({"shapes": [{"points": [[0, 0], [NaN, 2]]}]})",
         "Point 2 is not a pair of finite numbers"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Write(c.Contents);
        try {
            ReadPolygonFile(path);
            ADD_FAILURE() << "read";
        } catch (const EPolygonFile& error) {
            // Both arguments go into one arg call, so a percent sign in the path is not taken for
            // a placeholder.
            EXPECT_EQ(error.Message().toStdString(),
                      QStringLiteral("Cannot read the polygon file \"%1\". %2")
                          .arg(Shown(path), QString::fromUtf8(c.Reason))
                          .toStdString());
        }
    }
}

TEST_F(PolygonFileReadTest, AFileThatCannotBeOpenedIsAnOpenError) {
    EXPECT_THROW(ReadPolygonFile(Folder.filePath(QStringLiteral("missing.json"))), EFOpenError);
}

// A file larger than any document is refused before a byte of it is read.
TEST_F(PolygonFileReadTest, AFileLargerThanTheLimitIsRefused) {
    // A lone brace would fail as JSON if parsed, so the size message shows that the size check
    // comes first.
    const QString path = Write("{");
    QFile file(path);
    // The cast makes the addition 64-bit. One byte over is the smallest size that must be refused.
    ASSERT_TRUE(file.resize(qint64(kMaxPolygonFileBytes) + 1)); // sparse: no disk taken
    try {
        ReadPolygonFile(path);
        ADD_FAILURE() << "read";
    } catch (const EPolygonFile& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Cannot read the polygon file \"%1\". It is larger than 128 MB")
                      .arg(Shown(path)));
    }
}

// What a paste takes: a labelme document's polygon, else "X,Y" lines as people write them.
TEST(PastedPolygonTest, TakesADocumentOrLinesOfTwoNumbers) {
    using TVertices = std::vector<TPoint>;
    // Json is tried first and Text is the fallback. One bad line rejects the whole text: "1,2"
    // followed by "ten,20" gives nothing, not one point. Decimals round down, not towards zero, so
    // -0.5 becomes -1. A repeated point is kept.
    struct TCase {
        const char* Name;
        QByteArray Json;
        const char* Text;
        std::optional<TVertices> Expected;
    } const cases[] = {
        {"labelme", R"({"shapes": [{"points": [[1.5, 2.5], [3, 4]], "shape_type": "line"}]})",
         "9,9", TVertices{{1, 2}, {3, 4}}},
        {"labelme without a polygon: the text",
         R"({"shapes": [{"points": [[1, 2], [3, 4]], "shape_type": "circle"}]})", "9,9",
         TVertices{{9, 9}}},
        {"not JSON: the text", "not json", "9,9\n", TVertices{{9, 9}}},
        {"commas", "", "10,20\n-3,7\n10,20\n", TVertices{{10, 20}, {-3, 7}, {10, 20}}},
        {"spaces, tabs and CRLF", "", "  10 20\r\n3\t7\r\n\r\n5 ,\t6  ",
         TVertices{{10, 20}, {3, 7}, {5, 6}}},
        {"decimals: the pixel they lie in", "", "61.5,40.999\n-0.5, 2.0",
         TVertices{{61, 40}, {-1, 2}}},
        {"no text", "", "", std::nullopt},
        {"blank lines", "", "\n  \n", std::nullopt},
        {"one number", "", "10", std::nullopt},
        {"three numbers", "", "1,2,3", std::nullopt},
        {"two commas", "", "1,,2", std::nullopt},
        {"a word", "", "1,2\nten,20", std::nullopt},
        {"an exponent", "", "1e3,2", std::nullopt},
        {"beyond the coordinates", "", "1,99999999999", std::nullopt},
        {"an empty document", R"({"shapes": [{"points": []}]})", "", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The optionals are compared whole, so nullopt does not equal an empty list of vertices.
        EXPECT_EQ(PastedPolygon(c.Json, QString::fromUtf8(c.Text)), c.Expected);
    }
}

} // namespace
