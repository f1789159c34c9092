#pragma once

#include "toolkit/Types.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// A photograph of `width` x `height` pixels made from a smaller one: its middle part of the
// same shape, scaled up smoothly, with fine grain added as a camera's sensor adds it, so that
// the result compresses and decodes like a large photograph rather than like a blur.
QImage MakePhotoFrom(const QImage& source, int width, int height, std::uint32_t seed);

// Writes the picture as a JPEG as cameras do: quality 90, colour at half resolution both ways
// (4:2:0), one scan. False when it could not be written.
bool WriteJpeg(const QImage& image, const QString& path);

// The picture decoded from the file, as 32-bit RGB; a null image when it cannot be read.
QImage ReadAsRgb32(const QString& path);

// What a user traces around an object: a closed contour of `count` vertices around the
// centre of the area, wobbly but never crossing itself (every vertex lies at a larger angle
// than the one before, at a radius that stays positive).
std::vector<TPoint> TracedOutline(std::size_t count, int width, int height);

// `count` vertices spread uniformly over the area; joined in order they cross themselves
// again and again.
std::vector<TPoint> RandomVertices(std::size_t count, int width, int height, std::uint32_t seed);

} // namespace bench
