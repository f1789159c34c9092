#include "PhotosAhead.h"

#include "PhotoFolder.h"
#include "picture/JPEGImage.h"
#include "picture/Picture.h"

#include <QFileInfo>
#include <utility>

namespace {

// How often the shown photo is looked at until it is idle and both neighbours are ahead; and
// then how often the neighbours' files are looked at, to decode again one that has changed.
constexpr int kLookMs = 20;
constexpr int kRestMs = 500;

QString Absolute(const QString& photo) {
    return photo.isEmpty() ? QString() : QFileInfo(photo).absoluteFilePath();
}

} // namespace

TPhotosAhead::TPhotosAhead() {
    Idle.setInterval(kLookMs);
    QObject::connect(&Idle, &QTimer::timeout, [this] { Look(); });
}

TPhotosAhead::~TPhotosAhead() = default;

// A neighbour already held stays held where it is still one, on either side.
void TPhotosAhead::Keep(TAhead& side, const QString& path, TAhead& other) {
    if (side.Path == path) {
        return;
    }
    if (!path.isEmpty() && other.Path == path) {
        std::swap(side, other);
        return;
    }
    side = TAhead();
    side.Path = path;
}

void TPhotosAhead::Shown(const QString& photo, const std::unique_ptr<TPicture>& holder,
                         const QWidget& area) {
    Holder = &holder;
    Area = &area;
    const QString next = photo.isEmpty() ? QString() : Absolute(NeighbourPhoto(photo, 1));
    const QString previous = photo.isEmpty() ? QString() : Absolute(NeighbourPhoto(photo, -1));
    Keep(Next, next, Previous);
    Keep(Previous, previous, Next);
    if (Next.Path != next) {
        Next = TAhead();
        Next.Path = next;
    }
    Idle.start(kLookMs);
}

bool TPhotosAhead::Unchanged(const TAhead& ahead) {
    const QFileInfo file(ahead.Path);
    return file.exists() && file.size() == ahead.Size && file.lastModified() == ahead.Modified;
}

void TPhotosAhead::Look() {
    const TPicture* shown = Holder != nullptr ? Holder->get() : nullptr;
    const auto* current = dynamic_cast<const TJPEGImage*>(shown ? shown->Graphic() : nullptr);
    // The shown photo first: painted, and its whole picture in.
    if (Busy() || (current != nullptr && (!current->Drawn() || current->Decoding()))) {
        return;
    }
    for (TAhead* side : {&Next, &Previous}) {
        if (side->Path.isEmpty() || (side->Tried && (!side->Image || Unchanged(*side)))) {
            continue;
        }
        // Not yet tried, or changed on disk since: decoded (again).
        side->Tried = true;
        side->Image.reset();
        const QFileInfo file(side->Path);
        side->Size = file.size();
        side->Modified = file.lastModified();
        auto image = std::make_unique<TJPEGImage>();
        try {
            image->LoadFromFile(side->Path);
        } catch (...) {
            // Opened for real, it says what is wrong.
            continue;
        }
        if (image->DecodeAhead(Area != nullptr ? Area->size() : QSize())) {
            side->Image = std::move(image);
            Idle.setInterval(kLookMs);
            return; // one at a time
        }
    }
    // Nothing to do until a file changes.
    Idle.setInterval(kRestMs);
}

void TPhotosAhead::Leave(std::unique_ptr<TPicture>& holder, const QString& next) {
    Left.reset();
    // One still decoding goes at once: nothing of it may come in once it has been left.
    const TGraphic* graphic = holder ? holder->Graphic() : nullptr;
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic);
    if (!Holds(next) || (jpeg != nullptr && jpeg->Decoding())) {
        holder.reset();
        return;
    }
    Left = std::move(holder);
    QTimer::singleShot(0, &Idle, [this] { Left.reset(); });
}

bool TPhotosAhead::Busy() const {
    return (Next.Image && Next.Image->Decoding()) || (Previous.Image && Previous.Image->Decoding());
}

bool TPhotosAhead::Holds(const QString& photo) const {
    const QString path = Absolute(photo);
    for (const TAhead* side : {&Next, &Previous}) {
        if (!path.isEmpty() && side->Path == path && side->Image && side->Image->Ready() &&
            Unchanged(*side)) {
            return true;
        }
    }
    return false;
}

bool TPhotosAhead::TakeInto(TPicture& picture, const QString& photo) {
    const QString path = Absolute(photo);
    for (TAhead* side : {&Next, &Previous}) {
        if (path.isEmpty() || side->Path != path || !side->Image) {
            continue;
        }
        std::unique_ptr<TJPEGImage> image = std::move(side->Image);
        side->Tried = false;
        if (!image->Ready() || !Unchanged(*side)) {
            // Still decoding, failed, or changed since: opened afresh.
            return false;
        }
        picture.Assign(std::move(image));
        return true;
    }
    return false;
}
