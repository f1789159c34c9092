/*
 * Works out a picture's memory budget from what the system reports at each call, unless a nonzero
 * fixed limit is stored in an atomic shared by all callers.
 */
#include "PictureMemory.h"

#include "toolkit/system/Memory.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::uint64_t> Override{0};

} // namespace

std::uint64_t PictureMemoryLimit() noexcept {
    if (const std::uint64_t fixed = Override.load(); fixed != 0) {
        return fixed;
    }
    const TMemoryStatus status = SystemMemory();
    if (status.Physical == 0 && status.Available == 0) {
        return kFallbackPictureMemory;
    }
    // With 16 GiB physical, 3 GiB available gives 3 GiB.
    std::uint64_t limit = status.Physical != 0 ? status.Physical / 2 : status.Available;
    if (status.Available != 0) {
        limit = std::min(limit, status.Available);
    }
    return limit;
}

void TPictureMemoryForTesting::SetLimit(std::uint64_t bytes) noexcept {
    Override.store(bytes);
}
