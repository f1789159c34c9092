/*
 * Lays out copies of one photo in a temporary folder and measures what the window costs on them.
 * The constructor does the work in two ways: the memory walk runs at once and hands its readings
 * to the table, while starting and paging are registered as closures that run later. Those
 * closures work on the folder and window held in `TFiles`, so the object has to stay alive until
 * they have run. If the inputs cannot be made, the constructor reports it and returns before
 * adding a row.
 */
#include "FileRows.h"

#include "Inputs.h"
#include "app/Unit1.h"
#include "document/LabelmeDocument.h"
#include "picture/JPEGImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace bench {

namespace {

constexpr int kWalked = 100;
constexpr std::size_t kVertices = 100'000;

// The photo under another name, as a link where the file system allows, so that 100 of them
// take no room.
bool Place(const std::string& photo, const QString& as) {
    // The overload with an error code reports failure instead of throwing, so a folder on another
    // file system falls through to the copy. `QFile::copy` does not overwrite, so a name already
    // taken gives false.
    std::error_code error;
    std::filesystem::create_hard_link(photo, as.toStdString(), error);
    return !error || QFile::copy(QString::fromStdString(photo), as);
}

// Reads the kernel's own figure for this process. A line "VmRSS:   204800 kB" loses its
// six-character label, `stoull` skips the blanks and stops before the unit, and 204800 / 1024
// gives 200 MiB. Without such a line the result is 0.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return double(std::stoull(line.substr(6))) / 1024.0;
        }
    }
    return 0.0;
}

// `repaint` draws before it returns, where `update` would merely queue the request, so the paint
// falls inside the time or memory being measured. The events still waiting are handled afterwards.
void Paint(TForm1& form) {
    form.PaintBox->repaint();
    QCoreApplication::processEvents();
}

} // namespace

// The folders of the rows and the window Page Down goes on in.
struct TFileRows::TFiles {
    // Declared first and so destroyed last: the window in `Walking` is gone before the folder it
    // has a photo open from is removed.
    QTemporaryDir Root;
    QString Plain;
    QString WithPolygon;
    std::unique_ptr<TForm1> Walking;
};

// Defined here because `unique_ptr` needs the complete `TFiles` to delete it, and the header just
// declares that type.
TFileRows::~TFileRows() = default;

TFileRows::TFileRows(TTable& table, const std::string& photo) : Files(std::make_unique<TFiles>()) {
    TFiles& files = *Files;
    // The window opens photos through the registered format, as the program's entry has it.
    RegisterJpegFormat();
    const QDir root(files.Root.path());
    for (const char* folder : {"plain", "with", "walk", "pair"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    files.Plain = root.filePath(QStringLiteral("plain/photo.jpg"));
    files.WithPolygon = root.filePath(QStringLiteral("with/photo.jpg"));
    const QSize size = QImageReader(QString::fromStdString(photo)).size();
    QFile json(root.filePath(QStringLiteral("with/photo.json")));
    // The checks stop at the first failure. The outline is built from the photo's own size, so its
    // vertices fit the picture that lies beside the polygon file.
    if (!Place(photo, files.Plain) || !Place(photo, files.WithPolygon) ||
        !json.open(QIODevice::WriteOnly) ||
        json.write(
            TLabelmeDocument().WithVertices(TracedOutline(kVertices, size.width(), size.height()),
                                            QStringLiteral("photo.jpg"), size)) <= 0) {
        std::cerr << "polymark_bench: cannot make the photos of the file rows in "
                  << files.Root.path().toStdString() << '\n';
        return;
    }
    json.close();

    // Memory first: 100 photos walked with Page Down, from the first.
    for (int i = 1; i <= kWalked; ++i) {
        // The numbers carry no leading zeros, so the walk ends at IMG_100 only if the window sorts
        // by number. In plain text order IMG_10 and IMG_100 would follow IMG_1, and the check
        // after the walk would report another name.
        Place(photo, root.filePath(QStringLiteral("walk/IMG_%1.jpg").arg(i)));
    }
    double first = 0.0;
    double last = 0.0;
    {
        // The block ends the window's life before the timed cases are registered; both readings
        // are taken while it is still open. The walk is 99 steps, from photo 1 to photo 100.
        TForm1 walking(root.filePath(QStringLiteral("walk/IMG_1.jpg")));
        walking.show();
        Paint(walking);
        first = ResidentMiB();
        for (int i = 2; i <= kWalked; ++i) {
            walking.NextPictureShortcut(&walking);
            Paint(walking);
        }
        last = ResidentMiB();
        if (walking.PictureFile() != root.filePath(QStringLiteral("walk/IMG_100.jpg"))) {
            std::cerr << "polymark_bench: Page Down stopped at "
                      << walking.PictureFile().toStdString() << '\n';
        }
    }
    table.Measured("files/walk/first", {first});
    table.Measured("files/walk/last", {last});
    table.Add({"resident memory while photos are walked, " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()),
               {"after the first photo"},
               {{"after photo 100 of 100, Page Down from the first",
                 "files/walk/last",
                 {"files/walk/first"}}},
               "MiB"});

    const auto start = [](const QString& path) {
        // Holds its own copy of the path, since it runs long after `start` has returned. The
        // window is local to it, so closing the window is timed along with opening it.
        return [path] {
            TForm1 form(path);
            form.show();
            Paint(form);
        };
    };
    const std::string plain = table.Case("files/start/plain", start(files.Plain));
    const std::string with = table.Case("files/start/with-polygon", start(files.WithPolygon));

    Place(photo, root.filePath(QStringLiteral("pair/a.jpg")));
    Place(photo, root.filePath(QStringLiteral("pair/b.jpg")));
    // A plain pointer, because the closure must be copyable to fit in a `std::function`. Ownership
    // stays with `Files`.
    TFiles* kept = Files.get();
    const std::string pageDown = table.Case("files/page-down", [root, kept] {
        // The window is made in the first call and kept, so later calls time just the change of
        // photo.
        if (!kept->Walking) {
            kept->Walking = std::make_unique<TForm1>(root.filePath(QStringLiteral("pair/a.jpg")));
            kept->Walking->show();
        }
        // On to the other photo: Page Down from the first, Page Up from the second.
        TForm1& form = *kept->Walking;
        if (QFileInfo(form.PictureFile()).fileName() == QStringLiteral("a.jpg")) {
            form.NextPictureShortcut(&form);
        } else {
            form.PreviousPictureShortcut(&form);
        }
        Paint(form);
    });
    table.Add({"start and Page Down, " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()) + ", first paint included",
               {"start without a polygon file"},
               {{"start with a polygon file of 100 000 vertices", with, {plain}},
                {"Page Down to another photo", pageDown, {plain}}}});
}

} // namespace bench
