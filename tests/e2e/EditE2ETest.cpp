/*
 * Drives one editing session through real clicks and keys, then reads the clipboard back with
 * xclip, a separate process, so what is checked is what another program would receive. The dots on
 * the screen confirm each undo and redo before the next key goes out. The three vertices left at
 * the end are the reference for the text, JSON and SVG checks.
 */
#include "ProgramFixture.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <string>

namespace {

using TPoints = std::vector<QPoint>;

using EditTest = ProgramTest;

// Vertices clicked, one taken back and put back and one taken back for good, then copied:
// each form arrives on the X clipboard under its own media type, from the Linux program
// through Qt and from the Windows one through Wine's registered formats.
TEST_F(EditTest, TakeBackPutBackAndCopyTheRest) {
    ASSERT_TRUE(StartProgram());
    TPoints shown;
    AddVertices(shown, {{60, 40}, {460, 60}, {420, 300}, {100, 280}});
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+z")}));
    EXPECT_EQ(WaitForDots({shown.begin(), shown.end() - 1}), "");
    // BackSpace takes back the last vertex as Ctrl+Z does, so the count goes 4, 3, 2; the redo
    // then restores only 420,300, and 100,280 stays out of every copied form.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("BackSpace")}));
    EXPECT_EQ(WaitForDots({shown.begin(), shown.end() - 2}), "");
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+shift+z")}));
    const TPoints left(shown.begin(), shown.end() - 1);
    EXPECT_EQ(WaitForDots(left), "");

    const auto read = [&](const char* type) {
        const auto said = Desktop->Run(QStringLiteral("xclip"),
                                       {QStringLiteral("-o"), QStringLiteral("-selection"),
                                        QStringLiteral("clipboard"), QStringLiteral("-t"),
                                        QString::fromLatin1(type)});
        // A failed or timed-out read becomes empty bytes, so the polling below tries again and
        // later checks fail with a message.
        return said.value_or(QByteArray());
    };
    // Windows' text has its lines end in CR LF.
    const QString wanted = QStringLiteral("60,40\n460,60\n420,300\n");
    QString text;
    // Each round presses Ctrl+C again before reading; the last text read is kept for the failure
    // message.
    const bool copied = PollUntil(
        [&] {
            if (!Desktop->Keys({QStringLiteral("ctrl+c")})) {
                return false;
            }
            text = QString::fromUtf8(read("UTF8_STRING")).remove(QLatin1Char('\r'));
            return text == wanted;
        },
        10000);
    ASSERT_TRUE(copied) << "the clipboard holds:\n" << text.toStdString();

    // Splitting into lines makes each match a whole target name, not a part of a longer one.
    const QList<QByteArray> targets = read("TARGETS").split('\n');
    for (const char* type : {"text/plain", "application/json", "image/svg+xml"}) {
        EXPECT_TRUE(targets.contains(type)) << type << " in:\n" << targets.join('\n').data();
    }
    EXPECT_EQ(QString::fromUtf8(read("text/plain")).remove(QLatin1Char('\r')), wanted);

    QJsonParseError error;
    const QByteArray json = read("application/json");
    const QJsonObject document = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.data();
    EXPECT_EQ(document[QStringLiteral("imagePath")].toString(), QStringLiteral("Image.jpg"));
    const QSize picture = QImageReader(SamplePicture()).size();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(document[QStringLiteral("imageWidth")].toInt(), picture.width());
    EXPECT_EQ(document[QStringLiteral("imageHeight")].toInt(), picture.height());
    const QJsonArray shapes = document[QStringLiteral("shapes")].toArray();
    ASSERT_EQ(shapes.size(), 1) << json.data();
    EXPECT_EQ(shapes[0][QStringLiteral("shape_type")].toString(), QStringLiteral("polygon"));
    // JSON and SVG give pixel centres, so the clicked 60,40 becomes 60.5,40.5, while the text
    // keeps whole numbers.
    EXPECT_EQ(
        shapes[0][QStringLiteral("points")].toArray(),
        (QJsonArray{QJsonArray{60.5, 40.5}, QJsonArray{460.5, 60.5}, QJsonArray{420.5, 300.5}}));

    const QByteArray svg = read("image/svg+xml");
    // Each arg call fills both places of its number, so the size and the viewBox must agree.
    EXPECT_TRUE(svg.contains(QStringLiteral(R"(width="%1px" height="%2px" viewBox="0 0 %1 %2")")
                                 .arg(picture.width())
                                 .arg(picture.height())
                                 .toUtf8()))
        << svg.data();
    EXPECT_EQ(svg.count("<circle"), 3) << svg.data();
    EXPECT_TRUE(svg.contains(R"(cx="460.5" cy="60.5")")) << svg.data();
}

} // namespace
