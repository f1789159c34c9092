#include "LinuxTool.h"
#include "RequiredTools.h"
#include "document/LabelmeDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// labelme's own canvas draws each vertex polymark writes on the pixel polymark drew it on,
// in the middle of it: in a document a first save writes, and in one of labelme's own after a
// save that kept its other shapes.
TEST(LabelmeCoordinatesTest, LabelmeDrawsEachVertexInItsPixelsCentre) {
    const QString python = QStringLiteral(POLYMARK_SYSTEM_PYTHON);
    if (python.isEmpty()) {
        POLYMARK_TOOL_MISSING("no Debian Python to run labelme with");
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The sample picture, 320 x 320, under both names the documents give.
    for (const char* name : {"Image.jpg", "roof.jpg"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(POLYMARK_SAMPLE_IMAGE),
                                folder.filePath(QString::fromLatin1(name))));
    }
    QFile roof(QStringLiteral(POLYMARK_DOCUMENT_FILES "/roof.json"));
    ASSERT_TRUE(roof.open(QIODevice::ReadOnly));
    const std::vector<TPoint> vertices = {{61, 40}, {0, 0}, {319, 319}, {300, 7}, {5, 200}};
    struct TCase {
        const char* Name;
        QByteArray Saved;
        int Shapes;
        int Opened;
    } const cases[] = {
        {"Image.json",
         TLabelmeDocument().WithVertices(vertices, QStringLiteral("Image.jpg"), {320, 320}), 1, 0},
        {"roof.json", TLabelmeDocument::Parse(roof.readAll()).WithVertices(vertices, QString(), {}),
         5, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder.filePath(QString::fromLatin1(c.Name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Saved);
        file.close();

        // On the Linux side of Wine for the Windows build; the script puts labelme's Qt on
        // the offscreen platform itself, as Wine's start need not pass our environment on.
        std::string why;
        const std::optional<TLinuxToolRun> labelme = RunLinuxTool(
            python, {QStringLiteral(POLYMARK_LABELME_COORDINATES), LinuxPath(path)}, {}, why);
        if (!labelme) {
            POLYMARK_TOOL_MISSING(why);
        }
        const QByteArray out = labelme->Out;
        if (labelme->ExitCode == 77) {
            POLYMARK_TOOL_MISSING(out.toStdString());
        }
        ASSERT_EQ(labelme->ExitCode, 0) << labelme->Err.toStdString();
        const QJsonArray shapes = QJsonDocument::fromJson(out).array();
        ASSERT_EQ(shapes.size(), c.Shapes) << out.toStdString();
        const QJsonArray points = shapes[c.Opened][QStringLiteral("points")].toArray();
        ASSERT_EQ(std::size_t(points.size()), vertices.size()) << out.toStdString();
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            SCOPED_TRACE(i);
            const QJsonObject point = points[qsizetype(i)].toObject();
            const QJsonArray box = point[QStringLiteral("pixel")].toArray();
            const double x = vertices[i].X;
            const double y = vertices[i].Y;
            EXPECT_EQ(box, (QJsonArray{x, y, x + 1, y + 1})) << "the pixel is drawn where it is";
            EXPECT_EQ(point[QStringLiteral("mark")].toArray(), (QJsonArray{x + 0.5, y + 0.5}))
                << "its vertex in its middle";
        }
    }
}

} // namespace
