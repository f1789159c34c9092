// polymark_bench: times our decoding and paint paths beside Qt's and libjpeg's own, a bare
// copy of the picture and the plain QPainter calls for the same drawing, measures the peak
// memory of opening a photo, and prints one table of medians and ratios.
//
//   polymark_bench --make-photo SOURCE FILE WIDTH HEIGHT   writes a photo made from SOURCE
//   polymark_bench --photos DIR [--repetitions N] [Google Benchmark flags]
//   polymark_bench --peak ours|qt FILE   (a child of the run: opens FILE, prints its peak)
//   polymark_bench --open-time ours|qt|libjpeg FILE   (a child: opens FILE, prints the time)
//   polymark_bench --walk-peak one|walk FOLDER   (a child: walks FOLDER, prints its peak)
//   polymark_bench --first-view window-fitted|window-whole|libjpeg|libjpeg-8 FILE   (a child:
//                  opens the window on FILE or decodes it, then prints a line)
//   --start-samples N (5; 0 leaves out the start rows), --start-pause-ms MS (3000)
//
// DIR holds the photos bench/run makes: photo-1920x1080.jpg for the repaints and one for each
// size of kPhotoSizes. Each group of rows is added by one function below.

#include "DecodeRows.h"
#include "DocumentRows.h"
#include "FileRows.h"
#include "FirstViewRows.h"
#include "Inputs.h"
#include "OrientationRows.h"
#include "Reference.h"
#include "ShapeRows.h"
#include "Table.h"
#include "ZoomRows.h"
#include "overlay/OverlayPainter.h"
#include "picture/JPEGImage.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/Graphic.h"
#include "toolkit/widgets/PaintBox.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPolygon>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class TOption final : public TOptionState {
public:
    explicit TOption(bool checked) : IsChecked(checked) {}
    bool Checked() const override { return IsChecked; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}

private:
    bool IsChecked;
};

// The picture as the window will hold it once decoded: a 32-bit image copied at its size.
class TImageGraphic final : public TGraphic {
public:
    explicit TImageGraphic(QImage image) : Image(std::move(image)) {}
    bool Empty() const override { return Image.isNull(); }
    int Width() const override { return Image.width(); }
    int Height() const override { return Image.height(); }
    void Draw(TCanvas& canvas, int x, int y) override { canvas.CopyImage(x, y, Image); }

    QImage Image;
};

enum class TMode { Dots, Filled };

// A set of vertices in both the forms the two painters take.
struct TVertices {
    TPolygonPoints Points;
    QPolygon Polygon;

    explicit TVertices(const std::vector<TPoint>& vertices) {
        Polygon.reserve(static_cast<qsizetype>(vertices.size()));
        for (const TPoint& p : vertices) {
            Points.Append(p);
            Polygon.append(QPoint(p.X, p.Y));
        }
    }
};

// What every repaint case shares: the picture and the window-sized image painted into,
// standing for the window's backing store.
struct TScene {
    TImageGraphic Picture;
    QImage Target{kWidth, kHeight, QImage::Format_RGB32};
    TCanvas Canvas;

    explicit TScene(QImage picture) : Picture(std::move(picture)) { Target.fill(Qt::gray); }

    void PaintOurs(const QRect& area, const TVertices& vertices, TMode mode) {
        TOption show(true);
        TOption connected(mode == TMode::Filled);
        TOption fill(true);
        Canvas.Bind(Target, {0, 0}, area);
        PaintOverlay(Canvas, &Picture, vertices.Points, {show, connected, fill});
        Canvas.Release();
    }

    void CopyOnly(const QRect& area) {
        Canvas.Bind(Target, {0, 0}, area);
        Canvas.CopyImage(0, 0, Picture.Image);
        Canvas.Release();
    }

    void PaintWithQPainter(const QRect& area, const TVertices& vertices, TMode mode) {
        QPainter painter(&Target);
        painter.setClipRect(area);
        painter.drawImage(0, 0, Picture.Image);
        if (mode == TMode::Dots) {
            painter.setPen(QPen(Qt::red, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPoint& p : vertices.Polygon) {
                painter.drawPoint(p);
            }
        } else {
            painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::yellow);
            painter.drawPolygon(vertices.Polygon, Qt::OddEvenFill);
        }
    }
};

std::string Thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ' ';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string AreaName(const QRect& area) {
    return std::to_string(area.width()) + "x" + std::to_string(area.height());
}

// The vertex sets, made once: dots and the random polygon share their vertices, as do the
// traced outlines of every area.
struct TVertexSets {
    std::vector<std::size_t> Counts{0, 1'000, 10'000, 100'000};
    std::vector<std::unique_ptr<TVertices>> Traced;
    std::vector<std::unique_ptr<TVertices>> Random;

    TVertexSets() {
        for (std::size_t n : Counts) {
            Traced.push_back(std::make_unique<TVertices>(bench::TracedOutline(n, kWidth, kHeight)));
            Random.push_back(std::make_unique<TVertices>(
                bench::RandomVertices(n, kWidth, kHeight, 1234u + std::uint32_t(n))));
        }
    }
};

// One kind of overlay a row group measures: how it is drawn, and over which vertex sets.
struct TKind {
    const char* Label;
    const char* Key;
    TMode Mode;
    const std::vector<std::unique_ptr<TVertices>>* Sets;
};

// Repaints of `area` of the window through PaintOverlay, against a bare copy of the same
// part of the picture and against QPainter drawing the same, for every vertex count in
// `counts`.
void AddRepaintRows(bench::TTable& table, TScene& scene, const TVertexSets& sets, const QRect& area,
                    const std::vector<std::size_t>& counts) {
    const std::string where =
        AreaName(area) + "+" + std::to_string(area.x()) + "+" + std::to_string(area.y());
    const std::string copy = table.Case("copy/" + where, [&scene, area] { scene.CopyOnly(area); });

    const TKind kinds[] = {
        {"dots along traced outline", "dots-traced", TMode::Dots, &sets.Traced},
        {"dots at random vertices", "dots", TMode::Dots, &sets.Random},
        {"traced outline, filled", "traced", TMode::Filled, &sets.Traced},
        {"random polygon, filled", "random", TMode::Filled, &sets.Random},
    };
    bench::TGroup group{"repaint of " + AreaName(area) +
                            (area.size() == QSize(kWidth, kHeight) ? " (full)" : " (part)"),
                        {"bare copy", "QPainter"},
                        {}};
    for (const TKind& kind : kinds) {
        for (std::size_t i = 0; i < sets.Counts.size(); ++i) {
            const std::size_t n = sets.Counts[i];
            if (std::find(counts.begin(), counts.end(), n) == counts.end()) {
                continue;
            }
            const TVertices* vertices = (*kind.Sets)[i].get();
            const std::string key = where + "/" + kind.Key + "/" + std::to_string(n);
            const TMode mode = kind.Mode;
            const std::string ours = table.Case("ours/" + key, [&scene, area, vertices, mode] {
                scene.PaintOurs(area, *vertices, mode);
            });
            const std::string naive = table.Case("qpainter/" + key, [&scene, area, vertices, mode] {
                scene.PaintWithQPainter(area, *vertices, mode);
            });
            group.Rows.push_back(
                {std::string(kind.Label) + ", N = " + Thousands(n), ours, {copy, naive}});
        }
    }
    table.Add(std::move(group));
}

// The photos of the decode and memory rows, 3:2 as cameras take them.
struct TPhotoSize {
    const char* Name;
    int Width;
    int Height;
};
constexpr TPhotoSize kPhotoSizes[] = {
    {"6 MP", 3000, 2000}, {"24 MP", 6000, 4000}, {"100 MP", 12240, 8160}};

std::string PhotoPath(const std::string& folder, int width, int height) {
    return folder + "/photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
}

// The child's side of the memory rows: opens the photo as asked and prints the process's
// peak resident memory in bytes.
int PrintPeak(const std::string& how, const std::string& path) {
    if (how == "ours") {
        bench::OpenAndPaint(path);
    } else {
        const QImage image = bench::ReadWithQt(path);
        if (image.isNull()) {
            return 1;
        }
    }
    const unsigned long long peak = bench::PeakResidentBytes();
    std::cout << peak << '\n';
    return peak > 0 ? 0 : 1;
}

// Peak memory of a fresh process that opens the photo, in MiB; runs the child `samples` times.
std::vector<double> PeakOfChild(const std::string& how, const std::string& path, int samples) {
    return bench::ChildPeaksMiB(QStringLiteral("'%1' --peak %2 '%3'")
                                    .arg(QCoreApplication::applicationFilePath(),
                                         QString::fromStdString(how), QString::fromStdString(path))
                                    .toStdString(),
                                samples);
}

// Peak memory up to the first paint, each in a process of its own, against what the photo
// must take at least (its pixels and its file, both held by polymark) and against Qt's
// reader; the last column is the most allowed: that plus 64 MiB.
void AddMemoryRows(bench::TTable& table, const bench::TDecodeInputs& inputs, int samples) {
    bench::TGroup group{"peak memory after the first paint",
                        {"W x H x 4 + file", "Qt's QImageReader", "W x H x 4 + file + 64 MiB"},
                        {},
                        "MiB"};
    for (const auto& input : inputs) {
        const std::string key =
            "memory/" + std::to_string(input->Width) + "x" + std::to_string(input->Height);
        const double least =
            (double(input->Width) * double(input->Height) * 4.0 + double(input->File.size())) /
            (1024.0 * 1024.0);
        table.Measured(key + "/ours", PeakOfChild("ours", input->Path, samples));
        table.Measured(key + "/qt", PeakOfChild("qt", input->Path, samples));
        table.Measured(key + "/least", {least});
        table.Measured(key + "/allowed", {least + 64.0});
        group.Rows.push_back({input->Name + ", " + std::to_string(input->Width) + "x" +
                                  std::to_string(input->Height) + ", file " +
                                  std::to_string(input->File.size() / (1024 * 1024)) + " MiB",
                              key + "/ours",
                              {key + "/least", key + "/qt", key + "/allowed"}});
    }
    table.Add(std::move(group));
}

// The real paint path: a window with a full-size paint box on Qt's platform, its OnPaint
// handler painting the JPEG picture and the overlay as the program does, each repaint()
// going through the widget's paint event into the window's backing store.
class TWindowScene {
public:
    explicit TWindowScene(const std::string& photo) : Box(new TPaintBox(&Window)) {
        Picture.LoadFromFile(QString::fromStdString(photo));
        Window.resize(kWidth, kHeight);
        Box->setGeometry(0, 0, kWidth, kHeight);
        Box->OnPaint = [this](TObject*) {
            TOption show(true);
            TOption connected(Mode == TMode::Filled);
            TOption fill(true);
            PaintOverlay(Box->Canvas, &Picture, Current->Points, {show, connected, fill});
        };
        Window.show();
        QCoreApplication::processEvents();
    }

    void Repaint(const TVertices& vertices, TMode mode) {
        Current = &vertices;
        Mode = mode;
        Box->repaint();
    }

    // Whether the paints went straight into a backing store of the window's full size.
    bool Direct() const {
        return TPaintBoxForTesting::LastPaintWasDirect(*Box) &&
               Box->size() == QSize(kWidth, kHeight);
    }

private:
    QWidget Window;
    TPaintBox* Box; // owned by Window
    TJPEGImage Picture;
    const TVertices None{{}};
    const TVertices* Current = &None; // what the next paint draws
    TMode Mode = TMode::Dots;
};

void AddPaintPathRows(bench::TTable& table, TWindowScene& window, const TVertexSets& sets) {
    const std::string copy = "copy/" + AreaName(QRect(0, 0, kWidth, kHeight)) + "+0+0";
    bench::TGroup group{
        "repaint() of a 1920x1080 paint box in a window", {"bare copy", "ours into an image"}, {}};
    const TKind kinds[] = {
        {"dots at random vertices", "dots", TMode::Dots, &sets.Random},
        {"traced outline, filled", "traced", TMode::Filled, &sets.Traced},
    };
    for (const TKind& kind : kinds) {
        for (std::size_t i = 0; i < sets.Counts.size(); ++i) {
            const std::size_t n = sets.Counts[i];
            if (n == 1'000) {
                continue;
            }
            const TVertices* vertices = (*kind.Sets)[i].get();
            const TMode mode = kind.Mode;
            const std::string ours =
                table.Case(std::string("window/") + kind.Key + "/" + std::to_string(n),
                           [&window, vertices, mode] { window.Repaint(*vertices, mode); });
            const std::string image = "ours/" + AreaName(QRect(0, 0, kWidth, kHeight)) + "+0+0/" +
                                      kind.Key + "/" + std::to_string(n);
            group.Rows.push_back(
                {std::string(kind.Label) + ", N = " + Thousands(n), ours, {copy, image}});
        }
    }
    table.Add(std::move(group));
}

const char* Argument(int argc, char** argv, const char* name, int index = 1) {
    for (int i = 1; i + index < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + index];
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // Qt refuses pictures over 256 MiB by default; the decode rows compare full decodes.
    QImageReader::setAllocationLimit(0);

    if (const char* how = Argument(argc, argv, "--peak")) {
        const char* path = Argument(argc, argv, "--peak", 2);
        return path != nullptr ? PrintPeak(how, path) : 2;
    }
    if (const char* how = Argument(argc, argv, "--open-time")) {
        const char* path = Argument(argc, argv, "--open-time", 2);
        return path != nullptr ? bench::PrintOpenTime(how, path) : 2;
    }
    if (const char* how = Argument(argc, argv, "--walk-peak")) {
        const char* folder = Argument(argc, argv, "--walk-peak", 2);
        return folder != nullptr ? bench::PrintWalkPeak(how, folder) : 2;
    }
    if (const char* how = Argument(argc, argv, "--first-view")) {
        const char* path = Argument(argc, argv, "--first-view", 2);
        return path != nullptr ? bench::PrintFirstView(how, path) : 2;
    }
    if (const char* source = Argument(argc, argv, "--make-photo")) {
        const char* path = Argument(argc, argv, "--make-photo", 2);
        const char* width = Argument(argc, argv, "--make-photo", 3);
        const char* height = Argument(argc, argv, "--make-photo", 4);
        const QImage original(source);
        if (path == nullptr || width == nullptr || height == nullptr || original.isNull()) {
            std::cerr << "polymark_bench: --make-photo SOURCE FILE WIDTH HEIGHT, SOURCE readable\n";
            return 2;
        }
        if (!bench::WriteJpeg(
                bench::MakePhotoFrom(original, std::atoi(width), std::atoi(height), 2024u), path)) {
            std::cerr << "polymark_bench: cannot write " << path << '\n';
            return 1;
        }
        return 0;
    }
    const char* folder = Argument(argc, argv, "--photos");
    if (folder == nullptr) {
        std::cerr << "usage: polymark_bench --photos DIR [--repetitions N] | --make-photo SOURCE "
                     "FILE WIDTH HEIGHT\n";
        return 2;
    }
    const std::string photo = PhotoPath(folder, kWidth, kHeight);
    QImage picture = bench::ReadAsRgb32(QString::fromStdString(photo));
    if (picture.size() != QSize(kWidth, kHeight)) {
        std::cerr << "polymark_bench: " << photo << " is not a " << kWidth << "x" << kHeight
                  << " picture\n";
        return 1;
    }
    bench::TDecodeInputs decodeInputs;
    for (const TPhotoSize& size : kPhotoSizes) {
        auto input = std::make_unique<bench::TDecodeInput>();
        input->Name = size.Name;
        input->Path = PhotoPath(folder, size.Width, size.Height);
        input->File = bench::ReadWholeFile(input->Path);
        if (!bench::JpegSize(input->File, input->Width, input->Height) ||
            input->Width != size.Width || input->Height != size.Height) {
            std::cerr << "polymark_bench: " << input->Path << " is not a " << size.Width << "x"
                      << size.Height << " JPEG\n";
            return 1;
        }
        input->Touched.assign(std::size_t(size.Width) * std::size_t(size.Height) * 4, 0x80);
        decodeInputs.push_back(std::move(input));
    }
    const char* repetitions = Argument(argc, argv, "--repetitions");

    // Interleaving puts every case's repetitions among the others', so that a slow spell of
    // the machine spreads over all of them instead of skewing a single ratio.
    std::vector<std::string> flags{argv[0], "--benchmark_enable_random_interleaving=true"};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
            flags.emplace_back(argv[i]);
        }
    }
    std::vector<char*> flagPointers;
    for (std::string& flag : flags) {
        flagPointers.push_back(flag.data());
    }
    int flagCount = static_cast<int>(flagPointers.size());
    benchmark::Initialize(&flagCount, flagPointers.data());

    bench::TTable table(repetitions != nullptr ? std::max(1, std::atoi(repetitions)) : 7);
    // Memory first, in children, before this process holds its own large buffers. The peak
    // is read from Linux's /proc: elsewhere the rows are left out with --memory-samples 0.
    const char* memorySamples = Argument(argc, argv, "--memory-samples");
    const int peaks = memorySamples != nullptr ? std::atoi(memorySamples) : 3;
    const std::vector<bench::TTurnedPhoto> turned = bench::MakeTurnedPhotos(decodeInputs, folder);
    if (peaks > 0) {
        std::cerr << "measuring peak memory in child processes\n";
        AddMemoryRows(table, decodeInputs, peaks);
        bench::AddOrientationMemoryRows(table, turned, PeakOfChild);
        bench::AddWalkPeakRows(table, PhotoPath(folder, 6000, 4000), peaks);
    }
    const char* startSamples = Argument(argc, argv, "--start-samples");
    const char* startPause = Argument(argc, argv, "--start-pause-ms");
    const int samples = startSamples != nullptr ? std::atoi(startSamples) : 5;
    if (samples > 0) {
        // Longer than the 2 s after which a balloon driver reports free memory to the host.
        bench::AddStartRows(table, decodeInputs, samples,
                            startPause != nullptr ? std::atoi(startPause) : 3000);
        bench::AddOrientationStartRows(table, turned, samples,
                                       startPause != nullptr ? std::atoi(startPause) : 3000);
        bench::AddFirstViewRows(table, decodeInputs, samples,
                                startPause != nullptr ? std::atoi(startPause) : 3000);
        bench::AddPageDownAheadRows(table, PhotoPath(folder, 6000, 4000), 2 * samples + 1);
    }
    bench::AddDecodeRows(table, decodeInputs);
    bench::AddDocumentRows(table, folder);
    bench::AddShapeRows(table, folder);
    bench::AddOrientationDecodeRows(table, turned);
    const bench::TFileRows fileRows(table, PhotoPath(folder, 6000, 4000));
    TScene scene(std::move(picture));
    const TVertexSets sets;
    AddRepaintRows(table, scene, sets, QRect(0, 0, kWidth, kHeight), sets.Counts);
    AddRepaintRows(table, scene, sets, QRect(480, 270, 960, 540), {10'000, 100'000});
    AddRepaintRows(table, scene, sets, QRect(720, 405, 480, 270), {10'000, 100'000});
    std::vector<bench::TZoomPhoto> zoomPhotos;
    for (const auto& input : decodeInputs) {
        if (input->Width * input->Height >= 20'000'000) {
            zoomPhotos.push_back({input->Name, input->Path});
        }
    }
    bench::AddZoomRows(table, zoomPhotos,
                       "copy/" + AreaName(QRect(0, 0, kWidth, kHeight)) + "+0+0");
    TWindowScene window(photo);
    window.Repaint(*sets.Traced.front(), TMode::Filled); // decodes the picture
    if (!window.Direct()) {
        std::cerr << "polymark_bench: the window's paint box did not paint straight into a "
                  << kWidth << "x" << kHeight << " backing store\n";
        return 1;
    }
    AddPaintPathRows(table, window, sets);

    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return 0;
}
