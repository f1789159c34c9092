/*
 * Makes zero-filled pixel buffers and hands them to QImage together with the function that frees
 * them. The size is worked out first, with values set apart for empty and unrepresentable sizes;
 * then the buffer comes from calloc or, for large bitmaps on Linux, from an anonymous mapping.
 * From then on the QImage owns the buffer and releases it through the cleanup function.
 */
#include "Bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

void Free(void* pixels) {
    std::free(pixels);
}

#if defined(Q_OS_LINUX)

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// What munmap needs: the start and length of the whole mapping, which the aligned pixel pointer
// alone cannot give.
struct TMapping {
    void* Base;
    std::size_t Length;
};

void Unmap(void* info) {
    auto* mapping = static_cast<TMapping*>(info);
    munmap(mapping->Base, mapping->Length);
    delete mapping;
}

uchar* Allocate(std::size_t bytes, QImageCleanupFunction& cleanup, void*& cleanupInfo) {
    if (bytes < kHugePage) {
        cleanup = Free;
        return static_cast<uchar*>(std::calloc(bytes, 1));
    }
    // One huge page extra, because rounding the start up skips at most 2 MiB less one byte, so the
    // bitmap still fits behind it. A base at 3 MiB, say, gives pixels at 4 MiB.
    const std::size_t length = bytes + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    auto* aligned = reinterpret_cast<uchar*>((address + kHugePage - 1) & ~(kHugePage - 1));
    madvise(aligned, bytes, MADV_HUGEPAGE); // a hint: where it is refused, pages stay small
    auto* mapping = new (std::nothrow) TMapping{base, length};
    if (mapping == nullptr) {
        munmap(base, length);
        return nullptr;
    }
    cleanup = Unmap;
    cleanupInfo = mapping;
    return aligned;
}

#else

uchar* Allocate(std::size_t bytes, QImageCleanupFunction& cleanup, void*&) {
    cleanup = Free;
    return static_cast<uchar*>(std::calloc(bytes, 1));
}

#endif

} // namespace

// Gives 0 for an empty size and the largest 64-bit value for one that cannot be represented;
// callers must check for both.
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
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words
    // or 12 bytes. With the row bounded above, the product with the height cannot overflow 64
    // bits.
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
    QImageCleanupFunction cleanup = nullptr;
    void* cleanupInfo = nullptr;
    uchar* pixels = Allocate(std::size_t(bytes), cleanup, cleanupInfo);
    if (pixels == nullptr) {
        return {};
    }
    // Buffers from calloc leave the info unset; Free then gets the pixel pointer itself.
    if (cleanupInfo == nullptr) {
        cleanupInfo = pixels;
    }
    QImage image(pixels, width, height, qsizetype(bytesPerLine), format, cleanup, cleanupInfo);
    if (image.isNull()) {
        // QImage refused the buffer and so never takes it over.
        cleanup(cleanupInfo);
    }
    return image;
}
