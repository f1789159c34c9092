// polymark_bench: times our paint path beside a bare copy of the picture and beside the
// plain QPainter calls for the same drawing, and prints one table of medians and ratios.
//
//   polymark_bench --make-photo FILE   writes the photo-like JPEG the repaint rows draw
//   polymark_bench --photo FILE [--repetitions N] [Google Benchmark flags]
//
// Each group of rows is added by one function below; a new group (decoding, memory) is one
// more such function called from main.

#include "Inputs.h"
#include "Table.h"
#include "overlay/OverlayPainter.h"
#include "toolkit/Canvas.h"
#include "toolkit/Graphic.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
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

// Repaints of `area` of the window through PaintOverlay, against a bare copy of the same
// part of the picture and against QPainter drawing the same, for every vertex count in
// `counts`.
void AddRepaintRows(bench::TTable& table, TScene& scene, const TVertexSets& sets, const QRect& area,
                    const std::vector<std::size_t>& counts) {
    const std::string where =
        AreaName(area) + "+" + std::to_string(area.x()) + "+" + std::to_string(area.y());
    const std::string copy = table.Case("copy/" + where, [&scene, area] { scene.CopyOnly(area); });

    struct TKind {
        const char* Label;
        const char* Key;
        TMode Mode;
        const std::vector<std::unique_ptr<TVertices>>* Sets;
    };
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

const char* Argument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);

    if (const char* path = Argument(argc, argv, "--make-photo")) {
        if (!bench::WriteJpeg(bench::MakePhotoLike(kWidth, kHeight, 2024u), path)) {
            std::cerr << "polymark_bench: cannot write " << path << '\n';
            return 1;
        }
        return 0;
    }
    const char* photo = Argument(argc, argv, "--photo");
    if (photo == nullptr) {
        std::cerr << "usage: polymark_bench --make-photo FILE | --photo FILE [--repetitions N]\n";
        return 2;
    }
    QImage picture = bench::ReadAsRgb32(photo);
    if (picture.size() != QSize(kWidth, kHeight)) {
        std::cerr << "polymark_bench: " << photo << " is not a " << kWidth << "x" << kHeight
                  << " picture\n";
        return 1;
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
    TScene scene(std::move(picture));
    const TVertexSets sets;
    AddRepaintRows(table, scene, sets, QRect(0, 0, kWidth, kHeight), sets.Counts);
    AddRepaintRows(table, scene, sets, QRect(480, 270, 960, 540), {10'000, 100'000});
    AddRepaintRows(table, scene, sets, QRect(720, 405, 480, 270), {10'000, 100'000});

    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return 0;
}
