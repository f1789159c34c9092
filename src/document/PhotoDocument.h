#pragma once

#include "LabelmeDocument.h"
#include "Shape.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What the user marks on one photo, apart from any window: the shapes of its labelme file, the
// current shape (the one a click appends to), and one undo stack of small edits over them.
// Every edit is one step of the stack; Undo() and Redo() walk it. It knows whether the shapes
// differ from what was last opened or saved, and writes them back into the document they came
// from, a shape no one touched byte for byte.
//
// It starts with one empty shape, a polygon, which is current: the one polygon of a start
// without a file.
class TPhotoDocument {
public:
    TPhotoDocument();
    ~TPhotoDocument();
    TPhotoDocument(TPhotoDocument&&) noexcept;
    TPhotoDocument& operator=(TPhotoDocument&&) noexcept;

    // The photo the shapes are marked on, as its path was given, and the polygon file a save
    // writes: the photo's name with ".json", unless the shapes were last saved to, or opened
    // from, another.
    void SetPhoto(const QString& path) { Photo = path; }
    const QString& PhotoPath() const { return Photo; }
    QString PolygonFile() const;
    // Reads a polygon file into the shapes, as Open() takes a document; nothing when there is
    // no such file. Throws as ReadPolygonFile() does, and then remembers the file: a save over
    // it replaces what could not be read, which the user is asked about first.
    void OpenFile(const QString& fileName);
    // Makes the file the one saves write, as a file opened by its own name is.
    void SaveGoesTo(const QString& fileName) { SavedTo = fileName; }
    // The file is one that could not be read when it was opened.
    bool Unreadable(const QString& fileName) const;
    // Writes the shapes into the file, safely, the photo named from the file's folder as
    // labelme names it; from then on that is the file saves write, and what it holds is the
    // state saved. Throws the system's reason when it cannot be written, and nothing changes.
    void SaveTo(const QString& fileName, QSize imageSize);

    // The shapes of a labelme document. The first polygon, line or point is current, and its
    // vertices come off one by one with Undo(), as clicked ones do; without one a new polygon
    // after the others is current. Nothing to undo beyond that, and nothing modified.
    void Open(TLabelmeDocument document);
    const TLabelmeDocument& Document() const { return Labelme; }

    std::size_t ShapeCount() const { return Shapes.size(); }
    const TShape& Shape(std::size_t i) const { return Shapes[i]; }
    std::size_t Current() const { return CurrentShape; }
    const TShape& CurrentOne() const { return Shapes[CurrentShape]; }
    // Makes a shape current; not an edit.
    void SetCurrent(std::size_t i);

    // The edits. Each is one step of the undo stack; one that would change nothing is none,
    // and says so by returning false.
    void AddVertex(TPoint vertex);
    bool MoveVertex(std::size_t shape, std::size_t vertex, TPoint to);
    void InsertVertex(std::size_t shape, std::size_t before, TPoint vertex);
    bool DeleteVertex(std::size_t shape, std::size_t vertex);
    // Empties the current shape.
    bool Clear();
    // The current shape's vertices all replaced at once.
    void ReplaceVertices(std::vector<TPoint> vertices);
    // A new, empty polygon after the others, which becomes current.
    void NewShape(const QString& label);
    bool DeleteShape(std::size_t shape);
    bool Relabel(std::size_t shape, const QString& label);
    bool SetHidden(std::size_t shape, bool hidden);
    // Shapes added after the others as one step; the first of them becomes current.
    void AddShapes(std::vector<TShape> shapes);

    // A drag of one vertex: the vertex follows the pointer, and the whole drag is one step.
    void BeginMove(std::size_t shape, std::size_t vertex);
    void MoveTo(TPoint to);
    // False when the vertex is back where it started, which is no step.
    bool EndMove();
    bool Moving() const { return Drag.Active; }

    bool Undo();
    bool Redo();
    bool CanUndo() const { return Index > 0; }
    bool CanRedo() const;
    // Steps on the stack, done and undone, and how many of them are done.
    std::size_t Steps() const;
    std::size_t Done() const { return Index; }

    // The document to write: the file's own with these shapes in its list.
    QByteArray Written(const QString& imagePath, QSize imageSize) const;
    // What is now shown is what the file holds: after a save.
    void MarkSaved();
    // The shapes differ from those last opened or saved.
    bool Modified() const;

    // The labels of the shapes, each once, in their order.
    std::vector<QString> Labels() const;

private:
    struct TEdit;
    void Push(TEdit edit);
    // Applies an edit, or takes it back; every edit is its own inverse once applied.
    void Apply(TEdit& edit, bool undo);
    std::size_t IndexOf(std::uint32_t id) const;
    TShape& At(std::uint32_t id) { return Shapes[IndexOf(id)]; }
    TShape Fresh(const QString& label);
    void Snapshot();

    struct TSaved {
        QString Label;
        QString Type;
        std::vector<TPoint> Points;
        std::vector<std::int32_t> From;
    };

    QString Photo;
    QString SavedTo;        // empty: the photo's own polygon file
    QString UnreadableFile; // a polygon file that could not be read
    TLabelmeDocument Labelme;
    std::vector<TShape> Shapes;
    std::size_t CurrentShape = 0;
    std::uint32_t NextId = 1;
    std::vector<TEdit> Edits;
    std::size_t Index = 0; // the edits before it are done, those from it undone
    std::vector<TSaved> Saved;
    struct TDrag {
        bool Active = false;
        std::uint32_t Shape = 0;
        std::size_t Vertex = 0;
        TPoint Start;
        std::int32_t From = -1;
    } Drag;
};
