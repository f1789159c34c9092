#pragma once

#include "toolkit/system/WindowPlaceStore.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

class TForm;

// Where the window opens with a photo named: the place the user last left it, unless no
// screen shows enough of it any more (its client area must have at least kShownWidth x
// kShownHeight pixels, or all of itself where it is smaller, on one screen's work area);
// else, as the first time, a size that suits the primary screen's work area, centred there
// (Centred set, Client's corner then unused).
struct TStartPlace {
    TWindowPlace Place;
    bool Centred = false;
};
constexpr int kShownWidth = 120;
constexpr int kShownHeight = 60;
TStartPlace ChooseStartPlace(const std::optional<TWindowPlace>& remembered,
                             const QList<QRect>& workAreas, const QRect& primaryWorkArea,
                             const QSize& least);

// The size a first start takes on a work area: four fifths of it each way, at least `least`.
QSize FirstSize(const QRect& workArea, const QSize& least);

// Opens the window where the user last left it (or as the first time), and keeps its place in
// the store as it closes.
void KeepWindowPlace(TForm& window, const TWindowPlaceStore& store = TWindowPlaceStore());
