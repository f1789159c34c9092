#include "Pixels.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/Pyramid.h"
#include "toolkit/draw/View.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace pixels;

namespace {

constexpr QRgb kBackground = 0xFF123456;

TView View(double zoom, double left = 0.0, double top = 0.0) {
    TView view;
    view.Zoom = zoom;
    view.Left = left;
    view.Top = top;
    return view;
}

QImage Noise(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = random() | 0xFF000000u;
        }
    }
    return image;
}

QImage Checkerboard(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu);
        }
    }
    return image;
}

// The same grey picture as 8-bit indexed through `table` and as 32-bit pixels.
QImage Indexed(const QImage& grey, const QList<QRgb>& table) {
    QImage image(grey.size(), QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            image.setPixel(x, y, qRed(grey.pixel(x, y)));
        }
    }
    return image;
}

QList<QRgb> GreyTable(bool inverted) {
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) {
        const int v = inverted ? 255 - i : i;
        table.append(qRgb(v, v, v));
    }
    return table;
}

QImage Greys(int width, int height, std::uint32_t seed) {
    QImage image = Noise(width, height, seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = qRed(image.pixel(x, y));
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

// A target of the given size filled with the background, the image drawn into its clip, by
// a fresh canvas or by the one given, which may keep what it drew before.
QImage Drawn(const QImage& image, const TView& view, QSize size, QRect clip = {},
             TPyramid* pyramid = nullptr, QPoint origin = {}, TCanvas* kept = nullptr) {
    QImage target = Filled(size.width(), size.height(), kBackground);
    TCanvas fresh;
    TCanvas& canvas = kept != nullptr ? *kept : fresh;
    canvas.Bind(target, origin, clip.isNull() ? QRect(-origin, size) : clip);
    canvas.DrawImage(view, image, pyramid);
    canvas.Release();
    return target;
}

int Channel(QRgb pixel, int channel) {
    return int(pixel >> (8 * channel)) & 0xFF;
}

// The picture pixels an area pixel covers at zoom 1/2^k from the corner, averaged.
QRgb BoxAverage(const QImage& image, int scale, int x, int y) {
    int sums[3] = {};
    int count = 0;
    for (int py = y * scale; py < std::min(image.height(), (y + 1) * scale); ++py) {
        for (int px = x * scale; px < std::min(image.width(), (x + 1) * scale); ++px) {
            for (int c = 0; c < 3; ++c) {
                sums[c] += Channel(image.pixel(px, py), c);
            }
            ++count;
        }
    }
    QRgb average = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        average |= QRgb((sums[c] + count / 2) / count) << (8 * c);
    }
    return average;
}

int Difference(QRgb a, QRgb b) {
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        most = std::max(most, std::abs(Channel(a, c) - Channel(b, c)));
    }
    return most;
}

TEST(ZoomedDrawing, OnePixelCheckerboardZoomedOutIsFlatGrey) {
    // Every level of a checkerboard is flat grey, 127.5 rounded; averaging any of them
    // again can only round once more, so no area pixel may stray more than a level.
    const QImage board = Checkerboard(96, 96);
    for (const double zoom : {0.5, 1.0 / 3.0, 0.25, 0.3, 0.1}) {
        SCOPED_TRACE(zoom);
        const QImage drawn = Drawn(board, View(zoom), {60, 60});
        const int shown = int(std::ceil(96 * zoom - 0.5));
        for (int y = 0; y < shown; ++y) {
            for (int x = 0; x < shown; ++x) {
                ASSERT_LE(Difference(At(drawn, x, y), 0xFF808080u), 1) << x << "," << y;
            }
        }
    }
}

TEST(ZoomedDrawing, ZoomedOutByPowersOfTwoEachAreaPixelIsTheAverageOfThePictureUnderIt) {
    // Odd sizes leave a last row and column that stand for fewer picture pixels at every
    // level. 1 x N and N x 1 pictures have no second column or row at all. The smallest
    // get no level within their third, and are averaged from the picture itself.
    const QSize sizes[] = {{64, 48}, {71, 47}, {135, 99}, {7, 5},  {3, 5},
                           {1, 9},   {9, 1},   {1, 1},    {33, 65}};
    for (const QSize size : sizes) {
        const QImage picture = Noise(size.width(), size.height(), 7u + std::uint32_t(size.width()));
        for (const int scale : {2, 4, 8, 64}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         " at 1/" + std::to_string(scale));
            TPyramid pyramid;
            const QImage drawn = Drawn(picture, View(1.0 / scale), {70, 50}, {}, &pyramid);
            EXPECT_LE(pyramid.Bytes(), std::uint64_t(picture.sizeInBytes()) / 3);
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 70; ++x) {
                    // An area pixel is drawn when its centre lies on the picture.
                    const bool shown =
                        (x + 0.5) * scale < size.width() && (y + 0.5) * scale < size.height();
                    if (!shown) {
                        ASSERT_EQ(At(drawn, x, y), kBackground) << x << "," << y;
                    } else {
                        ASSERT_LE(Difference(At(drawn, x, y), BoxAverage(picture, scale, x, y)), 1)
                            << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ZoomedDrawing, ZoomedInEachPicturePixelIsASharpSquareWhereTheViewMapsIt) {
    const QImage picture = Noise(20, 15, 3u);
    struct TCase {
        const char* Name;
        TView View;
    };
    const TCase cases[] = {
        {"800 %", View(8.0, 2.0, 3.0)},
        {"800 %, moved by parts of a pixel", View(8.0, 2.375, 3.625)},
        {"100 %, moved by half a pixel", View(1.0, 0.5, 1.5)},
        {"150 %", View(1.5, 0.25, 0.0)},
        {"300 % left of and above the picture", View(3.0, -2.5, -1.25)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage drawn = Drawn(picture, c.View, {64, 48});
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The picture pixel under the area pixel's centre.
                const int px = int(std::floor((x + 0.5) / c.View.Zoom + c.View.Left));
                const int py = int(std::floor((y + 0.5) / c.View.Zoom + c.View.Top));
                const bool on = px >= 0 && py >= 0 && px < 20 && py < 15;
                ASSERT_EQ(At(drawn, x, y), on ? At(picture, px, py) : kBackground) << x << "," << y;
            }
        }
    }
    // At 800 % a picture pixel is an 8 x 8 square round the area pixel showing its centre.
    const TView view = View(8.0, 2.375, 3.625);
    const TPoint pixel{6, 7};
    const QImage drawn = Drawn(picture, view, {64, 48});
    const TPixelSet square = Where(drawn, At(picture, pixel.X, pixel.Y));
    ASSERT_EQ(square.size(), 64u);
    const int left = square.begin()->first;
    const int top = square.begin()->second;
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            EXPECT_EQ(square.count({left + dx, top + dy}), 1u) << dx << "," << dy;
        }
    }
    // (x + 0.5) / 8 + 2.375 falls in [6, 7) for x from 29 to 36; (y + 0.5) / 8 + 3.625 in
    // [7, 8) for y from 27 to 34. Its centre, ((6.5 - 2.375) * 8, (7.5 - 3.625) * 8), is on
    // area pixel (33, 31).
    EXPECT_EQ(left, 29);
    EXPECT_EQ(top, 27);
    EXPECT_EQ(square.count({33, 31}), 1u);
}

TEST(ZoomedDrawing, UnscaledViewIsTheSameBytesAsCopyImage) {
    const QImage colour = Noise(30, 20, 5u);
    const QImage indexed = Indexed(Greys(30, 20, 6u), GreyTable(true));
    for (const QImage& picture : {colour, indexed}) {
        SCOPED_TRACE(picture.format());
        QImage copied = Filled(25, 25, kBackground);
        TCanvas canvas;
        canvas.Bind(copied, {0, 0}, copied.rect());
        canvas.CopyImage(-4, -3, picture);
        canvas.Release();
        const QImage drawn = Drawn(picture, View(1.0, 4.0, 3.0), {25, 25});
        EXPECT_EQ(drawn, copied);
        // Area pixel (x, y) is picture pixel (x + 4, y + 3), as its own colour, opaque; the
        // picture ends at the area's row 17.
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 25; ++x) {
                const bool on = x + 4 < 30 && y + 3 < 20;
                ASSERT_EQ(At(drawn, x, y),
                          on ? picture.pixel(x + 4, y + 3) | 0xFF000000u : kBackground)
                    << x << "," << y;
            }
        }
    }
}

// The picture as drawn from its level 2^-k: each pixel the mean of its block of 2^k x 2^k
// (fewer at the last row and column), in double precision.
std::vector<double> BlockMeans(const QImage& image, int k, int channel) {
    const int w = image.width();
    const int h = image.height();
    const int block = 1 << k;
    std::vector<double> means(std::size_t(w) * std::size_t(h));
    for (int by = 0; by < h; by += block) {
        for (int bx = 0; bx < w; bx += block) {
            double sum = 0.0;
            int count = 0;
            for (int y = by; y < std::min(h, by + block); ++y) {
                for (int x = bx; x < std::min(w, bx + block); ++x) {
                    sum += Channel(image.pixel(x, y), channel);
                    ++count;
                }
            }
            for (int y = by; y < std::min(h, by + block); ++y) {
                for (int x = bx; x < std::min(w, bx + block); ++x) {
                    means[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum / count;
                }
            }
        }
    }
    return means;
}

// What an area pixel covers of the picture, [a / zoom + offset, (a + 1) / zoom + offset) each
// way, cut to the picture, averaged over the part covered, in double precision: of `means`,
// the picture's values of one channel row by row.
double ExactAverage(const std::vector<double>& means, QSize size, const TView& view, int x, int y) {
    const double x0 = std::max(0.0, x / view.Zoom + view.Left);
    const double x1 = std::min(double(size.width()), (x + 1) / view.Zoom + view.Left);
    const double y0 = std::max(0.0, y / view.Zoom + view.Top);
    const double y1 = std::min(double(size.height()), (y + 1) / view.Zoom + view.Top);
    double sum = 0.0;
    double area = 0.0;
    for (int py = int(std::floor(y0)); py < int(std::ceil(y1)); ++py) {
        const double h = std::min(y1, py + 1.0) - std::max(y0, double(py));
        for (int px = int(std::floor(x0)); px < int(std::ceil(x1)); ++px) {
            const double w = (std::min(x1, px + 1.0) - std::max(x0, double(px))) * h;
            sum += w * means[std::size_t(py) * std::size_t(size.width()) + std::size_t(px)];
            area += w;
        }
    }
    return sum / area;
}

TEST(ZoomedDrawing, AtAnyZoomOutEachAreaPixelIsTheExactAverageOfWhatItCovers) {
    // Noise is the hardest case: neighbouring pixels as far apart as can be. Weights are
    // 128ths of an area pixel across and 256ths down, each at most half of that off, over at
    // most three level pixels each way: an area pixel may be 1 off the exact average of the
    // picture it covers at zooms from 50 % up. Below that it is drawn from the level 2^-k just
    // no smaller than the zoom, whose pixels are its blocks' means rounded once: 2 off the
    // exact average of those means.
    const QImage picture = Noise(413, 277, 23u);
    struct TCase {
        const char* Name;
        TView View;
        int Level; // the largest k with 2^-k at least the zoom
    };
    const TCase cases[] = {
        {"75 %, moved by parts of a pixel", View(0.75, 3.25, 1.5), 0},
        {"50 %, moved by parts of a pixel", View(0.5, 0.3, 0.6), 1},
        {"30 %", View(0.3, 0.0, 0.0), 1},
        {"30 %, moved by parts of a pixel", View(0.3, 10.7, 5.2), 1},
        {"1 / 3", View(1.0 / 3.0, 1.0, 2.0), 1},
        {"a fit, 1080 / 8160", View(1080.0 / 8160.0, 0.0, 0.0), 2},
        {"a fit, moved", View(1080.0 / 8160.0, 33.3, 17.9), 2},
        {"6 %", View(0.06, 5.5, 0.0), 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPyramid pyramid;
        const QImage drawn = Drawn(picture, c.View, {90, 80}, {}, &pyramid);
        const double allowed = c.Level == 0 ? 1.0 : 2.0;
        int shown = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const std::vector<double> means = BlockMeans(picture, c.Level, channel);
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 90; ++x) {
                    const double cx = (x + 0.5) / c.View.Zoom + c.View.Left;
                    const double cy = (y + 0.5) / c.View.Zoom + c.View.Top;
                    if (cx >= 413 || cy >= 277) {
                        ASSERT_EQ(At(drawn, x, y), kBackground) << x << "," << y;
                        continue;
                    }
                    ++shown;
                    const double exact = ExactAverage(means, picture.size(), c.View, x, y);
                    ASSERT_LE(std::abs(Channel(At(drawn, x, y), channel) - exact), allowed)
                        << x << "," << y << " channel " << channel;
                }
            }
        }
        EXPECT_GT(shown, 3 * 20 * 15);
    }
}

TEST(ZoomedDrawing, OnlyTheClipIsDrawnAndAsTheWholeAreaWouldBe) {
    const QImage picture = Noise(80, 60, 9u);
    const QRect clip(7, 5, 13, 11);
    for (const TView& view : {View(0.5, 3.0, 1.0), View(0.3, 2.5, 0.75), View(8.0, 1.5, 2.25),
                              View(1.0, 0.5, 0.0), View(1.0, 3.0, 2.0)}) {
        SCOPED_TRACE(view.Zoom);
        const QImage whole = Drawn(picture, view, {40, 30});
        // The canvas's origin moves the paint area within the image; the clip is the area's.
        const QPoint origin(3, 2);
        const QImage clipped = Drawn(picture, view, {45, 35}, clip, nullptr, origin);
        for (int y = 0; y < 35; ++y) {
            for (int x = 0; x < 45; ++x) {
                const QPoint area = QPoint(x, y) - origin;
                ASSERT_EQ(At(clipped, x, y),
                          clip.contains(area) ? At(whole, area.x(), area.y()) : kBackground)
                    << x << "," << y;
            }
        }
    }
}

// A whole window's view is drawn by two threads at once, a band of it by one: the same pixels.
TEST(ZoomedDrawing, AWholeViewIsTheSameAsItsBandsDrawnOneByOne) {
    const QImage picture = Noise(1500, 1000, 29u);
    for (const TView& view : {View(0.75, 3.3, 1.7), View(0.6, 0.0, 0.0), View(0.4, 2.5, 0.25)}) {
        SCOPED_TRACE(view.Zoom);
        TPyramid pyramid;
        const QImage whole = Drawn(picture, view, {1000, 700}, {}, &pyramid);
        QImage banded = Filled(1000, 700, kBackground);
        for (int top = 0; top < 700; top += 100) {
            TCanvas canvas;
            canvas.Bind(banded, {}, QRect(0, top, 1000, 100));
            canvas.DrawImage(view, picture, &pyramid);
            canvas.Release();
        }
        EXPECT_EQ(whole, banded);
    }
}

TEST(ZoomedDrawing, IndexedGreyPicturesDrawAsTheirPixelsDo) {
    // A size whose levels all take a quarter of the level before, 8-bit or 32-bit, so that
    // both pictures get the same levels within their third.
    const QImage grey = Greys(64, 32, 11u);
    QList<QRgb> tinted = GreyTable(false);
    for (int i = 0; i < 256; ++i) {
        tinted[i] = qRgb(i, 255 - i, i / 2);
    }
    const QList<QRgb> tables[] = {GreyTable(false), GreyTable(true), tinted};
    for (const QList<QRgb>& table : tables) {
        const QImage indexed = Indexed(grey, table);
        const QImage pixels = indexed.convertToFormat(QImage::Format_RGB32);
        for (const TView& view :
             {View(0.5), View(0.75, 0.5), View(0.3, 1.5, 2.25), View(0.05), View(4.0, 3.5)}) {
            SCOPED_TRACE(std::to_string(qGreen(table[0])) + " " + std::to_string(view.Zoom));
            TPyramid pyramid;
            EXPECT_EQ(Drawn(indexed, view, {30, 20}, {}, &pyramid), Drawn(pixels, view, {30, 20}));
            EXPECT_LE(pyramid.Bytes(), std::uint64_t(indexed.sizeInBytes()) / 3);
        }
    }
}

TEST(ZoomedDrawing, LevelsAreMadeAtTheFirstZoomedOutDrawThatNeedsThemAndKeptForTheirPicture) {
    const QImage picture = Noise(300, 200, 13u);
    TPyramid pyramid;
    Drawn(picture, View(1.0, 2.0, 0.0), {50, 50}, {}, &pyramid);
    Drawn(picture, View(8.0, 0.5, 0.5), {50, 50}, {}, &pyramid);
    Drawn(picture, View(1.0, 0.5, 0.0), {50, 50}, {}, &pyramid);
    EXPECT_EQ(TPyramidForTesting::Built(pyramid), 0);
    EXPECT_EQ(pyramid.Bytes(), 0u);

    // Only what the zoom needs: 40 % is drawn from the first level.
    Drawn(picture, View(0.4), {50, 50}, {}, &pyramid);
    EXPECT_EQ(TPyramidForTesting::Built(pyramid), 1);
    EXPECT_EQ(pyramid.Bytes(), 150u * 100u * 4u);
    Drawn(picture, View(0.001), {50, 50}, {}, &pyramid);
    EXPECT_LE(pyramid.Bytes(), std::uint64_t(picture.sizeInBytes()) / 3);
    // The level that zoom needs, 1 x 1, and none between.
    EXPECT_EQ(TPyramidForTesting::Built(pyramid), 2);
    EXPECT_EQ(pyramid.Bytes(), 150u * 100u * 4u + 4u);

    // Another picture through the same pyramid is drawn from its own levels.
    const QImage other = Noise(300, 200, 14u);
    EXPECT_EQ(Drawn(other, View(0.3), {50, 50}, {}, &pyramid), Drawn(other, View(0.3), {50, 50}));
}

// A level is made from the picture, however many finer levels there are: averaging a finer
// level's rounded pixels again rounds twice. In each 4 x 4 block here the 2 x 2 blocks sum to
// 6, 6, 4 and 4: the first level rounds them to 2, 2, 1 and 1, whose average, 1.5, rounds
// to 2, while the block's own, 20 / 16 = 1.25, is 1.
TEST(ZoomedDrawing, ALevelIsTheRoundedAverageOfThePictureNotOfAFinerLevel) {
    QImage picture(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int v = (y % 4 < 2 && y % 2 == 0) ? 2 : 1;
            picture.setPixel(x, y, qRgb(v, v, v));
        }
    }
    TPyramid pyramid;
    const QImage half = Drawn(picture, View(0.5), {16, 16}, {}, &pyramid);
    EXPECT_EQ(At(half, 0, 0), qRgb(2, 2, 2)) << "the first level: 6 / 4 rounded";
    EXPECT_EQ(At(half, 0, 1), qRgb(1, 1, 1));
    const QImage quarter = Drawn(picture, View(0.25), {8, 8}, {}, &pyramid);
    EXPECT_EQ(TPyramidForTesting::Built(pyramid), 2);
    EXPECT_EQ(Where(quarter, qRgb(1, 1, 1)).size(), 64u);
}

TEST(ZoomedDrawing, WithNoMemoryToSpareNoLevelIsMadeAndTheViewIsAveragedStill) {
    const QImage picture = Noise(64, 48, 19u);
    TPyramid pyramid;
    {
        // The level for 25 %, 16 x 12, takes 768 bytes.
        pyramid.Allow(512);
        TPyramid fresh;
        fresh.Allow(512);
        EXPECT_EQ(Drawn(picture, View(0.25), {16, 12}, {}, &pyramid),
                  Drawn(picture, View(0.25), {16, 12}, {}, &fresh));
        EXPECT_EQ(TPyramidForTesting::Built(pyramid), 0);
        const QImage drawn = Drawn(picture, View(0.25), {16, 12}, {}, &pyramid);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                ASSERT_LE(Difference(At(drawn, x, y), BoxAverage(picture, 4, x, y)), 1)
                    << x << "," << y;
            }
        }
    }
}

TEST(ZoomedDrawing, AViewKeptFromTheLastDrawIsRedrawnAsAFreshDrawWouldBe) {
    // Each step's view and clip, moved from the one before by whole area pixels (a pan)
    // or not at all (a repaint), or changed otherwise.
    struct TStep {
        const char* Name;
        double Zoom;
        QPoint Moved; // area pixels from the step before, at the same zoom
        QRect Clip;   // null: the whole area
    };
    const TStep steps[] = {
        {"first", 0.3, {}, {}},
        {"repainted", 0.3, {}, {}},
        {"a part repainted", 0.3, {}, QRect(10, 5, 20, 30)},
        {"panned right", 0.3, {5, 0}, {}},
        {"panned up and left", 0.3, {-13, -7}, {}},
        {"panned down", 0.3, {0, 9}, {}},
        {"panned within a part", 0.3, {3, 4}, QRect(10, 5, 20, 30)},
        {"the whole area again", 0.3, {}, {}},
        {"panned past all it showed, to the picture's right edge", 0.3, {100, 0}, {}},
        {"panned back, the edge further in", 0.3, {-10, 0}, {}},
        {"zoomed", 0.31, {}, {}},
        {"zoomed to another level", 0.2, {}, {}},
    };
    const QImage picture = Noise(400, 300, 17u);
    TPyramid kept;
    TCanvas area;
    TView view = View(0.3, 20.0, 30.0);
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        view.Left += step.Moved.x() / view.Zoom;
        view.Top += step.Moved.y() / view.Zoom;
        view.Zoom = step.Zoom;
        EXPECT_EQ(Drawn(picture, view, {80, 60}, step.Clip, &kept, {}, &area),
                  Drawn(picture, view, {80, 60}, step.Clip));
    }
    EXPECT_LE(TCanvasForTesting::ViewBytes(area), 80u * 60u * 4u);

    // Another picture through the same pyramid and view shows the new picture.
    const QImage other = Noise(400, 300, 18u);
    EXPECT_EQ(Drawn(other, view, {80, 60}, {}, &kept, {}, &area), Drawn(other, view, {80, 60}));
}

} // namespace
