#include "WindowPlace.h"

#include "toolkit/widgets/Form.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

QSize FirstSize(const QRect& workArea, const QSize& least) {
    const QSize most(workArea.width() * 4 / 5, workArea.height() * 4 / 5);
    return most.expandedTo(least);
}

TStartPlace ChooseStartPlace(const std::optional<TWindowPlace>& remembered,
                             const QList<QRect>& workAreas, const QRect& primaryWorkArea,
                             const QSize& least) {
    if (remembered && !remembered->Client.isEmpty()) {
        const QRect& client = remembered->Client;
        const int wide = std::min(kShownWidth, client.width());
        const int high = std::min(kShownHeight, client.height());
        const bool shown = std::any_of(workAreas.begin(), workAreas.end(), [&](const QRect& area) {
            const QRect seen = area & client;
            return seen.width() >= wide && seen.height() >= high;
        });
        if (shown) {
            return {*remembered, false};
        }
    }
    TStartPlace first;
    first.Centred = true;
    first.Place.Client = QRect(primaryWorkArea.topLeft(), FirstSize(primaryWorkArea, least));
    return first;
}

void KeepWindowPlace(TForm& window, const TWindowPlaceStore& store) {
    QList<QRect> workAreas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        workAreas.append(screen->availableGeometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary != nullptr ? primary->availableGeometry() : QRect();
    const TStartPlace start = ChooseStartPlace(store.Read(), workAreas, primaryArea, window.size());
    if (start.Centred) {
        if (!primaryArea.isEmpty()) {
            window.resize(start.Place.Client.size());
        }
    } else {
        window.SetStartPlace(start.Place.Client, start.Place.Maximized);
    }
    window.OnClose = [&window, store](TObject*) {
        // A maximised or minimised window keeps the place it goes back to.
        const bool maximized = window.isMaximized() || window.isFullScreen();
        const QRect client =
            window.windowState() == Qt::WindowNoState ? window.geometry() : window.normalGeometry();
        if (client.isValid()) {
            store.Write({client, maximized});
        }
    };
}
