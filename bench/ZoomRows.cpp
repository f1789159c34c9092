#include "ZoomRows.h"

#include "Inputs.h"
#include "overlay/OverlayPainter.h"
#include "picture/JPEGImage.h"
#include "toolkit/OptionState.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/Pyramid.h"
#include "toolkit/draw/View.h"

#include <QPainter>
#include <QPolygon>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

namespace bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kVertices = 10'000;

class TOn final : public TOptionState {
public:
    bool Checked() const override { return true; }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
};

// One photo, decoded at its first case (so that a run of other rows holds none of its
// pixels), the vertices of a traced outline over it in its own pixels, and the window-sized
// image painted into. The cases that change the view each draw paint through a canvas of
// their own, as another paint area would, and so does each repaint case, so that it finds
// what its own canvas showed last whatever ran between its repetitions.
struct TZoomScene {
    TJPEGImage Picture;
    std::vector<TPoint> Outline;
    QImage Target{kWidth, kHeight, QImage::Format_RGB32};
    TCanvas Canvas;
    TCanvas Moving;

    explicit TZoomScene(const std::string& path) {
        Picture.LoadFromFile(QString::fromStdString(path));
        Target.fill(Qt::gray);
        Outline = TracedOutline(kVertices, Picture.Width(), Picture.Height());
    }

    QSize Size() const { return {Picture.Width(), Picture.Height()}; }
    const QImage& Bitmap() {
        if (Picture.Bitmap().isNull()) {
            Canvas.Bind(Target, {0, 0}, QRect(0, 0, 1, 1));
            Picture.Draw(Canvas, 0, 0);
            Canvas.Release();
        }
        return Picture.Bitmap();
    }

    void DrawOurs(const TView& view, bool overlay) { DrawOn(Canvas, view, overlay); }

    void DrawOn(TCanvas& canvas, const TView& view, bool overlay) {
        Bitmap();
        canvas.Bind(Target, {0, 0}, Target.rect());
        canvas.Draw(view, &Picture);
        if (overlay) {
            // The vertices where the view shows them, as the paint handler maps them.
            TPolygonPoints points;
            for (const TPoint& p : Outline) {
                points.Append(view.AreaPixel(p));
            }
            TOn on;
            PaintOverlay(canvas, nullptr, points, {on, on, on});
        }
        canvas.Release();
    }

    void DrawWithQPainter(const TView& view, bool overlay) {
        QPainter painter(&Target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(
            QTransform::fromScale(view.Zoom, view.Zoom).translate(-view.Left, -view.Top));
        painter.drawImage(0, 0, Bitmap());
        if (overlay) {
            painter.resetTransform();
            QPolygon polygon;
            polygon.reserve(static_cast<qsizetype>(Outline.size()));
            for (const TPoint& p : Outline) {
                const TPoint at = view.AreaPixel(p);
                polygon.append(QPoint(at.X, at.Y));
            }
            painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::yellow);
            painter.drawPolygon(polygon, Qt::OddEvenFill);
        }
    }

    // The part of the picture in view, scaled smoothly to the size it is shown at, then
    // copied in: what a viewer that scales with Qt's averaging does for each new view.
    void DrawWithScaled(const TView& view) {
        const QImage& image = Bitmap();
        const QRectF seen(view.Left, view.Top, kWidth / view.Zoom, kHeight / view.Zoom);
        const QRect part = seen.toAlignedRect() & image.rect();
        const QImage source(image.constBits() + part.top() * image.bytesPerLine() + part.left() * 4,
                            part.width(), part.height(), image.bytesPerLine(), image.format());
        const QSize shown(std::max(1, int(std::lround(part.width() * view.Zoom))),
                          std::max(1, int(std::lround(part.height() * view.Zoom))));
        const QImage scaled = source.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Canvas.Bind(Target, {0, 0}, Target.rect());
        Canvas.CopyImage(0, 0, scaled);
        Canvas.Release();
    }
};

struct TZoomCase {
    const char* Label;
    const char* Key;
};

TView Centred(QSize image, double zoom) {
    TView view;
    view.Zoom = zoom;
    view.Left = std::max(0.0, (image.width() - kWidth / zoom) / 2);
    view.Top = std::max(0.0, (image.height() - kHeight / zoom) / 2);
    if (zoom == 1.0) {
        view.Left = std::floor(view.Left);
        view.Top = std::floor(view.Top);
    }
    return view;
}

TView Fitted(QSize image) {
    TView view;
    view.Zoom = std::min(double(kWidth) / image.width(), double(kHeight) / image.height());
    return view;
}

// A case that draws, without the overlay, the other of two views each time, so that every
// draw shows a view the last one did not.
std::function<void()> Alternating(TZoomScene* scene, TView first, TView second) {
    return [scene, first, second, odd = false]() mutable {
        odd = !odd;
        scene->DrawOn(scene->Moving, odd ? second : first, false);
    };
}

// The bytes a zoomed-out view reads from the level just finer than its zoom: the part of the
// picture in view, a quarter of it for every halving. Kept as a level is, 4 bytes a pixel.
std::size_t LevelBytesInView(QSize image, const TView& view) {
    const int level = LevelForZoom(view.Zoom);
    const double width = std::min(double(image.width()), kWidth / view.Zoom);
    const double height = std::min(double(image.height()), kHeight / view.Zoom);
    return std::size_t(std::ceil(std::ldexp(width, -level)) *
                       std::ceil(std::ldexp(height, -level))) *
           4;
}

// What memory alone allows a first zoomed-out paint: the same bytes read into sums (by one
// thread, or by two, each half, as the draw splits a large view) and copied.
struct TMemoryScene {
    std::vector<std::uint64_t> From;
    std::vector<std::uint64_t> To;

    explicit TMemoryScene(std::size_t bytes)
        : From(bytes / 8, 0x0101010101010101u), To(bytes / 8, 0) {}

    static std::uint64_t Sum(const std::uint64_t* from, std::size_t count) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += from[i];
        }
        return sum;
    }

    void Read(int threads) {
        const std::size_t half = threads > 1 ? From.size() / 2 : From.size();
        std::uint64_t other = 0;
        std::thread second;
        if (threads > 1) {
            second = std::thread(
                [this, half, &other] { other = Sum(From.data() + half, From.size() - half); });
        }
        std::uint64_t sum = Sum(From.data(), half);
        if (second.joinable()) {
            second.join();
        }
        benchmark::DoNotOptimize(sum + other);
    }

    void Copy() {
        std::memcpy(To.data(), From.data(), From.size() * 8);
        benchmark::DoNotOptimize(To.data());
    }
};

std::string Percent(double zoom) {
    return std::to_string(int(std::lround(zoom * 100))) + " %";
}

} // namespace

void AddZoomRows(TTable& table, const std::vector<TZoomPhoto>& photos, const std::string& copy) {
    static std::vector<std::unique_ptr<TZoomScene>> scenes;
    TGroup alone{"zoomed view of a 1920x1080 area, repainted, picture alone",
                 {"bare copy", "QPainter smooth drawImage", "QImage::scaled smooth"},
                 {}};
    TGroup changed{"zoomed view, first paint after the view moved by half a pixel",
                   {"ours, repainted", "QPainter smooth drawImage", "QImage::scaled smooth"},
                   {}};
    TGroup panned{"zoomed view, panned by 16 pixels",
                  {"ours, repainted", "ours, moved by half a pixel", "QPainter smooth drawImage"},
                  {}};
    TGroup filled{"zoomed view, repainted, 10 000 vertices connected and filled",
                  {"ours, picture alone", "QPainter smooth drawImage + polygon"},
                  {}};
    TGroup bound{"zoomed view, first paint after the view moved, beside memory alone",
                 {"reading its level's bytes in view", "the same, 2 threads", "copying them"},
                 {}};
    TGroup first{"first fitted view, its level made", {"QImage::scaled smooth", "ours, kept"}, {}};
    TGroup memory{"kept for zoomed-out views, share of the decoded picture", {"a third"}, {}, "%"};
    for (const TZoomPhoto& photo : photos) {
        std::cerr << "measuring what the zoomed views of " << photo.Path << " keep\n";
        scenes.push_back(std::make_unique<TZoomScene>(photo.Path));
        TZoomScene* scene = scenes.back().get();
        const QSize image = scene->Size();
        const TView views[] = {Fitted(image), Centred(image, 1.0 / 3.0), Centred(image, 1.0),
                               Centred(image, 8.0)};
        const char* names[] = {"fit", "33", "100", "800"};
        for (std::size_t i = 0; i < std::size(views); ++i) {
            const TView view = views[i];
            const std::string key = "zoom/" + photo.Name + "/" + names[i];
            const std::string label =
                photo.Name + ", " +
                (i == 0 ? "fit (" + Percent(view.Zoom) + ")" : Percent(view.Zoom));
            // Each repaint case paints an area of its own, as one window would: what another
            // case drew between its repetitions is not in the way.
            const auto area = std::make_shared<TCanvas>();
            const std::string ours = table.Case(
                key + "/ours", [scene, view, area] { scene->DrawOn(*area, view, false); });
            const std::string qpainter = table.Case(
                key + "/qpainter", [scene, view] { scene->DrawWithQPainter(view, false); });
            const std::string scaled =
                table.Case(key + "/scaled", [scene, view] { scene->DrawWithScaled(view); });
            alone.Rows.push_back({label, ours, {copy, qpainter, scaled}});
            // Every draw a view the last one did not show: moved by half an area pixel, the
            // picture falls differently on every area pixel.
            TView half = view;
            half.Left += 0.5 / view.Zoom;
            const std::string moved =
                table.Case(key + "/ours-moved", Alternating(scene, view, half));
            changed.Rows.push_back({label, moved, {ours, qpainter, scaled}});
            if (view.Zoom < 0.5) {
                const std::size_t bytes = LevelBytesInView(image, view);
                auto reads = std::make_shared<TMemoryScene>(bytes);
                const std::string read =
                    table.Case(key + "/read-level", [reads] { reads->Read(1); });
                const std::string read2 =
                    table.Case(key + "/read-level-2", [reads] { reads->Read(2); });
                const std::string copied =
                    table.Case(key + "/copy-level", [reads] { reads->Copy(); });
                bound.Rows.push_back({label + ", " + std::to_string(bytes / (1000 * 1000)) + " MB",
                                      moved,
                                      {read, read2, copied}});
            }
            TView pan = view;
            pan.Left += 16 / view.Zoom;
            const std::string pans =
                table.Case(key + "/ours-panned", Alternating(scene, view, pan));
            panned.Rows.push_back({label, pans, {ours, moved, qpainter}});
            const auto filledArea = std::make_shared<TCanvas>();
            const std::string oursFilled =
                table.Case(key + "/ours-filled",
                           [scene, view, filledArea] { scene->DrawOn(*filledArea, view, true); });
            const std::string qpainterFilled = table.Case(
                key + "/qpainter-filled", [scene, view] { scene->DrawWithQPainter(view, true); });
            filled.Rows.push_back({label, oursFilled, {ours, qpainterFilled}});
        }
        // The first fit: its level made afresh each time, as at the first key press.
        const TView fit = views[0];
        const std::string made = table.Case("zoom/" + photo.Name + "/first-fit", [scene, fit] {
            TPyramid levels;
            TCanvas canvas;
            const QImage& bitmap = scene->Bitmap();
            canvas.Bind(scene->Target, {0, 0}, scene->Target.rect());
            canvas.DrawImage(fit, bitmap, &levels);
            canvas.Release();
        });
        const std::string whole = table.Case("zoom/" + photo.Name + "/first-fit-scaled", [scene] {
            const QImage& bitmap = scene->Bitmap();
            const QImage scaled = bitmap.scaled(QSize(kWidth, kHeight), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation);
            benchmark::DoNotOptimize(scaled.constBits());
        });
        first.Rows.push_back(
            {photo.Name + ", fit", made, {whole, "zoom/" + photo.Name + "/fit/ours"}});
        // What the window keeps once it has shown the fit: the level it shows and the fit's
        // pixels; then every level within a third, as zooming out step by step makes them.
        // Measured on a copy of the scene that goes before the cases run.
        TZoomScene probe(photo.Path);
        probe.DrawOurs(fit, false);
        const double bytes = double(probe.Bitmap().sizeInBytes());
        const TPyramid& kept = probe.Picture.Pyramid();
        const std::string key = "zoom/" + photo.Name + "/memory";
        table.Measured(key + "/fit", {100.0 * double(kept.Bytes()) / bytes});
        table.Measured(key + "/view",
                       {100.0 * double(TCanvasForTesting::ViewBytes(probe.Canvas)) / bytes});
        const int atFit = TPyramidForTesting::Built(kept);
        // Every level there can be: each zoom from 50 % down halving the one before.
        for (int k = 1; k <= 16; ++k) {
            TView smaller;
            smaller.Zoom = std::ldexp(1.0, -k);
            probe.DrawOurs(smaller, false);
        }
        table.Measured(key + "/all", {100.0 * double(kept.Bytes()) / bytes});
        table.Measured("zoom/third", {100.0 / 3.0});
        memory.Rows.push_back(
            {photo.Name + ", levels at the fit (" + std::to_string(atFit) + " levels)",
             key + "/fit",
             {"zoom/third"}});
        memory.Rows.push_back({photo.Name + ", all levels (" +
                                   std::to_string(TPyramidForTesting::Built(kept)) + " levels)",
                               key + "/all",
                               {"zoom/third"}});
        memory.Rows.push_back(
            {photo.Name + ", the view's pixels at the fit", key + "/view", {"zoom/third"}});
    }
    table.Add(std::move(alone));
    table.Add(std::move(changed));
    table.Add(std::move(bound));
    table.Add(std::move(panned));
    table.Add(std::move(filled));
    table.Add(std::move(first));
    table.Add(std::move(memory));
}

} // namespace bench
