#include "FirstViewRows.h"

#include "Reference.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"
#include "picture/JpegCodec.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/View.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

constexpr int kAreaWidth = 1920;
constexpr int kAreaHeight = 1080;

// The first paint into a paint area of 1920x1080, at the view given.
void PaintOnce(TJPEGImage& picture, const TView& view) {
    QImage area(kAreaWidth, kAreaHeight, QImage::Format_RGB32);
    TCanvas canvas;
    canvas.Bind(area, {0, 0}, area.rect());
    if (view.Natural()) {
        picture.Draw(canvas, 0, 0);
    } else {
        picture.DrawView(canvas, view);
    }
    canvas.Release();
    benchmark::DoNotOptimize(area.constBits()[0]);
}

bool DecodeAlone(const std::string& path, int denominator) {
    const std::vector<unsigned char> file = ReadWholeFile(path);
    TJpegInfo info;
    if (ReadJpegHeader(file.data(), file.size(), info) != 0) {
        return false;
    }
    TJpegTarget target;
    target.Width = JpegScaledSide(info.Width, denominator);
    target.Height = JpegScaledSide(info.Height, denominator);
    target.Stride = std::ptrdiff_t{target.Width} * 4;
    target.ScaleDenom = denominator;
    const std::unique_ptr<unsigned char[]> pixels(
        new unsigned char[std::size_t(target.Stride) * std::size_t(target.Height)]);
    target.Pixels = pixels.get();
    const bool decoded = DecodeJpeg(file.data(), file.size(), target) == 0;
    benchmark::DoNotOptimize(pixels[0]);
    return decoded;
}

// From the start of a child process to the first line it prints, in ms; negative when it
// failed.
double TimeToFirstLine(const std::string& how, const std::string& path) {
    const std::string command = QStringLiteral("'%1' --first-view %2 '%3'")
                                    .arg(QCoreApplication::applicationFilePath(),
                                         QString::fromStdString(how), QString::fromStdString(path))
                                    .toStdString();
    const auto start = std::chrono::steady_clock::now();
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return -1;
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return pclose(child) == 0 && read ? took.count() : -1;
}

} // namespace

int PrintFirstView(const std::string& how, const std::string& path) {
    bool done = true;
    // Declared first, so that it goes last: a fitted start's worker is stopped once the line
    // is out, as the window would stop it when the photo is left.
    TJPEGImage picture;
    if (how == "fitted" || how == "whole-start") {
        picture.LoadFromFile(QString::fromStdString(path));
        if (how == "fitted") {
            picture.DecodeReducedFirst({});
            PaintOnce(picture, TView::FitReduced(QSizeF(kAreaWidth, kAreaHeight),
                                                 QSizeF(picture.Width(), picture.Height())));
        } else {
            PaintOnce(picture, TView{});
        }
    } else if (how == "libjpeg") {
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
    TGroup group{"first fitted view: process start to the first paint with the picture, "
                 "1920x1080 paint area, each in a fresh process after " +
                     std::to_string(pauseMs / 1000.0).substr(0, 3) + " s",
                 {"the start before: whole decode, 100 %", "libjpeg: whole decode alone",
                  "libjpeg: its own 1/8 decode"},
                 {}};
    group.Spread = true;
    const char* const kinds[] = {"fitted", "whole-start", "libjpeg", "libjpeg-8"};
    constexpr int kKinds = 4;
    for (const auto& input : inputs) {
        if (std::uint64_t(input->Width) * std::uint64_t(input->Height) < 20'000'000) {
            continue;
        }
        std::cerr << "timing first fitted views of " << input->Path << '\n';
        const std::string key =
            "first-view/" + std::to_string(input->Width) + "x" + std::to_string(input->Height);
        std::vector<double> times[kKinds];
        for (int round = 0; round < samples; ++round) {
            for (int k = 0; k < kKinds; ++k) {
                const int kind = (k + round) % kKinds;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const double ms = TimeToFirstLine(kinds[kind], input->Path);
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
        group.Rows.push_back({input->Name + ", " + std::to_string(input->Width) + "x" +
                                  std::to_string(input->Height),
                              key + "/fitted",
                              {key + "/whole-start", key + "/libjpeg", key + "/libjpeg-8"}});
    }
    table.Add(std::move(group));
}

namespace {

// Page Down, or Page Up from the second photo, and the first paint; in ms.
double TurnAndPaint(TForm1& form) {
    const auto start = std::chrono::steady_clock::now();
    if (QFileInfo(form.PictureFile()).fileName() == QStringLiteral("a.jpg")) {
        form.NextPictureShortcut(&form);
    } else {
        form.PreviousPictureShortcut(&form);
    }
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

} // namespace bench
