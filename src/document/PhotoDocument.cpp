/*
 * Keeps the shapes marked on one photo and records changes to them as edits on an undo stack. A
 * mutator fills in an edit, runs it forwards through Apply() and then hands it to Push(); Undo()
 * and Redo() pass the stored edit to the same Apply(), which leaves in it whatever the opposite
 * direction needs. Edits name shapes by id, because places in the list shift when shapes come and
 * go. Beside the vertices runs a list of the file's point numbers, which lets a save tell
 * untouched points from new ones. Open() and SaveTo() end in a snapshot, and Modified() compares
 * the shapes with it.
 */
#include "PhotoDocument.h"

#include "PolygonFile.h"
#include "toolkit/system/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

// The kind picks the branch of Apply() and with it the fields of the edit that carry meaning.
enum class TKind : std::uint8_t {
    AddVertex,
    MoveVertex,
    InsertVertex,
    DeleteVertex,
    Replace, // a clear or a paste: the whole list at once
    AddShapes,
    DeleteShape,
    Relabel,
    Hide,
};

// The file's own points of a shape are numbered; a vertex that is none is -1. An empty list
// stands for all -1, which a shape drawn here always is.
void InsertFrom(TShape& shape, std::size_t at, std::int32_t from) {
    // With 3 drawn vertices and an empty list, putting back a vertex numbered 2 at the end makes
    // Length() 4, so three -1 are filled in and the 2 goes after them: -1, -1, -1, 2. The vertex
    // itself must therefore be inserted before this is called.
    if (shape.From.empty()) {
        if (from < 0) {
            return;
        }
        shape.From.assign(shape.PolygonPoints.Length() - 1, -1); // the vertex is already in
    }
    shape.From.insert(shape.From.begin() + std::ptrdiff_t(at), from);
}

// An empty list stays empty, since it already says -1 for whatever vertices remain.
void EraseFrom(TShape& shape, std::size_t at) {
    if (!shape.From.empty()) {
        shape.From.erase(shape.From.begin() + std::ptrdiff_t(at));
    }
}

// Exchanges the number of one vertex with the one an edit holds, so that the same call serves
// doing and undoing. Two -1 need no exchange, and the empty list is then left empty.
void SwapFrom(TShape& shape, std::size_t at, std::int32_t& from) {
    if (shape.From.empty()) {
        if (from < 0) {
            return;
        }
        shape.From.assign(shape.PolygonPoints.Length(), -1);
    }
    std::swap(shape.From[at], from);
}

bool SameFrom(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
              std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // An entry past the end of either list reads as -1, so an empty list and one written out
        // as all -1 compare equal.
        const std::int32_t x = i < a.size() ? a[i] : -1;
        const std::int32_t y = i < b.size() ? b[i] : -1;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// A new shape with nothing in it, which a save leaves out.
bool Unwritten(const TShape& shape) {
    // An emptied shape that came from the file has an Entry of 0 or more and is not meant here:
    // its removal is a change to the file.
    return shape.Entry < 0 && shape.PolygonPoints.Empty();
}

} // namespace

// What the heavy edits keep: a whole list, shapes, a label.
struct TEditData {
    std::vector<TPoint> Points;
    std::vector<std::int32_t> From;
    std::vector<TShape> Shapes;
    QString Label;
};

// One step of the stack. Its fields are not a fixed record of the change: Apply() rewrites them on
// each pass, so what they hold depends on whether the step is done or undone.
struct TPhotoDocument::TEdit {
    TKind Kind = TKind::AddVertex;
    bool Flag = false;       // Hide: the other state. DeleteShape: a fresh polygon took its place
    std::uint32_t Shape = 0; // the shape's id
    // Its index in the shape's list; AddVertex leaves it unused, as it works on the last vertex.
    std::uint32_t Vertex = 0;
    std::int32_t From = -1;    // the vertex's point of the file, where it has one
    TPoint Point;              // Move: the other place. Add, Insert and Delete: the vertex
    std::uint32_t Place = 0;   // AddShapes, DeleteShape: the place in the list
    std::uint32_t Current = 0; // AddShapes, DeleteShape: the current shape before
    // Null for the vertex edits and Hide, which keeps those small; Apply() dereferences it
    // unchecked for Replace, AddShapes, DeleteShape and Relabel, so whoever builds one of these
    // must allocate it.
    std::unique_ptr<TEditData> Data;
};

TPhotoDocument::TPhotoDocument() {
    Shapes.push_back(Fresh(QString()));
    // The one empty shape is skipped by the snapshot, so Saved is empty and a new document counts
    // as unmodified.
    Snapshot();
}

// These are defined here and not in the header because the vector of TEdit can be destroyed or
// moved only where TEdit is a complete type.
TPhotoDocument::~TPhotoDocument() = default;
TPhotoDocument::TPhotoDocument(TPhotoDocument&&) noexcept = default;
TPhotoDocument& TPhotoDocument::operator=(TPhotoDocument&&) noexcept = default;

TShape TPhotoDocument::Fresh(const QString& label) {
    TShape shape;
    shape.Label = label;
    shape.Type = QStringLiteral("polygon");
    // Ids only count up and are not handed out again after a deletion, so an older edit cannot
    // land on a newer shape.
    shape.Id = NextId++;
    return shape;
}

void TPhotoDocument::Open(TLabelmeDocument document) {
    Labelme = std::move(document);
    Shapes.clear();
    Edits.clear();
    Index = 0;
    Drag = {};
    const auto& entries = Labelme.Entries();
    // SIZE_MAX stands for no opened shape found yet. The index among Shapes can differ from the
    // entry's: with entry 0 unreadable and entry 1 opened, current becomes 0.
    std::size_t current = SIZE_MAX;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TLabelmeDocument::TEntry& entry = entries[i];
        if (!entry.Readable) {
            continue; // kept as it is in the file, never shown
        }
        if (int(i) == Labelme.OpenedEntry()) {
            current = Shapes.size();
        }
        TShape shape;
        shape.Label = entry.Label;
        shape.Type = entry.Type;
        shape.Entry = int(i);
        shape.Id = NextId++;
        shape.PolygonPoints = TPolygonPoints(Labelme.TakePixels(i));
        // Straight from the file, vertex v is the file's point v; edits later put -1 where a
        // vertex is new or moved.
        shape.From.resize(shape.PolygonPoints.Length());
        for (std::size_t v = 0; v < shape.From.size(); ++v) {
            shape.From[v] = std::int32_t(v);
        }
        Shapes.push_back(std::move(shape));
    }
    if (current == SIZE_MAX) {
        current = Shapes.size();
        Shapes.push_back(Fresh(QString()));
    }
    CurrentShape = current;
    // What was opened is where the history starts: the current shape's vertices come off one
    // by one, as those clicked do.
    const TShape& opened = Shapes[current];
    Edits.reserve(opened.PolygonPoints.Length());
    for (std::size_t v = 0; v < opened.PolygonPoints.Length(); ++v) {
        TEdit edit;
        edit.Kind = TKind::AddVertex;
        edit.Shape = opened.Id;
        edit.Point = opened.PolygonPoints[v];
        edit.From = opened.FromOf(v);
        Edits.push_back(std::move(edit));
    }
    // The seeded edits count as done already. With 4 vertices opened Index is 4, and one Undo()
    // takes off the last vertex while its edit keeps the file's number 3, so that Redo() brings
    // back exactly what was opened.
    Index = Edits.size();
    Snapshot();
}

QString TPhotoDocument::PolygonFile() const {
    return SavedTo.isEmpty() ? PolygonFileFor(Photo) : SavedTo;
}

void TPhotoDocument::OpenFile(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        return;
    }
    try {
        // The file is read before Open() touches anything, so a failed read leaves the shapes and
        // the history as they were.
        Open(ReadPolygonFile(fileName));
    } catch (...) {
        // Shown with no vertices; the file stays as it is unless the user has it replaced.
        UnreadableFile = fileName;
        throw;
    }
}

bool TPhotoDocument::Unreadable(const QString& fileName) const {
    return !UnreadableFile.isEmpty() &&
           QFileInfo(fileName).absoluteFilePath() == QFileInfo(UnreadableFile).absoluteFilePath();
}

void TPhotoDocument::SaveTo(const QString& fileName, QSize imageSize) {
    // A file that could not be read was never opened: the document written is a new one.
    const QFileInfo file(fileName);
    // The path is relative to the folder of the polygon file: a photo /a/img/p.jpg saved to
    // /a/json/p.json gives "../img/p.jpg".
    const QString imagePath =
        QDir(file.absolutePath()).relativeFilePath(QFileInfo(Photo).absoluteFilePath());
    // The write comes before any change of state: if it throws, the unreadable mark, the save
    // target and the snapshot all stay.
    SaveFileContents(fileName, Written(imagePath, imageSize));
    if (Unreadable(fileName)) {
        UnreadableFile.clear();
    }
    SavedTo = fileName;
    MarkSaved();
}

void TPhotoDocument::SetCurrent(std::size_t i) {
    if (i < Shapes.size()) {
        CurrentShape = i;
    }
}

std::size_t TPhotoDocument::IndexOf(std::uint32_t id) const {
    for (std::size_t i = 0; i < Shapes.size(); ++i) {
        if (Shapes[i].Id == id) {
            return i;
        }
    }
    return 0; // every edit names a shape that is there when it is applied
}

// Takes an edit that Apply() has already run. With 5 steps of which 2 are undone, Index is 3:
// steps 3 and 4 are dropped, the new one becomes step 3 and Index ends at 4.
void TPhotoDocument::Push(TEdit edit) {
    // What was undone can no longer be redone.
    Edits.erase(Edits.begin() + std::ptrdiff_t(Index), Edits.end());
    Edits.push_back(std::move(edit));
    Index = Edits.size();
}

void TPhotoDocument::AddVertex(TPoint vertex) {
    TShape& shape = Shapes[CurrentShape];
    TEdit edit;
    edit.Kind = TKind::AddVertex;
    edit.Shape = shape.Id;
    edit.Point = vertex;
    Apply(edit, false);
    Push(std::move(edit));
}

// The shape and vertex must exist, as neither is checked. The vertex loses its file number even if
// a later move brings it back to the same pixel; only undoing restores the number.
bool TPhotoDocument::MoveVertex(std::size_t shape, std::size_t vertex, TPoint to) {
    TShape& s = Shapes[shape];
    if (s.PolygonPoints[vertex] == to) {
        return false;
    }
    TEdit edit;
    edit.Kind = TKind::MoveVertex;
    edit.Shape = s.Id;
    edit.Vertex = std::uint32_t(vertex);
    edit.Point = to;
    edit.From = -1;
    Apply(edit, false);
    Push(std::move(edit));
    return true;
}

void TPhotoDocument::InsertVertex(std::size_t shape, std::size_t before, TPoint vertex) {
    TEdit edit;
    edit.Kind = TKind::InsertVertex;
    edit.Shape = Shapes[shape].Id;
    edit.Vertex = std::uint32_t(before);
    edit.Point = vertex;
    Apply(edit, false);
    Push(std::move(edit));
}

bool TPhotoDocument::DeleteVertex(std::size_t shape, std::size_t vertex) {
    if (vertex >= Shapes[shape].PolygonPoints.Length()) {
        return false;
    }
    TEdit edit;
    edit.Kind = TKind::DeleteVertex;
    edit.Shape = Shapes[shape].Id;
    edit.Vertex = std::uint32_t(vertex);
    // Apply() stores the vertex and its file number in the edit before removing it, so neither is
    // filled in here.
    Apply(edit, false);
    Push(std::move(edit));
    return true;
}

bool TPhotoDocument::Clear() {
    if (Shapes[CurrentShape].PolygonPoints.Empty()) {
        return false;
    }
    ReplaceVertices({});
    return true;
}

void TPhotoDocument::ReplaceVertices(std::vector<TPoint> vertices) {
    TEdit edit;
    edit.Kind = TKind::Replace;
    edit.Shape = Shapes[CurrentShape].Id;
    edit.Data = std::make_unique<TEditData>();
    // Data->From stays empty, so after the swap in Apply() all the new vertices count as not from
    // the file.
    edit.Data->Points = std::move(vertices);
    Apply(edit, false);
    Push(std::move(edit));
}

void TPhotoDocument::NewShape(const QString& label) {
    TShape& current = Shapes[CurrentShape];
    if (Unwritten(current)) {
        // Already a new, empty polygon: it takes the label.
        if (current.Label != label) {
            Relabel(CurrentShape, label);
        }
        return;
    }
    std::vector<TShape> one;
    one.push_back(Fresh(label));
    AddShapes(std::move(one));
}

void TPhotoDocument::AddShapes(std::vector<TShape> shapes) {
    if (shapes.empty()) {
        return;
    }
    for (TShape& shape : shapes) {
        // Shapes handed in may carry ids already used here, as copies would; fresh ones keep
        // IndexOf() unambiguous.
        shape.Id = NextId++;
    }
    TEdit edit;
    edit.Kind = TKind::AddShapes;
    edit.Place = std::uint32_t(Shapes.size());
    edit.Current = std::uint32_t(CurrentShape);
    edit.Data = std::make_unique<TEditData>();
    edit.Data->Shapes = std::move(shapes);
    Apply(edit, false);
    Push(std::move(edit));
}

bool TPhotoDocument::DeleteShape(std::size_t shape) {
    if (shape >= Shapes.size()) {
        return false;
    }
    TEdit edit;
    edit.Kind = TKind::DeleteShape;
    edit.Place = std::uint32_t(shape);
    // Undo returns to the shape that was current, which need not be the one deleted.
    edit.Current = std::uint32_t(CurrentShape);
    edit.Data = std::make_unique<TEditData>();
    // The last shape gone, a new polygon takes its place, so that a click still has one.
    edit.Flag = Shapes.size() == 1;
    if (edit.Flag) {
        edit.Data->Shapes.push_back(Fresh(QString()));
    }
    Apply(edit, false);
    Push(std::move(edit));
    return true;
}

bool TPhotoDocument::Relabel(std::size_t shape, const QString& label) {
    if (Shapes[shape].Label == label) {
        return false;
    }
    TEdit edit;
    edit.Kind = TKind::Relabel;
    edit.Shape = Shapes[shape].Id;
    edit.Data = std::make_unique<TEditData>();
    edit.Data->Label = label;
    Apply(edit, false);
    Push(std::move(edit));
    return true;
}

bool TPhotoDocument::SetHidden(std::size_t shape, bool hidden) {
    if (Shapes[shape].Hidden == hidden) {
        return false;
    }
    TEdit edit;
    edit.Kind = TKind::Hide;
    edit.Shape = Shapes[shape].Id;
    edit.Flag = hidden;
    Apply(edit, false);
    Push(std::move(edit));
    return true;
}

void TPhotoDocument::BeginMove(std::size_t shape, std::size_t vertex) {
    // The drag holds the shape's id and the start point only; nothing goes on the stack until
    // EndMove().
    Drag.Active = true;
    Drag.Shape = Shapes[shape].Id;
    Drag.Vertex = vertex;
    Drag.Start = Shapes[shape].PolygonPoints[vertex];
}

void TPhotoDocument::MoveTo(TPoint to) {
    if (Drag.Active) {
        // Changes the pixel alone and leaves the file number, which MoveVertex() deals with once
        // the drag ends.
        At(Drag.Shape).PolygonPoints.Set(Drag.Vertex, to);
    }
}

bool TPhotoDocument::EndMove() {
    if (!Drag.Active) {
        return false;
    }
    Drag.Active = false;
    const std::size_t shape = IndexOf(Drag.Shape);
    TShape& s = Shapes[shape];
    const TPoint to = s.PolygonPoints[Drag.Vertex];
    if (to == Drag.Start) {
        return false;
    }
    // Back where it started, then moved as one step.
    s.PolygonPoints.Set(Drag.Vertex, Drag.Start);
    return MoveVertex(shape, Drag.Vertex, to);
}

// Runs an edit forwards, or backwards when undo is set. Calls on one edit must alternate in
// direction, and the shapes must be as the step before or after left them, because stored indexes
// and places are used unchecked.
void TPhotoDocument::Apply(TEdit& edit, bool undo) {
    switch (edit.Kind) {
    case TKind::AddVertex: {
        const std::size_t at = IndexOf(edit.Shape);
        TShape& shape = Shapes[at];
        if (undo) {
            const std::size_t last = shape.PolygonPoints.Length() - 1;
            // Number and position are read while the vertex is still there; a redo needs the
            // number to link the vertex to its file point again.
            edit.From = shape.FromOf(last);
            EraseFrom(shape, last);
            shape.PolygonPoints.Erase(last);
        } else {
            shape.PolygonPoints.Append(edit.Point);
            InsertFrom(shape, shape.PolygonPoints.Length() - 1, edit.From);
        }
        CurrentShape = at;
        return;
    }
    case TKind::MoveVertex: {
        const std::size_t at = IndexOf(edit.Shape);
        TShape& shape = Shapes[at];
        // Old and new place change sides, so undo and redo run the same lines. A vertex going from
        // (10, 5) to (11, 5) leaves (10, 5) in the edit, and the next pass puts it back.
        const TPoint was = shape.PolygonPoints[edit.Vertex];
        shape.PolygonPoints.Set(edit.Vertex, edit.Point);
        edit.Point = was;
        SwapFrom(shape, edit.Vertex, edit.From);
        CurrentShape = at;
        return;
    }
    case TKind::InsertVertex:
    case TKind::DeleteVertex: {
        const std::size_t at = IndexOf(edit.Shape);
        TShape& shape = Shapes[at];
        // True for an insertion being done and for a deletion being undone, the two cases that put
        // a vertex in; the other two take one out.
        if ((edit.Kind == TKind::InsertVertex) != undo) {
            shape.PolygonPoints.Insert(edit.Vertex, edit.Point);
            InsertFrom(shape, edit.Vertex, edit.From);
        } else {
            edit.Point = shape.PolygonPoints[edit.Vertex];
            edit.From = shape.FromOf(edit.Vertex);
            EraseFrom(shape, edit.Vertex);
            shape.PolygonPoints.Erase(edit.Vertex);
        }
        CurrentShape = at;
        return;
    }
    case TKind::Replace: {
        const std::size_t at = IndexOf(edit.Shape);
        TShape& shape = Shapes[at];
        // The list the stack holds is counted with the shape's while the edit is done.
        if (undo) {
            // Takes away the same capacity that was added when the step was done, and must come
            // before the lists change places. An undone step is thus no longer counted, so Push()
            // can drop it without any correction.
            shape.PolygonPoints.HeldInHistory(-std::ptrdiff_t(edit.Data->Points.capacity()));
        }
        std::vector<TPoint> was = shape.PolygonPoints.TakeAll();
        shape.PolygonPoints.Assign(std::move(edit.Data->Points));
        edit.Data->Points = std::move(was);
        std::swap(shape.From, edit.Data->From);
        if (!undo) {
            shape.PolygonPoints.HeldInHistory(std::ptrdiff_t(edit.Data->Points.capacity()));
        }
        CurrentShape = at;
        return;
    }
    case TKind::AddShapes:
    case TKind::DeleteShape: {
        // Adding done and deleting undone both move shapes from the edit into the list; the other
        // two move them out. The shapes keep their ids on the way, so older edits still find them.
        const bool adding = (edit.Kind == TKind::AddShapes) != undo;
        std::vector<TShape>& held = edit.Data->Shapes;
        if (edit.Kind == TKind::DeleteShape && edit.Flag) {
            // The fresh polygon that stands in for the last shape.
            if (undo) {
                held.push_back(std::move(Shapes.front()));
                Shapes.clear();
            }
        }
        if (adding) {
            const std::size_t count = held.size() - (edit.Kind == TKind::DeleteShape && edit.Flag);
            Shapes.insert(Shapes.begin() + edit.Place, std::make_move_iterator(held.begin()),
                          std::make_move_iterator(held.begin() + std::ptrdiff_t(count)));
            held.erase(held.begin(), held.begin() + std::ptrdiff_t(count));
            CurrentShape = edit.Kind == TKind::AddShapes ? edit.Place : edit.Current;
        } else {
            // Added shapes went to the end, and by the time they are undone later steps are undone
            // too, so all from Place on belong to this step: 5 shapes with Place 3 means 2 to
            // take.
            const std::size_t count =
                edit.Kind == TKind::AddShapes ? Shapes.size() - edit.Place : 1;
            std::vector<TShape> taken(
                std::make_move_iterator(Shapes.begin() + edit.Place),
                std::make_move_iterator(Shapes.begin() + edit.Place + std::ptrdiff_t(count)));
            Shapes.erase(Shapes.begin() + edit.Place,
                         Shapes.begin() + edit.Place + std::ptrdiff_t(count));
            held.insert(held.begin(), std::make_move_iterator(taken.begin()),
                        std::make_move_iterator(taken.end()));
            if (edit.Kind == TKind::DeleteShape && edit.Flag) {
                Shapes.push_back(std::move(held.back()));
                held.pop_back();
            }
            // After a deletion the shape that moved into the gap becomes current, or the new last
            // one if the end was deleted: of 3 shapes, deleting place 2 gives min(2, 1) = 1.
            CurrentShape = edit.Kind == TKind::AddShapes
                               ? edit.Current
                               : std::min<std::size_t>(edit.Place, Shapes.size() - 1);
        }
        CurrentShape = std::min(CurrentShape, Shapes.size() - 1);
        return;
    }
    case TKind::Relabel: {
        TShape& shape = At(edit.Shape);
        // The edit holds whichever label is not in use. Like Hide, this leaves the current shape
        // alone.
        std::swap(shape.Label, edit.Data->Label);
        return;
    }
    case TKind::Hide: {
        TShape& shape = At(edit.Shape);
        // Flag is not rewritten; its opposite is the former state because SetHidden() makes no
        // edit when nothing would change.
        shape.Hidden = undo ? !edit.Flag : edit.Flag;
        return;
    }
    }
}

bool TPhotoDocument::CanRedo() const {
    return Index < Edits.size();
}

std::size_t TPhotoDocument::Steps() const {
    return Edits.size();
}

bool TPhotoDocument::Undo() {
    if (Drag.Active) {
        // A drag under way is ended first. If the vertex had moved, that becomes a step and is the
        // very one undone here; otherwise the step before it is.
        EndMove();
    }
    if (Index == 0) {
        return false;
    }
    --Index;
    Apply(Edits[Index], true);
    return true;
}

bool TPhotoDocument::Redo() {
    if (Drag.Active) {
        // A drag that moved its vertex pushes a step, which drops the undone ones, and the call
        // then returns false.
        EndMove();
    }
    if (Index == Edits.size()) {
        return false;
    }
    // The edit runs before Index passes it, the mirror image of Undo(), where Index steps back
    // first.
    Apply(Edits[Index], false);
    ++Index;
    return true;
}

QByteArray TPhotoDocument::Written(const QString& imagePath, QSize imageSize) const {
    std::vector<TLabelmeDocument::TShapeOut> out;
    out.reserve(Shapes.size());
    for (const TShape& shape : Shapes) {
        TLabelmeDocument::TShapeOut one;
        one.Entry = shape.Entry;
        one.Label = shape.Label;
        one.Type = shape.Type;
        // Pixels and From point into Shapes without copying, so they hold only as long as the
        // shapes are left alone, which this const call does.
        one.Pixels = shape.PolygonPoints.Data();
        one.Count = shape.PolygonPoints.Length();
        one.From = shape.From.empty() ? nullptr : shape.From.data();
        out.push_back(std::move(one));
    }
    return Labelme.Written(out, imagePath, imageSize);
}

void TPhotoDocument::Snapshot() {
    Saved.clear();
    for (const TShape& shape : Shapes) {
        if (Unwritten(shape)) {
            continue;
        }
        // Hidden is not recorded, so hiding or showing a shape does not make the document
        // modified.
        TSaved saved;
        saved.Label = shape.Label;
        saved.Type = shape.Type;
        saved.Points.assign(shape.PolygonPoints.begin(), shape.PolygonPoints.end());
        saved.From = shape.From;
        saved.From.resize(std::min(saved.From.size(), saved.Points.size()));
        Saved.push_back(std::move(saved));
    }
}

void TPhotoDocument::MarkSaved() {
    Snapshot();
}

bool TPhotoDocument::Modified() const {
    std::size_t s = 0;
    for (const TShape& shape : Shapes) {
        if (Unwritten(shape)) {
            continue;
        }
        // More shapes to write than were saved. The opposite case, 2 left of 3 saved, passes the
        // loop with s at 2 and is caught by the final comparison.
        if (s == Saved.size()) {
            return true;
        }
        const TSaved& saved = Saved[s++];
        const std::size_t count = shape.PolygonPoints.Length();
        // Equal pixels are not enough: a vertex moved away and back has lost its file number, so
        // the shape still counts as changed, whereas undoing the move restores the number and the
        // match.
        if (saved.Label != shape.Label || saved.Type != shape.Type ||
            saved.Points.size() != count ||
            !std::equal(shape.PolygonPoints.begin(), shape.PolygonPoints.end(),
                        saved.Points.begin()) ||
            !SameFrom(shape.From, saved.From, count)) {
            return true;
        }
    }
    return s != Saved.size();
}

std::vector<QString> TPhotoDocument::Labels() const {
    std::vector<QString> labels;
    for (const TShape& shape : Shapes) {
        // Unlabelled shapes are passed over, and a repeated label keeps its first place: cat, dog,
        // cat gives cat, dog.
        if (!shape.Label.isEmpty() &&
            std::find(labels.begin(), labels.end(), shape.Label) == labels.end()) {
            labels.push_back(shape.Label);
        }
    }
    return labels;
}
