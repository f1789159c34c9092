#pragma once

#include "picture/PictureMemory.h"

#include <cstdint>

// A picture memory limit of the test's choosing while it lives; the machine's again after.
class TMemoryLimit {
public:
    explicit TMemoryLimit(std::uint64_t bytes) { TPictureMemoryForTesting::SetLimit(bytes); }
    ~TMemoryLimit() { TPictureMemoryForTesting::SetLimit(0); }
    TMemoryLimit(const TMemoryLimit&) = delete;
    TMemoryLimit& operator=(const TMemoryLimit&) = delete;
};
