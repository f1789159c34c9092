#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <set>
#include <string>
#include <utility>

// Small helpers for tests that check what was drawn, pixel by pixel.
namespace pixels {

inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kGrey = 0xFF808080;

inline QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

using TPixelSet = std::set<std::pair<int, int>>;

inline TPixelSet Where(const QImage& image, QRgb colour) {
    TPixelSet found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) == (colour | 0xFF000000u)) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

inline int Count(const QImage& image, QRgb colour) {
    return static_cast<int>(Where(image, colour).size());
}

// The rows of a pixel set as text, for readable failures: "x..x" runs per row.
inline std::string Picture(const TPixelSet& set, int width, int height) {
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            text += set.count({x, y}) ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

} // namespace pixels
