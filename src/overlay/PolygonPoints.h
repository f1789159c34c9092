#pragma once

#include "toolkit/Types.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The vertices the user has marked, in click order, which is the polygon's vertex order.
// Vertices are appended, taken back from the end one at a time, all removed at once, or all
// replaced by another list at once; equal ones may repeat.
//
// The history of take-backs costs nothing beyond the vertices themselves: a vertex taken
// back stays in the storage past the list's end until it is put back or a new vertex
// overwrites it, and a cleared list's storage is held whole, not copied, until the clear is
// taken back or a new vertex drops it. A list replaced whole is held the same way, and so is
// the replacing one while its replace is taken back.
class TPolygonPoints {
public:
    TPolygonPoints() = default;
    // The list of these vertices, with nothing to put back or bring back.
    explicit TPolygonPoints(std::vector<TPoint> vertices)
        : Points(std::move(vertices)), Count(Points.size()) {}

    // Grows by an eighth at a time (and at least 4096 vertices) rather than doubling, so that a
    // long list keeps close to sizeof(TPoint), 8 bytes, per vertex: a million take 9 MB at
    // most, never the 16 MB that doubling can leave reserved.
    //
    // A new vertex drops whatever could have been put back, a cleared list included.
    void Append(TPoint vertex) {
        DropHistory();
        if (Points.size() == Points.capacity()) {
            Points.reserve(Points.capacity() + std::max<std::size_t>(Points.capacity() / 8, 4096));
        }
        Points.push_back(vertex);
        ++Count;
    }
    // Removes every vertex; the list's storage goes to the history, from which Undo() brings
    // it back whole. Clearing an empty list takes nothing and leaves the history as it was.
    void Clear() {
        if (Count == 0) {
            return;
        }
        Points.resize(Count); // what had been taken back before the clear cannot come back
        Cleared = std::move(Points);
        std::vector<TPoint>().swap(Points);
        ClearedCount = Count;
        Count = 0;
        ClearTakenBack = false;
        Replaced = false;
        ReplaceTakenBack = false;
    }
    // Makes `vertices` the list, as one step: Undo() brings the list as it was back whole, and
    // Redo() then the replacing one. The list's storage goes to the history as a clear's does;
    // the new list's is taken over, not copied.
    void ReplaceAll(std::vector<TPoint> vertices) {
        Points.resize(Count); // what had been taken back cannot come back
        Cleared = std::move(Points);
        ClearedCount = Count;
        Points = std::move(vertices);
        Count = Points.size();
        ClearTakenBack = false;
        Replaced = true;
        ReplaceTakenBack = false;
    }
    // Takes back the last vertex, or the clear that emptied the list. False when there was
    // nothing to take back.
    bool Undo() {
        if (Replaced) {
            SwapWithHistory();
            Replaced = false;
            ReplaceTakenBack = true;
            return true;
        }
        if (Count > 0) {
            --Count;
            return true;
        }
        if (ClearedCount == 0 || ReplaceTakenBack) {
            return false;
        }
        Points = std::move(Cleared);
        std::vector<TPoint>().swap(Cleared);
        Count = ClearedCount;
        ClearedCount = 0;
        ClearTakenBack = true;
        return true;
    }
    // Puts back what Undo() took last: a vertex, or the clear once every vertex taken back
    // after it is back. False when there was nothing to put back.
    bool Redo() {
        if (Count < Points.size()) {
            ++Count;
            return true;
        }
        if (ReplaceTakenBack) {
            SwapWithHistory();
            ReplaceTakenBack = false;
            Replaced = true;
            return true;
        }
        if (!ClearTakenBack) {
            return false;
        }
        Clear();
        return true;
    }

    // The edits of a single vertex. Each drops whatever could have been put back, as Append
    // does; the undo stack that calls them keeps what it needs to reverse them.
    void Set(std::size_t i, TPoint vertex) { Points[i] = vertex; }
    void Insert(std::size_t i, TPoint vertex) {
        DropHistory();
        Points.insert(Points.begin() + std::ptrdiff_t(i), vertex);
        ++Count;
    }
    void Erase(std::size_t i) {
        DropHistory();
        Points.erase(Points.begin() + std::ptrdiff_t(i));
        --Count;
    }
    // The list's storage, given up whole (the list is empty after), and a list taken over whole:
    // how the undo stack holds a cleared or replaced list without copying it.
    std::vector<TPoint> TakeAll() {
        DropHistory();
        std::vector<TPoint> taken = std::move(Points);
        Points = {};
        Count = 0;
        return taken;
    }
    void Assign(std::vector<TPoint> vertices) {
        DropHistory();
        Points = std::move(vertices);
        Count = Points.size();
    }
    // What of this list the undo stack holds apart from it, counted in HistoryCapacity().
    void HeldInHistory(std::ptrdiff_t vertices) {
        Held = std::size_t(std::ptrdiff_t(Held) + vertices);
    }

    std::size_t Length() const { return Count; }
    // Vertices the list's storage has room for before it grows again; vertices that can be
    // put back lie in it.
    std::size_t Capacity() const { return Points.capacity(); }
    // Vertices the history holds apart from the list's storage: a cleared list's.
    std::size_t HistoryCapacity() const { return Cleared.capacity() + Held; }
    bool Empty() const { return Count == 0; }
    const TPoint* Data() const { return Points.data(); }
    const TPoint& operator[](std::size_t i) const { return Points[i]; }
    std::vector<TPoint>::const_iterator begin() const { return Points.begin(); }
    std::vector<TPoint>::const_iterator end() const { return Points.begin() + Count; }

private:
    void DropHistory() {
        Points.resize(Count);
        std::vector<TPoint>().swap(Cleared);
        ClearedCount = 0;
        ClearTakenBack = false;
        Replaced = false;
        ReplaceTakenBack = false;
    }
    void SwapWithHistory() {
        Points.resize(Count);
        std::swap(Points, Cleared);
        std::swap(Count, ClearedCount);
    }

    std::vector<TPoint> Points; // the list, then the vertices that can be put back
    std::size_t Count = 0;      // how many of Points are in the list
    std::vector<TPoint> Cleared;
    std::size_t ClearedCount = 0;
    // The clear was taken back, and putting it back clears again.
    bool ClearTakenBack = false;
    // The list is a replacing one that Undo() takes back to the one in the history; or that
    // was taken back, and Redo() puts it back from there.
    bool Replaced = false;
    bool ReplaceTakenBack = false;
    std::size_t Held = 0;
};
