#pragma once

#include <cstdint>

// How much of the machine's memory a picture may take.

// Where the system tells nothing, a picture may take this much.
constexpr std::uint64_t kFallbackPictureMemory = std::uint64_t{1} << 30;

// The most memory one picture may take: half of the physical memory, and no more than is
// available now, so that a huge picture is refused with a message instead of getting the
// program killed or the machine swapping. Asked afresh at every call.
std::uint64_t PictureMemoryLimit() noexcept;

// What only tests and the fuzzer ask of the picture memory.
struct TPictureMemoryForTesting {
    // Puts a fixed limit in place of the machine's; 0 goes back to the machine's.
    static void SetLimit(std::uint64_t bytes) noexcept;
};
