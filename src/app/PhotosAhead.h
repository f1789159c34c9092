#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class TJPEGImage;
class TPicture;

// The next and the previous JPEG of the shown photo's folder, decoded ahead so that Page Down
// and Page Up show them at once: once the shown photo is idle (its own whole decode done),
// one at a time, the next first, each on a worker at the lowest priority, and only where the
// machine can spare the memory then (the picture memory limit, as the zoomed-out levels ask
// it). At most one on each side; those that are no longer neighbours go, and one whose file
// changes (its size or time) is decoded again.
class TPhotosAhead {
public:
    TPhotosAhead();
    ~TPhotosAhead();
    TPhotosAhead(const TPhotosAhead&) = delete;
    TPhotosAhead& operator=(const TPhotosAhead&) = delete;

    // The photo now shown, whose neighbours are to be decoded ahead for the paint area as it
    // is when each starts, and where its picture is held (looked at afresh each time: the
    // picture may go and come meanwhile).
    void Shown(const QString& photo, const std::unique_ptr<TPicture>& holder, const QWidget& area);
    // Puts the photo, decoded ahead, into the picture: true when it was, its file unchanged on
    // disk since (size and time); else the picture is left as it is. Taken, it is no longer
    // held here.
    bool TakeInto(TPicture& picture, const QString& photo);
    // The shown photo's picture goes, for `next`: at once, so that two are never held at once;
    // or, when `next` is held decoded ahead (and so two are held already), once the event loop
    // next runs, after the first paint of `next`: freeing a whole picture takes a while.
    void Leave(std::unique_ptr<TPicture>& holder, const QString& next);
    // Whether the photo is held decoded ahead now, its file unchanged since.
    bool Holds(const QString& photo) const;
    // Whether a photo is being decoded ahead now.
    bool Busy() const;

private:
    struct TAhead {
        QString Path; // absolute
        qint64 Size = -1;
        QDateTime Modified;
        std::unique_ptr<TJPEGImage> Image;
        bool Tried = false;
    };
    void Look();
    static bool Unchanged(const TAhead& ahead);
    void Keep(TAhead& side, const QString& path, TAhead& other);

    const std::unique_ptr<TPicture>* Holder = nullptr;
    QPointer<const QWidget> Area;
    TAhead Next;
    TAhead Previous;
    QTimer Idle;
    std::unique_ptr<TPicture> Left;
};
