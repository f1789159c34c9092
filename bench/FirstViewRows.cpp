/*
 * Times how soon a photo is on screen and how much memory walking a folder takes, with almost
 * every sample taken in a child process. The parent side builds a shell command that runs this
 * same executable with a mode and a path; the child side opens the real window or decodes with
 * libjpeg, prints one line and reports success through its exit status. Turning between two photos
 * is the exception: it runs on a window in this process. The samples are taken before each Add
 * function returns and handed to the table as finished numbers, so the temporary folders can go
 * when the function ends.
 */
#include "FirstViewRows.h"

#include "FirstPaint.h"
#include "Reference.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"
#include "picture/JpegCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace bench {

namespace {

// The size wanted for the paint box, not for the window; forms are resized by the difference
// between the two.
constexpr int kAreaWidth = 1920;
constexpr int kAreaHeight = 1080;

// The reading of the file is part of the work, as it is for the window. False means an unreadable
// header or a failed decode.
bool DecodeAlone(const std::string& path, int denominator) {
    const std::vector<unsigned char> file = ReadWholeFile(path);
    TJpegInfo info;
    if (ReadJpegHeader(file.data(), file.size(), info) != 0) {
        return false;
    }
    TJpegTarget target;
    target.Width = JpegScaledSide(info.Width, denominator);
    target.Height = JpegScaledSide(info.Height, denominator);
    // Four bytes a pixel, widened before the multiplication. A 6000x4000 photo at denominator 1
    // has a stride of 24 000 bytes and a buffer of 96 000 000.
    target.Stride = std::ptrdiff_t{target.Width} * 4;
    target.ScaleDenom = denominator;
    // Plain new[] leaves the bytes unwritten, so the decoder is the first to touch the pages and
    // their cost falls inside the measured time; std::make_unique would zero the buffer first.
    const std::unique_ptr<unsigned char[]> pixels(
        new unsigned char[std::size_t(target.Stride) * std::size_t(target.Height)]);
    target.Pixels = pixels.get();
    const bool decoded = DecodeJpeg(file.data(), file.size(), target) == 0;
    // Makes the pixels count as used, so that the compiler cannot treat the decode's output as
    // dead.
    benchmark::DoNotOptimize(pixels[0]);
    return decoded;
}

// From the start of a child process to the first line it prints, in ms; negative when it
// failed.
// labelme's own read of a photo, as it opens one: the file read and re-encoded by
// LabelFile.load_image_file, then made a QImage; from the start of its Python.
constexpr const char* kLabelmeRead =
    "import sys\n"
    "from labelme.label_file import LabelFile\n"
    "from qtpy.QtGui import QImage\n"
    "image = QImage.fromData(LabelFile.load_image_file(sys.argv[1]))\n"
    "print('painted' if not image.isNull() else 'failed', flush=True)\n"
    "sys.exit(0 if not image.isNull() else 1)\n";

// Gives the milliseconds from just before popen to the child's first line, or -1. The shell's own
// start is included for every kind alike.
double TimeToFirstLine(const std::string& how, const std::string& path) {
    const QString file = QString::fromStdString(path);
    // The labelme script stands in double quotes for the shell, so it must hold no double quote,
    // dollar sign, backtick or backslash of its own. Both values go into one arg call, which
    // replaces in a single pass: a path containing %1 or %2 stays as it is.
    const std::string command =
        how == "labelme"
            ? QStringLiteral("/usr/bin/python3 -c \"%1\" '%2' 2>/dev/null")
                  .arg(QString::fromLatin1(kLabelmeRead), file)
                  .toStdString()
            : QStringLiteral("'%1' --first-view %2 '%3'")
                  .arg(QCoreApplication::applicationFilePath(), QString::fromStdString(how), file)
                  .toStdString();
    const auto start = std::chrono::steady_clock::now();
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return -1;
    }
    // Only the arrival of the line counts; its text is not looked at.
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    // Taken before pclose, which waits for the child to exit, so the child's teardown is not in
    // the time.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // pclose comes first in the condition so that the child is reaped even when it printed
    // nothing. A child that prints a line and then exits with a status other than 0 still counts
    // as failed.
    return pclose(child) == 0 && read ? took.count() : -1;
}

// The whole program's start in a child: the window made on the photo as the program makes it,
// its paint area 1920x1080, shown, to its first paint. "window-whole" is the start before a
// photo named was fitted: the photo as the folder's Image.jpg, decoded whole at the first paint.
int PrintFirstWindowView(const std::string& how, const std::string& path) {
    RegisterJpegFormat();
    // Declared before the form, so it is destroyed after it and the folder outlasts the window
    // using it.
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
    if (how == "window-fitted") {
        form = std::make_unique<TForm1>(QString::fromStdString(path));
    } else {
        const QString image = QDir(folder.path()).filePath(QStringLiteral("Image.jpg"));
        // The link needs an absolute target, since a relative one would be resolved from the
        // temporary folder. The path is also made absolute before the current directory changes,
        // which would alter what a relative path means.
        if (!QFile::link(QFileInfo(QString::fromStdString(path)).absoluteFilePath(), image) ||
            !QDir::setCurrent(folder.path())) {
            return 1;
        }
        form = std::make_unique<TForm1>();
    }
    // Grows the form by what the paint box lacks. If the form were 2000x1200 with a box of
    // 1700x1000, it would become 2220x1280; this relies on the layout giving the whole difference
    // to the box.
    form->resize(form->size() + QSize(kAreaWidth, kAreaHeight) - form->PaintBox->size());
    // The line goes out once the first paint has drawn, before anything after it.
    TFirstPaint first(*form->PaintBox, [] {
        std::printf("painted\n");
        // Standard output is a pipe here and so fully buffered: without the flush the line would
        // reach the parent only at exit, and the time would include closing the window.
        std::fflush(stdout);
    });
    form->show();
    while (!first.Painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return 0;
}

} // namespace

// The child's side of the first-view rows. Returns 2 for an unknown mode and 1 for a failure. The
// libjpeg modes print their line even after a failed decode, as the parent goes by the exit
// status; their time includes freeing the pixel buffer, which happens before DecodeAlone returns.
int PrintFirstView(const std::string& how, const std::string& path) {
    bool done = true;
    if (how == "window-fitted" || how == "window-whole") {
        return PrintFirstWindowView(how, path);
    }
    if (how == "libjpeg") {
        done = DecodeAlone(path, 1);
    } else if (how == "libjpeg-8") {
        done = DecodeAlone(path, 8);
    } else {
        return 2;
    }
    std::printf("painted\n");
    std::fflush(stdout);
    return done ? 0 : 1;
}

void AddFirstViewRows(TTable& table, const TDecodeInputs& inputs, int samples, int pauseMs) {
    // The pause is shown with three characters: 3000 ms becomes "3.000000" and then "3.0".
    TGroup group{"first fitted view: process start to the first paint with the picture of the "
                 "window as the program makes it, 1920x1080 paint area, each in a fresh process "
                 "after " +
                     std::to_string(pauseMs / 1000.0).substr(0, 3) + " s",
                 {"the start before: Image.jpg, whole decode, 100 %", "libjpeg: whole decode alone",
                  "libjpeg: its own 1/8 decode"},
                 {}};
    group.Spread = true;
    TGroup beside{"the same first fitted view, beside labelme's read of the same file in a fresh "
                  "process (LabelFile.load_image_file and QImage.fromData, from its start)",
                  {"labelme: its read of the file"},
                  {}};
    beside.Spread = true;
    // The exit status is 0 only if this Python can import labelme, so the probe decides once
    // whether that kind runs at all.
    const bool labelme = std::system("/usr/bin/python3 -c 'import labelme' 2>/dev/null") == 0;
    if (!labelme) {
        std::cerr << "polymark_bench: no labelme for /usr/bin/python3; its row is left out\n";
    }
    // labelme must stay last: without it kKinds is 4 and the loops stop just before it. The array
    // of times below uses the same indices.
    const char* const kinds[] = {"window-fitted", "window-whole", "libjpeg", "libjpeg-8",
                                 "labelme"};
    const int kKinds = labelme ? 5 : 4;
    for (const auto& input : inputs) {
        // Keeps 6000x4000 (24 000 000 pixels) and drops 3000x2000 (6 000 000). The product is
        // taken in 64 bits so that large sides cannot overflow int.
        if (std::uint64_t(input->Width) * std::uint64_t(input->Height) < 20'000'000) {
            continue;
        }
        std::cerr << "timing first fitted views of " << input->Path << '\n';
        const std::string key =
            "first-view/" + std::to_string(input->Width) + "x" + std::to_string(input->Height);
        std::vector<double> times[5];
        for (int round = 0; round < samples; ++round) {
            for (int k = 0; k < kKinds; ++k) {
                // Each round starts one kind later, so no kind keeps the same place: with four
                // kinds, round 1 runs 1, 2, 3, 0. With five kinds and five samples each kind has
                // every place once.
                const int kind = (k + round) % kKinds;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const double ms = TimeToFirstLine(kinds[kind], input->Path);
                // A failed child adds no sample, so the -1 never enters a median; that kind simply
                // has fewer times.
                if (ms >= 0) {
                    times[kind].push_back(ms);
                } else {
                    std::cerr << "polymark_bench: a child's first view (" << kinds[kind]
                              << ") failed\n";
                }
            }
        }
        for (int kind = 0; kind < kKinds; ++kind) {
            table.Measured(key + "/" + kinds[kind], times[kind]);
        }
        const std::string name =
            input->Name + ", " + std::to_string(input->Width) + "x" + std::to_string(input->Height);
        group.Rows.push_back({name,
                              key + "/window-fitted",
                              {key + "/window-whole", key + "/libjpeg", key + "/libjpeg-8"}});
        if (labelme) {
            // Reuses the window-fitted times already measured for the first group, so both tables
            // show the same figure.
            beside.Rows.push_back({name, key + "/window-fitted", {key + "/labelme"}});
        }
    }
    table.Add(std::move(group));
    if (labelme) {
        table.Add(std::move(beside));
    }
}

namespace {

// Page Down, or Page Up from the second photo, and the first paint; in ms.
double TurnAndPaint(TForm1& form) {
    const auto start = std::chrono::steady_clock::now();
    // The name of the shown file picks the direction, so successive calls go back and forth
    // between the two photos.
    if (QFileInfo(form.PictureFile()).fileName() == QStringLiteral("a.jpg")) {
        form.NextPictureShortcut(&form);
    } else {
        form.PreviousPictureShortcut(&form);
    }
    // repaint() paints before it returns, which keeps the paint inside the time; update() would
    // only queue it.
    form.PaintBox->repaint();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

QString Other(const TForm1& form) {
    const QFileInfo shown(form.PictureFile());
    return shown.dir().filePath(shown.fileName() == QStringLiteral("a.jpg")
                                    ? QStringLiteral("b.jpg")
                                    : QStringLiteral("a.jpg"));
}

} // namespace

// Each round makes two turns and ends on a.jpg again, so the times decoded ahead are from a.jpg to
// b.jpg and the cold ones from b.jpg back. Both files are copies of one photo, so the two
// directions decode the same picture.
void AddPageDownAheadRows(TTable& table, const std::string& photo, int samples) {
    RegisterJpegFormat();
    QTemporaryDir folder;
    const QDir root(folder.path());
    for (const char* name : {"a.jpg", "b.jpg"}) {
        if (!QFile::copy(QString::fromStdString(photo), root.filePath(QString::fromLatin1(name)))) {
            std::cerr << "polymark_bench: cannot copy " << photo << '\n';
            return;
        }
    }
    std::cerr << "timing Page Down to a photo decoded ahead\n";
    TForm1 form(root.filePath(QStringLiteral("a.jpg")));
    // The paint area 1920x1080, the window's controls beside it as they are laid out.
    form.resize(form.size() + QSize(kAreaWidth, kAreaHeight) - form.PaintBox->size());
    form.show();
    QCoreApplication::processEvents();
    std::vector<double> ahead;
    std::vector<double> cold;
    for (int i = 0; i < samples; ++i) {
        // Decoded ahead: once the window holds the other photo so.
        QElapsedTimer waited;
        waited.start();
        while (!form.PhotosAhead().Holds(Other(form)) && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // The loop above also ends after 30 s, so the state is checked again. Giving up here
        // leaves the group out altogether, as nothing has been handed to the table yet.
        if (!form.PhotosAhead().Holds(Other(form))) {
            std::cerr << "polymark_bench: the other photo was not decoded ahead\n";
            return;
        }
        ahead.push_back(TurnAndPaint(form));
        // What the window does once the photo is shown (the last one freed) is not waited for.
        QCoreApplication::processEvents();
        // Not decoded ahead: at once, before the window has had time for it.
        cold.push_back(TurnAndPaint(form));
        QCoreApplication::processEvents();
    }
    table.Measured("page-down/ahead", ahead);
    table.Measured("page-down/cold", cold);
    table.Measured("page-down/frame", {16.0});
    TGroup group{"Page Down to the next photo, 6000x4000, to its first paint in a 1920x1080 "
                 "paint area",
                 {"not decoded ahead (reduced first view)", "a frame at 60 Hz"},
                 {{"decoded ahead", "page-down/ahead", {"page-down/cold", "page-down/frame"}}}};
    group.Spread = true;
    table.Add(std::move(group));
}

namespace {

// Shared by the parent, which makes the copies, and the child, which walks them; the two must
// agree. The names have two digits, enough up to 99.
constexpr int kWalkPhotos = 20;

// Waits, within a minute, until `done` says so; false if it never did.
template <class TDone> bool WaitUntil(const TDone& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Asked once more after the loop, so a condition met during the last round of events still
    // counts.
    return done();
}

// The shown photo whole, and the photos ahead of it decoded, as an idle window leaves them.
bool Settled(const TForm1& form) {
    // No picture, or one of another type, gives null and counts as not settled. The bitmap is
    // checked as well as Decoding(), because a picture that is not decoding may have no pixels
    // yet.
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(form.Background());
    return jpeg != nullptr && !jpeg->Decoding() && !jpeg->Bitmap().isNull() &&
           !form.PhotosAhead().Busy();
}

// Peak memory of a fresh process that walks the folder, in MiB, `samples` times.
std::vector<double> WalkPeaks(const std::string& how, const QString& folder, int samples) {
    return ChildPeaksMiB(
        QStringLiteral("'%1' --walk-peak %2 '%3'")
            .arg(QCoreApplication::applicationFilePath(), QString::fromStdString(how), folder)
            .toStdString(),
        samples);
}

} // namespace

int PrintWalkPeak(const std::string& how, const std::string& folder) {
    RegisterJpegFormat();
    const QDir root(QString::fromStdString(folder));
    TForm1 form(root.filePath(QStringLiteral("IMG_01.jpg")));
    form.resize(form.size() + QSize(kAreaWidth, kAreaHeight) - form.PaintBox->size());
    form.show();
    // Both modes wait for the first photo to settle, so "one" is the baseline that "walk" starts
    // from.
    if (!WaitUntil([&] { return Settled(form); })) {
        return 1;
    }
    if (how == "walk") {
        // Starts at 2 because IMG_01.jpg is already shown; i = 2 gives IMG_02.jpg.
        for (int i = 2; i <= kWalkPhotos; ++i) {
            form.NextPictureShortcut(&form);
            const QString next =
                root.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QChar('0')));
            // Confirms that the turn reached the expected file before waiting; otherwise a window
            // stuck on one photo would pass for a full walk with a low peak.
            if (form.PictureFile() != next || !WaitUntil([&] { return Settled(form); })) {
                return 1;
            }
        }
    } else if (how != "one") {
        return 2;
    }
    // The peak covers the process's whole life, so memory held briefly during any turn shows in it
    // even if it was freed since.
    const unsigned long long peak = PeakResidentBytes();
    std::printf("%llu\n", peak);
    return peak > 0 ? 0 : 1;
}

void AddWalkPeakRows(TTable& table, const std::string& photo, int samples) {
    QTemporaryDir folder;
    const QDir root(folder.path());
    if (!root.mkpath(QStringLiteral("one")) || !root.mkpath(QStringLiteral("walk"))) {
        return;
    }
    const QString source = QString::fromStdString(photo);
    // Alone in its folder, this photo has no neighbour to decode ahead, which makes it the figure
    // the walk is compared with.
    bool placed = QFile::copy(source, root.filePath(QStringLiteral("one/IMG_01.jpg")));
    for (int i = 1; i <= kWalkPhotos && placed; ++i) {
        placed = QFile::copy(
            source, root.filePath(QStringLiteral("walk/IMG_%1.jpg").arg(i, 2, 10, QChar('0'))));
    }
    if (!placed) {
        std::cerr << "polymark_bench: cannot copy " << photo << '\n';
        return;
    }
    std::cerr << "walking " << kWalkPhotos << " photos for the peak memory\n";
    // The children have finished when WalkPeaks returns, so the folder may be removed at the end
    // of this function.
    table.Measured("walk-peak/one",
                   WalkPeaks("one", root.filePath(QStringLiteral("one")), samples));
    table.Measured("walk-peak/walk",
                   WalkPeaks("walk", root.filePath(QStringLiteral("walk")), samples));
    TGroup group{"peak memory of a window on 6000x4000 photos, 1920x1080 paint area, each in a "
                 "fresh process, every photo waited for whole and its neighbours decoded ahead",
                 {"one photo shown alone in its folder"},
                 {{"Page Down through a folder of " + std::to_string(kWalkPhotos) + " photos",
                   "walk-peak/walk",
                   {"walk-peak/one"}}},
                 "MiB"};
    table.Add(std::move(group));
}

} // namespace bench
