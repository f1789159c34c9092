#include "Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace {

void Free(void* pixels) {
    std::free(pixels);
}

#if defined(Q_OS_LINUX)

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Below this a bitmap is left to fault in page by page as the decoder writes it: helper
// threads would cost more than they save.
constexpr std::size_t kFaultAhead = std::size_t{32} << 20;
constexpr std::size_t kHelpers = 4;

// Faults in [from, from + length) on the calling thread: the system backs each page with
// zeroed memory, and leaves a page that is there already as it is, whatever the decoder has
// written to it. Where the system cannot (before Linux 5.14) nothing happens, and the
// decoder faults the pages in itself.
void FaultIn([[maybe_unused]] uchar* from, [[maybe_unused]] std::size_t length) {
#if defined(MADV_POPULATE_WRITE)
    madvise(from, length, MADV_POPULATE_WRITE);
#endif
}

// A large bitmap is faulted in by helper threads while its first user (the decoder) already
// writes it. Left to the decoder alone, the first write to each page stops it while the
// system finds and clears a page, and on a virtual machine often while the host backs the
// page too: for a 100-megapixel photo that takes about as long as the decoding itself. The
// helpers take the huge pages in turn from the top, as the decoder goes, so they keep ahead
// of it; a page the decoder reaches first it simply faults in itself.
struct TMapping {
    void* Base;
    std::size_t Length;
    std::vector<std::thread> Helpers;

    void FaultAhead(uchar* pixels, std::size_t bytes) {
        for (std::size_t helper = 0; helper < kHelpers; ++helper) {
            auto work = [pixels, bytes, helper] {
                for (std::size_t at = helper * kHugePage; at < bytes; at += kHelpers * kHugePage) {
                    FaultIn(pixels + at, std::min(kHugePage, bytes - at));
                }
            };
            try {
                Helpers.emplace_back(work);
            } catch (const std::system_error&) {
                return; // no more threads to be had: the decoder faults the rest itself
            }
        }
    }
};

void Unmap(void* info) {
    auto* mapping = static_cast<TMapping*>(info);
    for (std::thread& helper : mapping->Helpers) {
        helper.join();
    }
    munmap(mapping->Base, mapping->Length);
    delete mapping;
}

uchar* Allocate(std::size_t bytes, QImageCleanupFunction& cleanup, void*& cleanupInfo) {
    if (bytes < kHugePage) {
        cleanup = Free;
        return static_cast<uchar*>(std::calloc(bytes, 1));
    }
    const std::size_t length = bytes + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    auto* aligned = reinterpret_cast<uchar*>((address + kHugePage - 1) & ~(kHugePage - 1));
    madvise(aligned, bytes, MADV_HUGEPAGE); // a hint: where it is refused, pages stay small
    auto* mapping = new (std::nothrow) TMapping{base, length, {}};
    if (mapping == nullptr) {
        munmap(base, length);
        return nullptr;
    }
#if defined(MADV_POPULATE_WRITE)
    if (bytes >= kFaultAhead) {
        mapping->FaultAhead(aligned, bytes);
    }
#endif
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

QImage NewBitmap(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const std::uint64_t rowBits = std::uint64_t(width) * std::uint64_t(depth);
    const std::uint64_t bytesPerLine = ((rowBits + 31) / 32) * 4;
    if (bytesPerLine > std::uint64_t(std::numeric_limits<int>::max())) {
        return {};
    }
    const std::uint64_t bytes = bytesPerLine * std::uint64_t(height);
    if (bytes > std::uint64_t(std::numeric_limits<qsizetype>::max()) ||
        bytes > std::uint64_t(std::numeric_limits<std::size_t>::max())) {
        return {};
    }
    QImageCleanupFunction cleanup = nullptr;
    void* cleanupInfo = nullptr;
    uchar* pixels = Allocate(std::size_t(bytes), cleanup, cleanupInfo);
    if (pixels == nullptr) {
        return {};
    }
    if (cleanupInfo == nullptr) {
        cleanupInfo = pixels;
    }
    return QImage(pixels, width, height, qsizetype(bytesPerLine), format, cleanup, cleanupInfo);
}
