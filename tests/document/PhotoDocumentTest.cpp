/*
 * Exercises the editing model of one photo's annotations: a parsed labelme document goes in
 * through Open, edits are made on it, and Written gives back the bytes to store. Most expectations
 * compare those bytes, since untouched parts must come back exactly as they were read. Done,
 * Steps, Undo and Redo expose the edit stack, and Modified is tested against the state opened or
 * marked saved. AddVertex, Clear and ReplaceVertices act on the current shape, while the other
 * edits take a shape index. One larger document in the source text serves several tests; labelme's
 * own example files join it when their folder is there.
 */
#include "document/PhotoDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The folder comes from the build and may be absent at run time. The random test then works on
// kMixed alone and reports itself skipped at its end.
const QString kExamples = QStringLiteral(POLYMARK_LABELME_EXAMPLES);

// A file that can't be opened gives empty bytes instead of a failure, so the caller can tell an
// absent examples folder from a single missing example.
QByteArray Example(const char* name) {
    QFile file(kExamples + QLatin1Char('/') + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Also serves as a validity check: text that Qt's parser refuses fails the running test here, even
// where the caller ignores the list returned.
QJsonArray ShapesOf(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object()[QStringLiteral("shapes")].toArray();
}

// A document of several shapes of every kind, laid out as labelme lays out its own, with
// numbers as other tools write them.
const QByteArray kMixed = R"({
  "version": "5.1.1",
  "flags": {},
  "shapes": [
    {
      "label": "person",
      "points": [
        [
          250.8142292490119,
          107.33596837944665
        ],
        [
          229.8,
          119.3
        ],
        [
          221,
          135
        ]
      ],
      "group_id": 2,
      "shape_type": "polygon",
      "flags": {"occluded": true},
      "description": "caf\u00e9"
    },
    {"label": "box", "points": [[1.25, 2.5], [30, 40]], "group_id": null, "shape_type": "rectangle", "flags": {}},
    7,
    {"label": "wheel", "points": [[50, 50], [60, 50]], "shape_type": "circle"},
    {"label": "mask", "points": [[1, 1], [4, 4]], "shape_type": "mask", "mask": "iVBORw0KGgo="},
    {"label": "cable", "points": [[0, 0], [5, 5], [9, 1]], "shape_type": "linestrip"},
    {"label": "no points", "shape_type": "polygon"},
    {"label": "dot", "points": [[3.75, 4.25]], "shape_type": "point"}
  ],
  "imagePath": "p.jpg",
  "imageData": null,
  "imageHeight": 100,
  "imageWidth": 100
}
)";

// Shape indices count only what was opened, not entries of the file's list. kMixed has eight
// entries, of which 2 (the number) and 6 (no points) are passed over, so the file's entries 0, 1,
// 3, 4, 5, 7 become shapes 0 to 5.
TEST(PhotoDocumentTest, OpensEveryShapeWithPointsAndTheFirstPolygonIsCurrent) {
    TPhotoDocument photo;
    photo.Open(TLabelmeDocument::Parse(kMixed));
    // The number 7 and the polygon without points are kept in the file but are no shapes.
    ASSERT_EQ(photo.ShapeCount(), 6u);
    const char* const labels[] = {"person", "box", "wheel", "mask", "cable", "dot"};
    const char* const types[] = {"polygon", "rectangle", "circle", "mask", "linestrip", "point"};
    const std::size_t counts[] = {3, 2, 2, 2, 3, 1};
    for (std::size_t i = 0; i < photo.ShapeCount(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(photo.Shape(i).Label, QString::fromLatin1(labels[i]));
        EXPECT_EQ(photo.Shape(i).Type, QString::fromLatin1(types[i]));
        EXPECT_EQ(photo.Shape(i).PolygonPoints.Length(), counts[i]);
    }
    EXPECT_FALSE(photo.Shape(3).Drawable()) << "a mask is kept, not drawn";
    EXPECT_EQ(photo.Current(), 0u);
    // Coordinates are read as the pixel they lie in: 250.81 and 107.34 give 250 and 107.
    EXPECT_EQ(photo.CurrentOne().PolygonPoints[0], (TPoint{250, 107}));
    EXPECT_FALSE(photo.Modified());
    // The name and size passed here differ from the file's on purpose; equal bytes show that they
    // don't replace what the document already says.
    EXPECT_EQ(photo.Written(QStringLiteral("other.jpg"), {1, 1}), kMixed)
        << "an unchanged document is written byte for byte";
}

// A vertex no one moved keeps its numbers; one moved or added is its pixel's centre; every
// other shape keeps its bytes.
TEST(PhotoDocumentTest, AnEditedShapeKeepsTheNumbersOfItsUnmovedPoints) {
    TPhotoDocument photo;
    photo.Open(TLabelmeDocument::Parse(kMixed));
    ASSERT_TRUE(photo.MoveVertex(0, 1, {10, 20}));
    // Inserting at 0 shifts the rest up by one, so the vertex moved just before, then at index 1,
    // is at index 2 in the points expected below. A position left of the picture is accepted, and
    // pixel -3 is written as its centre, -2.5.
    photo.InsertVertex(0, 0, {-3, 4});
    ASSERT_TRUE(photo.Relabel(1, QStringLiteral("crate")));
    ASSERT_TRUE(photo.DeleteShape(5)); // the dot
    // The new shape becomes the current one, so the three vertices that follow go to it and not to
    // the person.
    photo.NewShape(QStringLiteral("chair"));
    photo.AddVertex({7, 8});
    photo.AddVertex({9, 8});
    photo.AddVertex({9, 9});
    ASSERT_TRUE(photo.Modified());
    const QByteArray written = photo.Written(QStringLiteral("p.jpg"), {100, 100});
    const QJsonArray shapes = ShapesOf(written);
    ASSERT_EQ(shapes.size(), 8) << written.toStdString(); // 7, and "no points" too
    // In order: the inserted vertex, the untouched first, the moved one, the untouched last. The
    // original 229.8, 119.3 is gone because that vertex moved; 221, 135 gets no half added because
    // it did not.
    EXPECT_EQ(shapes[0][QStringLiteral("points")].toArray(),
              (QJsonArray{QJsonArray{-2.5, 4.5}, QJsonArray{250.8142292490119, 107.33596837944665},
                          QJsonArray{10.5, 20.5}, QJsonArray{221, 135}}));
    // Searched in the raw text because the comparison above sees only parsed doubles, which would
    // also match the same value spelled with other digits.
    EXPECT_TRUE(written.contains("[250.8142292490119, 107.33596837944665]"))
        << "the very numbers of the file";
    EXPECT_TRUE(written.contains("\"description\": \"caf\\u00e9\"")) << "the rest as it was";
    EXPECT_EQ(shapes[1][QStringLiteral("label")].toString(), QStringLiteral("crate"));
    // Relabelling must leave the points alone: 1.25 and 2.5 would turn into pixel centres if the
    // list were written anew from the vertices.
    EXPECT_TRUE(written.contains(R"("points": [[1.25, 2.5], [30, 40]], "group_id": null)"));
    // An entry that is no shape holds its place in the list, so the file's order survives the
    // edits around it.
    EXPECT_EQ(shapes[2].toInt(), 7);
    for (const char* kept :
         {R"({"label": "wheel", "points": [[50, 50], [60, 50]], "shape_type": "circle"})",
          R"({"label": "cable", "points": [[0, 0], [5, 5], [9, 1]], "shape_type": "linestrip"})",
          R"({"label": "no points", "shape_type": "polygon"})"}) {
        EXPECT_TRUE(written.contains(kept)) << kept;
    }
    EXPECT_FALSE(written.contains("\"dot\""));
    // Eight entries less the dot leaves seven, and the new polygon is appended after them at index
    // 7.
    const QJsonObject chair = shapes[7].toObject();
    EXPECT_EQ(chair[QStringLiteral("label")].toString(), QStringLiteral("chair"));
    EXPECT_EQ(chair[QStringLiteral("shape_type")].toString(), QStringLiteral("polygon"));
    EXPECT_EQ(chair[QStringLiteral("points")].toArray(),
              (QJsonArray{QJsonArray{7.5, 8.5}, QJsonArray{9.5, 8.5}, QJsonArray{9.5, 9.5}}));
}

// Random edits of every kind: taken back one by one to the start they give the opened bytes
// again, and put back they give the same document each time.
TEST(PhotoDocumentTest, RandomEditsUndoneGiveTheOpenedBytesAndRedoneTheSameResult) {
    std::vector<std::pair<std::string, QByteArray>> documents = {{"mixed", kMixed}};
    for (const char* name :
         {"instance_segmentation/2011_000003.json", "bbox_detection/2011_000003.json",
          "tutorial/apc2016_obj3.json", "classification/0001.json"}) {
        const QByteArray example = Example(name);
        // Checked before the expectation below, so a missing folder ends the loop quietly, while a
        // folder lacking one of these files fails the test.
        if (!QDir(kExamples).exists()) {
            break; // said below, once the document of our own has been tried
        }
        EXPECT_FALSE(example.isEmpty()) << "labelme's example " << name << " is not there";
        documents.emplace_back(name, example);
    }
    for (const auto& [name, bytes] : documents) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(name + " seed " + std::to_string(seed));
            // A fixed seed makes a failure repeatable: the trace's document name and seed number
            // lead to the same edits again with the same standard library.
            std::mt19937 random(seed);
            // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest value;
            // hence the checks for vertices below, and the need for at least one shape at each
            // step, even for a document opened without any.
            const auto below = [&](std::size_t n) {
                return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
            };
            TPhotoDocument photo;
            photo.Open(TLabelmeDocument::Parse(bytes));
            const QByteArray opened = photo.Written(QStringLiteral("p.jpg"), {10, 10});
            ASSERT_EQ(opened, bytes);
            // Undoing goes back to this count rather than to 0, so the test does not depend on
            // whether opening itself counts as a step.
            const std::size_t start = photo.Done();
            for (int step = 0; step < 60; ++step) {
                const std::size_t shape = below(photo.ShapeCount());
                const std::size_t vertices = photo.Shape(shape).PolygonPoints.Length();
                // x runs from -20 to 479 and y from 0 to 399, so some vertices lie left of the
                // picture. The braces fix the order of the two draws, which a function call's
                // arguments would not.
                const TPoint somewhere{std::int32_t(below(500)) - 20, std::int32_t(below(400))};
                switch (below(11)) {
                case 0:
                case 1:
                    // Goes to the current shape, which need not be the one drawn above. Two of the
                    // eleven cases lead here, so shapes gain vertices more often than a single
                    // case would give them.
                    photo.AddVertex(somewhere);
                    break;
                case 2:
                    if (vertices > 0) {
                        photo.MoveVertex(shape, below(vertices), somewhere);
                    }
                    break;
                case 3:
                    // One more than the vertex count, because inserting after the last vertex is
                    // allowed; in an empty shape that leaves index 0.
                    photo.InsertVertex(shape, below(vertices + 1), somewhere);
                    break;
                case 4:
                    if (vertices > 0) {
                        photo.DeleteVertex(shape, below(vertices));
                    }
                    break;
                case 5:
                    photo.SetCurrent(shape);
                    photo.Clear();
                    break;
                case 6:
                    photo.SetCurrent(shape);
                    photo.ReplaceVertices({somewhere, {1, 2}, {3, 4}});
                    break;
                case 7:
                    photo.NewShape(QStringLiteral("new %1").arg(step));
                    break;
                case 8:
                    photo.DeleteShape(shape);
                    break;
                case 9:
                    // With just three labels to draw from, a shape is at times given the label it
                    // already has.
                    photo.Relabel(shape, QStringLiteral("label %1").arg(below(3)));
                    break;
                case 10:
                    if (vertices > 0) {
                        photo.BeginMove(shape, below(vertices));
                        photo.MoveTo(somewhere);
                        photo.MoveTo({somewhere.X + 1, somewhere.Y});
                        photo.EndMove();
                    }
                    break;
                }
                if (below(4) == 0) {
                    photo.SetHidden(shape, !photo.Shape(shape).Hidden);
                }
                if (below(6) == 0 && photo.Done() > start) {
                    photo.Undo(); // undone at times along the way, so redo paths are cut too
                }
            }
            const QByteArray edited = photo.Written(QStringLiteral("p.jpg"), {10, 10});
            // An undo late in the loop can leave steps beyond this count still waiting to be
            // redone. Redoing therefore stops here and not at the end of the stack, or the result
            // would differ from the bytes just taken.
            const std::size_t end = photo.Done();
            // Every document written along the way is one labelme's JSON takes.
            ShapesOf(edited);
            // The second round shows that redoing restores what undoing needs, not only the
            // visible result.
            for (int round = 0; round < 2; ++round) {
                while (photo.Done() > start) {
                    ASSERT_TRUE(photo.Undo());
                }
                EXPECT_EQ(photo.Written(QStringLiteral("p.jpg"), {10, 10}), opened);
                EXPECT_FALSE(photo.Modified()) << "back at the state opened";
                while (photo.Done() < end) {
                    ASSERT_TRUE(photo.Redo());
                }
                EXPECT_EQ(photo.Written(QStringLiteral("p.jpg"), {10, 10}), edited);
            }
        }
    }
    if (!QDir(kExamples).exists()) {
        // Skipping comes last so that kMixed has been tried by then; a failure found there still
        // counts, as GoogleTest reports a failed test as failed even when it skips.
        GTEST_SKIP() << "labelme's examples are not in " << kExamples.toStdString();
    }
}

// The title's sign follows the stack: back at the state saved, nothing is modified.
TEST(PhotoDocumentTest, ModifiedFollowsTheStackBackToTheStateSaved) {
    TPhotoDocument photo;
    EXPECT_FALSE(photo.Modified());
    // No document was opened: a new TPhotoDocument already has an empty current polygon that takes
    // vertices.
    photo.AddVertex({1, 1});
    photo.AddVertex({2, 2});
    EXPECT_TRUE(photo.Modified());
    photo.MarkSaved();
    EXPECT_FALSE(photo.Modified());
    ASSERT_TRUE(photo.MoveVertex(0, 0, {5, 5}));
    EXPECT_TRUE(photo.Modified());
    photo.Undo();
    EXPECT_FALSE(photo.Modified());
    photo.SetHidden(0, true);
    EXPECT_FALSE(photo.Modified()) << "a hidden shape is still in the file";
    photo.NewShape(QStringLiteral("chair"));
    EXPECT_FALSE(photo.Modified()) << "an empty polygon is not written";
    // The first vertex gives the new polygon something to write, and only now does the file to be
    // saved differ.
    photo.AddVertex({3, 3});
    EXPECT_TRUE(photo.Modified());
}

// A drag is one step however far it goes, and no step where it ends where it began.
TEST(PhotoDocumentTest, ADragIsOneStep) {
    TPhotoDocument photo;
    photo.AddVertex({1, 1});
    photo.AddVertex({9, 9});
    const std::size_t steps = photo.Steps();
    photo.BeginMove(0, 1);
    for (int x = 10; x < 40; ++x) {
        photo.MoveTo({x, 2 * x});
    }
    // The thirty moves count as one step, from (9, 9) straight to the last position, x = 39 and y
    // = 78.
    EXPECT_TRUE(photo.EndMove());
    EXPECT_EQ(photo.Steps(), steps + 1);
    EXPECT_EQ(photo.CurrentOne().PolygonPoints[1], (TPoint{39, 78}));
    photo.Undo();
    EXPECT_EQ(photo.CurrentOne().PolygonPoints[1], (TPoint{9, 9}));
    photo.BeginMove(0, 0);
    photo.MoveTo({4, 4});
    photo.MoveTo({1, 1});
    // The drag passed through (4, 4) but came back to (1, 1). Steps counts undone steps too, so it
    // stays one above the start, and a recorded drag would have cut off the step waiting for Redo.
    EXPECT_FALSE(photo.EndMove());
    EXPECT_EQ(photo.Steps(), steps + 1) << "the step undone is still there to redo";
    EXPECT_TRUE(photo.Redo());
}

// The last shape deleted leaves a new, empty polygon for the clicks; undone, it comes back.
TEST(PhotoDocumentTest, DeletingTheLastShapeLeavesAnEmptyPolygon) {
    TPhotoDocument photo;
    photo.AddVertex({1, 1});
    ASSERT_TRUE(photo.DeleteShape(0));
    ASSERT_EQ(photo.ShapeCount(), 1u);
    EXPECT_TRUE(photo.CurrentOne().PolygonPoints.Empty());
    photo.Undo();
    ASSERT_EQ(photo.ShapeCount(), 1u);
    EXPECT_EQ(photo.CurrentOne().PolygonPoints.Length(), 1u);
    photo.Redo();
    EXPECT_TRUE(photo.CurrentOne().PolygonPoints.Empty());
}

} // namespace
