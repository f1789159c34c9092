#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// What the machine can give a picture. The one place that asks the system about memory.

// The machine's memory in bytes; 0 where the system cannot say. In a container whose memory
// is capped, the cap counts as the machine (Linux).
struct TMemoryStatus {
    std::uint64_t Physical = 0;  // all of it
    std::uint64_t Available = 0; // what a program could have now without pushing others out
};

TMemoryStatus SystemMemory() noexcept;

// Where the system tells nothing, a picture may take this much.
constexpr std::uint64_t kFallbackPictureMemory = std::uint64_t{1} << 30;

// The most memory one picture may take: half of the physical memory, and no more than is
// available now, so that a huge picture is refused with a message instead of getting the
// program killed or the machine swapping. Asked afresh at every call.
std::uint64_t PictureMemoryLimit() noexcept;

// Puts a fixed limit in place of the machine's, for tests and the fuzzer; 0 goes back to the
// machine's.
void SetPictureMemoryLimit(std::uint64_t bytes) noexcept;

// Makes fresh memory that is about to be written ready in one go, where the system can: one
// call for all its pages instead of one page fault for each as the writes reach them. The
// bytes stay as they are (zero in fresh memory); a hint that does nothing where refused.
void PrepareForWriting(void* begin, std::size_t bytes) noexcept;

// A byte count as people read it: "700 bytes", "1.5 KiB", "16 GiB" (one decimal below 10).
QString MemorySizeText(std::uint64_t bytes);
