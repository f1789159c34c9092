#include "Inputs.h"

#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace bench {

namespace {

// Value noise: a grid of random values, smoothly interpolated.
class TNoise {
public:
    TNoise(int cells, std::mt19937& random) : Cells(cells) {
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        Values.resize(std::size_t(cells + 2) * std::size_t(cells + 2));
        for (float& v : Values) {
            v = value(random);
        }
    }
    // u, v in [0, 1].
    float At(float u, float v) const {
        const float x = u * float(Cells);
        const float y = v * float(Cells);
        const int ix = std::min(int(x), Cells);
        const int iy = std::min(int(y), Cells);
        const float fx = Smooth(x - float(ix));
        const float fy = Smooth(y - float(iy));
        const float top = Mix(Get(ix, iy), Get(ix + 1, iy), fx);
        const float bottom = Mix(Get(ix, iy + 1), Get(ix + 1, iy + 1), fx);
        return Mix(top, bottom, fy);
    }

private:
    int Cells;
    std::vector<float> Values;

    float Get(int x, int y) const { return Values[std::size_t(y) * std::size_t(Cells + 2) + x]; }
    static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    static float Mix(float a, float b, float t) { return a + (b - a) * t; }
};

} // namespace

QImage MakePhotoLike(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    // Broad shapes, medium detail and fine grain for each channel.
    std::vector<TNoise> layers;
    const int cells[] = {3, 11, 47, 240};
    for (int channel = 0; channel < 3; ++channel) {
        for (int c : cells) {
            layers.emplace_back(c, random);
        }
    }
    const float weights[] = {0.55f, 0.25f, 0.12f, 0.08f};
    std::normal_distribution<float> grain(0.0f, 3.0f);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float v = float(y) / float(height);
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width);
            int rgb[3];
            for (int channel = 0; channel < 3; ++channel) {
                float level = 0.0f;
                for (std::size_t i = 0; i < 4; ++i) {
                    level += weights[i] * layers[std::size_t(channel) * 4 + i].At(u, v);
                }
                // Light from the top, as outdoors.
                level = level * (1.1f - 0.4f * v) * 255.0f + grain(random);
                rgb[channel] = std::clamp(int(level), 0, 255);
            }
            row[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

bool WriteJpeg(const QImage& image, const QString& path) {
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

QImage ReadAsRgb32(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        return image;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

std::vector<TPoint> TracedOutline(std::size_t count, int width, int height) {
    std::vector<TPoint> outline(count);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double radius = 0.34 * std::min(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * double(i) / double(count);
        // Five lobes, some smaller bumps and a little waver: at least 0.55 of the radius.
        const double r =
            radius * (1.0 + 0.25 * std::sin(5.0 * angle) + 0.12 * std::sin(13.0 * angle + 1.0) +
                      0.08 * std::sin(41.0 * angle + 2.0));
        outline[i] = {static_cast<std::int32_t>(std::lround(cx + 1.5 * r * std::cos(angle))),
                      static_cast<std::int32_t>(std::lround(cy + r * std::sin(angle)))};
    }
    return outline;
}

std::vector<TPoint> RandomVertices(std::size_t count, int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> x(0, width - 1);
    std::uniform_int_distribution<std::int32_t> y(0, height - 1);
    std::vector<TPoint> vertices(count);
    for (TPoint& p : vertices) {
        p.X = x(random);
        p.Y = y(random);
    }
    return vertices;
}

} // namespace bench
