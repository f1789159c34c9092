#include "toolkit/draw/ViewCache.h"

#include "Pixels.h"
#include "toolkit/draw/Canvas.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace pixels;

namespace {

constexpr QRgb kBackground = 0xFF123456;

void FillNoise(std::vector<std::uint32_t>& pixels, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::uint32_t& pixel : pixels) {
        pixel = random() | 0xFF000000u;
    }
}

// Pixels whose owner may change them behind the image's back: the image keeps its cacheKey,
// so a draw that copies what it kept still shows the old pixels, and one that reads the
// picture again shows the new ones.
struct TChangingPicture {
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 90;
    std::vector<std::uint32_t> Pixels = std::vector<std::uint32_t>(kWidth * kHeight);
    QImage Image{reinterpret_cast<uchar*>(Pixels.data()), kWidth, kHeight, kWidth * 4,
                 QImage::Format_RGB32};

    TChangingPicture() { FillNoise(Pixels, 1u); }
    void Change() { FillNoise(Pixels, 2u); }
};

QImage DrawnBy(TCanvas& canvas, const QImage& image, const TView& view, TPyramid* pyramid,
               QRect clip = QRect(0, 0, 64, 48)) {
    QImage target = Filled(64, 48, kBackground);
    canvas.Bind(target, {0, 0}, clip);
    canvas.DrawImage(view, image, pyramid);
    canvas.Release();
    return target;
}

// The benchmark's repaint of a fitted 100 MP picture drew anew every time another view of the
// same picture had been drawn between, as its other cases do: the picture kept one view for
// all who drew it. Each paint area now keeps its own.
TEST(ViewCache, ARepaintCopiesWhatTheAreaShowedThoughThePictureWasDrawnElsewhereMeanwhile) {
    TChangingPicture picture;
    TPyramid pyramid;
    TCanvas area;
    TCanvas elsewhere;
    const TView view = TView{0.75, 3.0, 2.0};
    const QImage first = DrawnBy(area, picture.Image, view, &pyramid);
    DrawnBy(elsewhere, picture.Image, TView{0.4}, &pyramid);
    DrawnBy(elsewhere, picture.Image, TView{0.75, 3.0 + 0.5 / 0.75, 2.0}, &pyramid);
    picture.Change();
    TCanvas fresh;
    ASSERT_NE(DrawnBy(fresh, picture.Image, view, &pyramid), first)
        << "a draw that reads the picture shows its new pixels";
    EXPECT_EQ(DrawnBy(area, picture.Image, view, &pyramid), first);
    EXPECT_EQ(DrawnBy(area, picture.Image, view, &pyramid, QRect(10, 5, 20, 17)),
              DrawnBy(fresh, first, TView{1.0}, nullptr, QRect(10, 5, 20, 17)))
        << "a part repainted";
}

// The fitted view of a 12240 x 8160 picture in a 1920 x 1080 area, drawn from its level for
// 25 %, 3060 x 2040 (here 8-bit, to keep the test small): its repaint copies what the area
// showed, and a pan keeps what both views show.
TEST(ViewCache, TheFitOfAHundredMegapixelPictureIsCopiedOnRepaint) {
    std::vector<std::uint8_t> bytes(std::size_t(3060) * 2040);
    std::mt19937 random(5u);
    for (std::uint8_t& byte : bytes) {
        byte = std::uint8_t(random());
    }
    TViewCache::TSource source;
    source.Level.Bits = bytes.data();
    source.Level.Stride = 3060;
    source.Level.Width = 3060;
    source.Level.Height = 2040;
    source.Level.Wide = false;
    source.Shift = 2;
    source.PictureWidth = 12240;
    source.PictureHeight = 8160;
    source.Key = 1;
    source.Serial = 1;
    const TView fit = TView::Fit({1920, 1080}, {12240, 8160});
    auto drawn = [&](TViewCache& cache, const TView& view) {
        QImage target = Filled(1920, 1080, kBackground);
        TRaster raster;
        raster.Bits = reinterpret_cast<std::uint32_t*>(target.bits());
        raster.Stride = target.bytesPerLine() / 4;
        raster.Right = 1920;
        raster.Bottom = 1080;
        cache.Draw(raster, view, source);
        return target;
    };
    TViewCache cache;
    const QImage first = drawn(cache, fit);
    const TView panned = fit.Scrolled({0.0, 16.0});
    std::vector<std::uint8_t> before = bytes;
    for (std::uint8_t& byte : bytes) {
        byte = std::uint8_t(255 - byte);
    }
    EXPECT_EQ(drawn(cache, fit), first);
    EXPECT_GT(cache.Bytes(), 0u);
    EXPECT_LE(cache.Bytes(), std::uint64_t(1620) * 1080 * 4) << "the part showing the picture";
    // Panned down by 16 area pixels: all but the last 16 rows were shown before.
    const QImage moved = drawn(cache, panned);
    for (int y = 0; y + 16 < 1064; y += 97) {
        for (int x = 0; x < 1620; x += 101) {
            ASSERT_EQ(At(moved, x, y), At(first, x, y + 16)) << x << "," << y;
        }
    }
    // Another level's pixels are never taken for these.
    source.Serial = 2;
    TViewCache another;
    EXPECT_EQ(drawn(cache, fit), drawn(another, fit));
    bytes = before;
    TViewCache fresh;
    EXPECT_EQ(drawn(fresh, fit), first) << "the level as it was, drawn afresh";
}

// A picture the canvas cannot draw from as it is (24-bit pixels here) is converted at its
// first draw and the conversion kept: later draws of other views show what was converted.
TEST(ViewCache, APictureOfAnotherFormatIsConvertedOnceForAllItsViews) {
    constexpr int kWidth = 100;
    constexpr int kHeight = 80;
    std::vector<uchar> bytes(std::size_t(kWidth) * 3 * kHeight);
    std::mt19937 random(9u);
    for (uchar& byte : bytes) {
        byte = uchar(random());
    }
    const QImage image(bytes.data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
    const QImage before = image.copy();
    TCanvas canvas;
    DrawnBy(canvas, image, TView{0.75, 1.0, 2.0}, nullptr);
    for (uchar& byte : bytes) {
        byte = uchar(255 - byte);
    }
    for (const TView& view :
         {TView{0.75, 1.5, 2.5}, TView{0.3}, TView{2.0, 4.5, 1.0}, TView{1.0, 3.0}}) {
        SCOPED_TRACE(view.Zoom);
        TCanvas fresh;
        EXPECT_EQ(DrawnBy(canvas, image, view, nullptr), DrawnBy(fresh, before, view, nullptr));
    }
    // Another picture is converted anew.
    const QImage other = image.copy();
    TCanvas fresh;
    EXPECT_EQ(DrawnBy(canvas, other, TView{0.3}, nullptr),
              DrawnBy(fresh, other, TView{0.3}, nullptr));
}

} // namespace
