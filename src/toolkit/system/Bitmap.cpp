#include "Bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void Free(void* pixels) {
    std::free(pixels);
}

} // namespace

std::uint64_t BitmapBytes(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const std::uint64_t rowBits = std::uint64_t(width) * std::uint64_t(depth);
    // QImage counts a row's bits in an int.
    if (rowBits + 31 > std::uint64_t(std::numeric_limits<int>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const std::uint64_t bytesPerLine = ((rowBits + 31) / 32) * 4;
    const std::uint64_t bytes = bytesPerLine * std::uint64_t(height);
    if (bytes > std::uint64_t(std::numeric_limits<qsizetype>::max()) ||
        bytes > std::uint64_t(std::numeric_limits<std::size_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return bytes;
}

QImage NewBitmap(int width, int height, QImage::Format format) {
    const std::uint64_t bytes = BitmapBytes(width, height, format);
    if (bytes == 0 || bytes == std::numeric_limits<std::uint64_t>::max()) {
        return {};
    }
    const std::uint64_t bytesPerLine = bytes / std::uint64_t(height);
    // No huge pages asked for. A huge page's first touch is cheap only while the machine still
    // holds its memory; under a hypervisor that takes free memory back (a balloon's free page
    // reporting), a fresh process's huge pages took several times as long as small pages'
    // faults. The decode makes small pages ready in batches instead (PrepareForWriting).
    auto* pixels = static_cast<uchar*>(std::calloc(std::size_t(bytes), 1));
    if (pixels == nullptr) {
        return {};
    }
    QImage image(pixels, width, height, qsizetype(bytesPerLine), format, Free, pixels);
    if (image.isNull()) {
        // QImage refused the buffer and so never takes it over.
        Free(pixels);
    }
    return image;
}
